# GDB watches a build without optimisation, with debug information, of GCC
# (every check) or Clang (all but the committed table, since Clang copies
# the operands in another order). Without GDB or Chromium the tests report
# themselves skipped; .ci/run sets LIFETIME_REQUIRED, which fails them.
# They belong to the debug builds (the debug and asan presets); an optimised
# native build has none. What each table watches, lifetime.py decides.
set(LIFETIME_SKIPPED "")
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(LIFETIME_SKIPPED "GDB watches the native GCC and Clang builds only")
elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(LIFETIME_SKIPPED "none")
endif()
set(LIFETIME ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/testsupport/lifetime/lifetime.py)

# What GDB loads into every program it watches, so that each byte reaches the
# output while the code that writes it is on the stack. Built without the
# sanitizers: it is loaded before the program and its runtime.
if(NOT LIFETIME_SKIPPED)
  add_library(lifetime_unbuffered MODULE ${PROJECT_SOURCE_DIR}/testsupport/lifetime/unbuffered.cpp)
  set_target_properties(lifetime_unbuffered PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS ""
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lifetime)
  target_link_libraries(lifetime_unbuffered PRIVATE project_warnings)
  set(LIFETIME_PRELOAD $<TARGET_FILE:lifetime_unbuffered>)
endif()

find_program(GDB_PROGRAM gdb)
find_program(CHROMIUM_PROGRAM NAMES chromium chromium-browser google-chrome)
set(LIFETIME_GDB none)
set(LIFETIME_CHROMIUM none)
if(GDB_PROGRAM)
  set(LIFETIME_GDB ${GDB_PROGRAM})
endif()
if(CHROMIUM_PROGRAM)
  set(LIFETIME_CHROMIUM ${CHROMIUM_PROGRAM})
endif()
if(BUILD_TESTING AND NOT LIFETIME_SKIPPED)
  if(NOT GDB_PROGRAM)
    message(NOTICE "Lifetime tests skipped: GDB was not found (Debian package gdb).\n")
  endif()
  if(NOT CHROMIUM_PROGRAM)
    message(NOTICE "Lifetime pictures skipped: Chromium was not found (Debian package chromium).\n")
  endif()
endif()
# What the lifetime tests run: the programs, and the experiments they watch,
# built before them by the test build-lifetime (only what they watch, and
# never beside the test build, which builds in the same tree).
add_custom_target(lifetime-programs)
if(TARGET lifetime_unbuffered)
  add_dependencies(lifetime-programs lifetime_unbuffered)
endif()
if(BUILD_TESTING AND NOT LIFETIME_SKIPPED)
  add_test(NAME build-lifetime COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR}
    --target lifetime-programs)
  set_tests_properties(build-lifetime PROPERTIES FIXTURES_SETUP lifetime-built LABELS build
    TIMEOUT 600 RESOURCE_LOCK build-tree)
endif()

# What every lifetime test has: they run what build-lifetime built, and 77
# means a tool is missing.
set(LIFETIME_TEST_PROPERTIES LABELS lifetime FIXTURES_REQUIRED lifetime-built
  SKIP_RETURN_CODE 77)

# One test <program>.lifetime.NAME per name of tests/lifetime/NAME.table
# or NAME.svg; INFO is the program's description that the build writes.
function(_add_lifetime_tests program info)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/lifetime)
  file(GLOB names CONFIGURE_DEPENDS ${dir}/*.table ${dir}/*.svg)
  list(TRANSFORM names REPLACE "^.*/([^/]+)\\.(table|svg)$" "\\1")
  list(REMOVE_DUPLICATES names)
  # The checks that compare no table, on every other transcript case, in
  # the GCC and the Clang builds.
  file(GLOB others CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/transcripts/*.in)
  list(TRANSFORM others REPLACE "^.*/([^/]+)\\.in$" "\\1")
  list(REMOVE_ITEM others ${names})
  if(names AND others AND NOT LIFETIME_SKIPPED)
    add_test(NAME ${program}.lifetime.cases
      COMMAND ${LIFETIME} cases ${info} --gdb ${LIFETIME_GDB} --preload ${LIFETIME_PRELOAD})
    set_tests_properties(${program}.lifetime.cases PROPERTIES ${LIFETIME_TEST_PROPERTIES}
      TIMEOUT 300)
  endif()
  foreach(name IN LISTS names)
    set(test ${program}.lifetime.${name})
    if(LIFETIME_SKIPPED STREQUAL "none")
      continue()
    elseif(LIFETIME_SKIPPED)
      add_skipped_test(${test} lifetime "${LIFETIME_SKIPPED}")
      add_skipped_test(${test}.picture lifetime "${LIFETIME_SKIPPED}")
      continue()
    endif()
    add_dependencies(lifetime-programs ${program})
    if(TARGET experiment-${program}-${name})
      add_dependencies(lifetime-programs experiment-${program}-${name})
    endif()
    set(run ${dir}/${name}.table ${info} --gdb ${LIFETIME_GDB} --preload ${LIFETIME_PRELOAD})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      add_test(NAME ${test} COMMAND ${LIFETIME} check ${run} --truth-only)
      set_tests_properties(${test} PROPERTIES ${LIFETIME_TEST_PROPERTIES} TIMEOUT 120)
      continue()
    endif()
    add_test(NAME ${test} COMMAND ${LIFETIME} check ${run})
    add_test(NAME ${test}.picture COMMAND ${LIFETIME} screenshot ${dir}/${name}.svg
      ${PROJECT_BINARY_DIR}/lifetime/${program}-${name}.png --chromium ${LIFETIME_CHROMIUM})
    set_tests_properties(${test} ${test}.picture PROPERTIES ${LIFETIME_TEST_PROPERTIES}
      TIMEOUT 120)
    if(GDB_PROGRAM)
      add_custom_command(TARGET accept-${program} POST_BUILD
        COMMAND ${LIFETIME} accept ${run} VERBATIM)
    else()
      add_custom_command(TARGET accept-${program} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E echo "${program} ${name}: GDB was not found, so\
 tests/lifetime/${name}.table and .svg were left as they were" VERBATIM)
    endif()
  endforeach()
endfunction()
