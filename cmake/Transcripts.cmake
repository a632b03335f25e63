# add_transcript_tests(<target> [ENVIRONMENT <var=value>...])
#
# Registers every case in the calling folder's tests/transcripts/ as the CTest
# test <target>.transcript.<NAME>: NAME.in is the standard input, NAME.out the
# exact expected standard output, NAME.status (optional) the expected exit
# status and NAME.err (optional) the exact expected standard error.
#
# TRANSCRIPT_LAUNCHER, when set, is a command (a CMake list) put in front of
# every program run, for example a memory checker.
set(TRANSCRIPT_LAUNCHER "" CACHE STRING "Command put in front of every transcript run")
set(TRANSCRIPT_TIMEOUT 20 CACHE STRING "Seconds a transcript case may take")

set(_transcript_script ${CMAKE_CURRENT_LIST_DIR}/RunTranscript.cmake)

# add_transcript_case(<test> <target> <case> [LAUNCHER <command>...]
#                     [ENVIRONMENT <var=value>...])
#
# Registers the CTest test <test>, which runs <target> on the case whose files
# are <case>.in, <case>.out and optionally <case>.status and <case>.err.
# LAUNCHER, when given, replaces TRANSCRIPT_LAUNCHER for this case.
function(add_transcript_case test target case)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "LAUNCHER;ENVIRONMENT")
  if(NOT arg_LAUNCHER)
    set(arg_LAUNCHER "${TRANSCRIPT_LAUNCHER}")
  endif()
  string(REPLACE ";" "|" launcher "${arg_LAUNCHER}")
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND}
      -DPROGRAM=$<TARGET_FILE:${target}>
      -DINPUT=${case}.in
      -DEXPECTED=${case}.out
      -DSTATUS_FILE=${case}.status
      -DERROR_FILE=${case}.err
      -DLAUNCHER=${launcher}
      -P ${_transcript_script})
  set_tests_properties(${test} PROPERTIES
    TIMEOUT ${TRANSCRIPT_TIMEOUT}
    LABELS transcript)
  if(arg_ENVIRONMENT)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()

function(add_transcript_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENVIRONMENT")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/transcripts)
  file(GLOB inputs CONFIGURE_DEPENDS ${dir}/*.in)
  if(NOT inputs)
    message(FATAL_ERROR "${target}: no transcript case in ${dir}")
  endif()
  foreach(input IN LISTS inputs)
    get_filename_component(name ${input} NAME_WE)
    add_transcript_case(${target}.transcript.${name} ${target} ${dir}/${name}
      ENVIRONMENT ${arg_ENVIRONMENT})
  endforeach()
endfunction()

# add_program_tests(<target> <test sources>... [LIBRARY <lib>])
#
# Builds the GoogleTest executable <target>_tests from the given sources,
# links it with the program's library and the stdout-capturing helper, and
# registers each test case as <target>.<Suite>.<Case>.
function(add_program_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LIBRARY" "")
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${target}_tests ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target}_tests PRIVATE ${arg_LIBRARY} test_support
    project_warnings GTest::gtest_main)
  set_target_properties(${target}_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  gtest_discover_tests(${target}_tests TEST_PREFIX ${target}. DISCOVERY_TIMEOUT 30)
endfunction()

# add_guide_test(<target>)
#
# Registers <target>.guide, which checks that every sample input and output
# shown in the program's README.md is exactly a transcript case of it.
function(add_guide_test target)
  add_test(NAME ${target}.guide
    COMMAND ${CMAKE_COMMAND}
      -DGUIDE=${CMAKE_CURRENT_SOURCE_DIR}/README.md
      -DTRANSCRIPTS=${CMAKE_CURRENT_SOURCE_DIR}/tests/transcripts
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckGuide.cmake)
  set_tests_properties(${target}.guide PROPERTIES LABELS guide)
endfunction()
