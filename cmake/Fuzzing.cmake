# libFuzzer targets, built with Clang when ENABLE_FUZZING is on (the `fuzz`
# preset, which also turns on ASan and UBSan). Every target of that build is
# instrumented for coverage, so the fuzzer is guided through the programs'
# own code.
option(ENABLE_FUZZING "Build the libFuzzer targets (Clang only)" OFF)
set(FUZZ_SECONDS 15 CACHE STRING "How long each fuzz test runs, in seconds")

if(ENABLE_FUZZING)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ENABLE_FUZZING needs Clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# add_fuzz_test(<test> SOURCES <files>... [LIBRARIES <libs>...]
#               [DEFINITIONS <defs>...] [SEEDS <globs>...])
#
# Builds a fuzzer from the sources and registers the CTest test <test>.fuzz,
# which runs it for FUZZ_SECONDS from the seeds given. The test fails on any
# crash, sanitizer report, leak or input that runs over 10 seconds; such an
# input is saved in the build tree under fuzz/<test>/.
function(add_fuzz_test test)
  if(NOT ENABLE_FUZZING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;DEFINITIONS;SEEDS")
  string(REPLACE "." "_" fuzzer ${test}_fuzzer)
  add_executable(${fuzzer} ${arg_SOURCES})
  target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
  target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${fuzzer} PRIVATE ${arg_DEFINITIONS})
  target_link_libraries(${fuzzer} PRIVATE ${arg_LIBRARIES})
  target_include_directories(${fuzzer} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${fuzzer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  add_dependencies(fuzzers ${fuzzer})

  # The seeds are copied into a fresh corpus at every configure; what the
  # fuzzer finds goes there too.
  set(work ${PROJECT_BINARY_DIR}/fuzz/${test})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/corpus)
  file(GLOB files ${arg_SEEDS})
  file(COPY ${files} DESTINATION ${work}/corpus)

  add_test(NAME ${test}.fuzz
    COMMAND ${fuzzer} -max_total_time=${FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
      -print_final_stats=1 -artifact_prefix=${work}/ ${work}/corpus
    WORKING_DIRECTORY ${work})
  math(EXPR timeout "${FUZZ_SECONDS} + 120")
  set_tests_properties(${test}.fuzz PROPERTIES TIMEOUT ${timeout} LABELS fuzz)
endfunction()

# add_program_fuzz_test(<program> <definitions>)
#
# Fuzzes a whole interactive program through its standard input: main.cpp
# is compiled again with main renamed, behind the shared harness
# testsupport/fuzz/program_fuzzer.cpp, and linked as the program is. The
# program's transcript inputs are the seeds, from which the fuzzer reaches
# the last new path it finds within a tenth of a second: two seconds do,
# rather than the build's FUZZ_SECONDS.
function(add_program_fuzz_test program definitions)
  get_target_property(libraries ${program} LINK_LIBRARIES)
  set(FUZZ_SECONDS 2)
  add_fuzz_test(${program}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp
      ${PROJECT_SOURCE_DIR}/testsupport/fuzz/program_fuzzer.cpp
    LIBRARIES ${libraries} test_support
    DEFINITIONS main=program_main ${definitions}
    SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/transcripts/*.in)
endfunction()
