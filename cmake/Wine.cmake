# A Windows build made on Linux runs its programs and tests under Wine: the
# emulator is cmake/wine-run.sh with a Wine prefix in the build tree, made
# here, once and quietly, so that no test pays for it or sees its messages.
# Without Wine, configuring fails and says which packages bring it.
set(WINE_PREFIX ${PROJECT_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${WINE_PREFIX})
execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --prepare
  RESULT_VARIABLE status ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Wine cannot run the tests of this build: ${said}")
endif()
