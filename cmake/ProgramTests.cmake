# Every test of a program, registered by one call in its CMakeLists.txt:
#
#   add_program_tests(<program> [UNIT <test sources>...] [UNIT_CXX17]
#                     [FUZZ_STDIN [FUZZ_DEFINITIONS <defs>...]]
#                     [ENVIRONMENT <var=value>...])
#
# From the files of the program's folder it registers, each test with its
# label:
#   <program>.transcript.NAME   each tests/transcripts/NAME.in      transcript
#   <program>.guide             README.md shows only those cases,
#                               and every experiment as it is      guide
#   <program>.interactive.NAME  each tests/interactive/NAME.dialogue interactive
#   <program>.<Suite>.<Case>    the GoogleTest cases in UNIT        unit
#   <program>.cxx17.<Suite>.<Case>
#                               UNIT_CXX17, in a sanitizer build: the same
#                               cases, with the classes built as C++17, the
#                               default standard of older compilers unit
#   <program>.fuzz              FUZZ_STDIN: the whole program fed random
#                               input (fuzz preset only)            fuzz
#   <program>.NAME.fuzz         each tests/fuzz/NAME_fuzzer.cpp     fuzz
#   <program>.experiment.NAME   each experiments/NAME.patch         experiment
#
# and the targets try-<program>-NAME, which run one experiment and show what
# it changes, and update-transcripts-<program>, which accepts what the
# program now prints as its transcripts.
#
# ENVIRONMENT applies to the runs of the program itself (transcripts and
# dialogues). In a cross build the emulator is put in front of every run of
# a program.
option(BUILD_UNIT_TESTS "Build the GoogleTest unit tests" ON)

# A cross build has no GoogleTest for its target: it builds one from the
# sources that Debian's package googletest installs.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest's sources, built for a cross build")

if(BUILD_TESTING AND BUILD_UNIT_TESTS)
  if(CMAKE_CROSSCOMPILING AND EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "")
    set(INSTALL_GTEST OFF CACHE BOOL "")
    add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    set(GTest_FOUND TRUE)
  else()
    find_package(GTest QUIET)
  endif()
  if(GTest_FOUND)
    include(GoogleTest)
  else()
    message(NOTICE "Unit tests off: GoogleTest was not found "
      "(on Debian and Ubuntu it comes with the package libgtest-dev).")
    set(BUILD_UNIT_TESTS OFF)
    add_test(NAME unit COMMAND ${CMAKE_COMMAND} -E echo
      "SKIPPED: GoogleTest was not found; install libgtest-dev and configure again")
    set_tests_properties(unit PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:" LABELS unit)
  endif()
endif()

if(BUILD_TESTING)
  find_package(Python3 COMPONENTS Interpreter QUIET)
endif()

# The emulator of a cross build, as one argument of a script: its words
# separated by "|".
string(REPLACE ";" "|" _emulator_arg "${CMAKE_CROSSCOMPILING_EMULATOR}")
# The build of the fuzz tests only.
add_custom_target(fuzzers)

# Every experiment, listed with what it shows; and every program's
# transcripts accepted at once.
add_custom_target(try
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DMODE=list
    -P ${PROJECT_SOURCE_DIR}/cmake/RunExperiment.cmake
  USES_TERMINAL VERBATIM)
add_custom_target(update-transcripts)

function(add_program_tests program)
  _add_update_target(${program})
  _add_experiments(${program})
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "UNIT_CXX17;FUZZ_STDIN" ""
    "UNIT;FUZZ_DEFINITIONS;ENVIRONMENT")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(library "")
  if(TARGET ${program}_lib)
    set(library ${program}_lib)
  endif()

  _add_transcript_tests(${program} "${arg_ENVIRONMENT}")
  add_test(NAME ${program}.guide
    COMMAND ${CMAKE_COMMAND} -DGUIDE=${dir}/README.md -DTRANSCRIPTS=${dir}/tests/transcripts
      -DEXPERIMENTS=${dir}/experiments -P ${PROJECT_SOURCE_DIR}/cmake/CheckGuide.cmake)
  set_tests_properties(${program}.guide PROPERTIES LABELS guide)
  _add_interactive_tests(${program} "${arg_ENVIRONMENT}")

  if(arg_UNIT AND BUILD_UNIT_TESTS)
    _add_unit_tests(${program}_tests ${program}. "${arg_UNIT}" "${library}")
    if(arg_UNIT_CXX17 AND ENABLE_SANITIZERS)
      get_target_property(classes ${library} SOURCES)
      _add_unit_tests(${program}_cxx17_tests ${program}.cxx17. "${arg_UNIT};${classes}" "")
      get_target_property(includes ${library} INCLUDE_DIRECTORIES)
      target_include_directories(${program}_cxx17_tests PRIVATE ${includes})
      # Static analysis reads the C++20 build of the same sources only.
      set_target_properties(${program}_cxx17_tests PROPERTIES CXX_STANDARD 17
        EXPORT_COMPILE_COMMANDS OFF)
    endif()
  endif()

  if(arg_FUZZ_STDIN)
    add_program_fuzz_test(${program} "${arg_FUZZ_DEFINITIONS}")
  endif()
  file(GLOB fuzzers ${dir}/tests/fuzz/*_fuzzer.cpp)
  foreach(fuzzer IN LISTS fuzzers)
    get_filename_component(name ${fuzzer} NAME_WE)
    string(REGEX REPLACE "_fuzzer$" "" name ${name})
    add_fuzz_test(${program}.${name} SOURCES ${fuzzer} LIBRARIES ${library}
      SEEDS ${dir}/tests/fuzz/seeds)
  endforeach()
endfunction()

function(_add_transcript_tests program environment)
  set(cases ${CMAKE_CURRENT_SOURCE_DIR}/tests/transcripts)
  file(GLOB inputs CONFIGURE_DEPENDS ${cases}/*.in)
  if(NOT inputs)
    message(FATAL_ERROR "${program}: no transcript case in ${cases}")
  endif()
  foreach(input IN LISTS inputs)
    get_filename_component(name ${input} NAME_WE)
    set(test ${program}.transcript.${name})
    add_test(NAME ${test}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DCASE=${cases}/${name}
        -DLAUNCHER=${_emulator_arg} -P ${PROJECT_SOURCE_DIR}/cmake/RunTranscript.cmake)
    set_tests_properties(${test} PROPERTIES LABELS transcript TIMEOUT 20
      ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# The driver types each answer only once its prompt has reached the other
# end of a pipe; it needs POSIX pipes and Python 3, and is skipped elsewhere
# with the reason.
function(_add_interactive_tests program environment)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  file(GLOB dialogues CONFIGURE_DEPENDS ${dir}/interactive/*.dialogue)
  foreach(dialogue IN LISTS dialogues)
    get_filename_component(name ${dialogue} NAME_WE)
    set(test ${program}.interactive.${name})
    if(NOT CMAKE_HOST_UNIX OR NOT Python3_Interpreter_FOUND)
      add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo
        "SKIPPED: the interactive tests need POSIX pipes and Python 3")
      set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:"
        LABELS interactive)
      continue()
    endif()
    set(compare "")
    if(EXISTS ${dir}/transcripts/${name}.out)
      set(compare --expect-output ${dir}/transcripts/${name}.out)
    endif()
    add_test(NAME ${test}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/testsupport/interactive.py ${compare}
        ${dialogue} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
    set_tests_properties(${test} PROPERTIES LABELS interactive TIMEOUT 60
      ENVIRONMENT "${environment}")
  endforeach()
endfunction()

# One GoogleTest executable, its cases registered as <prefix><Suite>.<Case>
# (a parameterised case ends in the name of its value, with nothing after).
function(_add_unit_tests executable prefix sources library)
  add_executable(${executable} ${sources})
  target_link_libraries(${executable} PRIVATE ${library} test_support project_warnings
    GTest::gtest_main)
  set_target_properties(${executable} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  gtest_discover_tests(${executable} TEST_PREFIX ${prefix} NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

# update-transcripts-<program> runs only once the program builds.
function(_add_update_target program)
  add_custom_target(update-transcripts-${program}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
      -DFOLDER=${CMAKE_CURRENT_SOURCE_DIR} -DLAUNCHER=${_emulator_arg}
      -P ${PROJECT_SOURCE_DIR}/cmake/UpdateTranscripts.cmake
    DEPENDS ${program}
    USES_TERMINAL VERBATIM)
  add_dependencies(update-transcripts update-transcripts-${program})
endfunction()

# The flags that a build by hand of an experiment takes from this build.
function(_experiment_flags out_compile out_link)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(compile NATIVE_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  list(APPEND compile ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} ${PROJECT_WARNING_FLAGS}
    ${SANITIZER_FLAGS})
  separate_arguments(link NATIVE_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
  list(APPEND link ${SANITIZER_FLAGS})
  string(REPLACE ";" "|" compile "${compile}")
  string(REPLACE ";" "|" link "${link}")
  set(${out_compile} "${compile}" PARENT_SCOPE)
  set(${out_link} "${link}" PARENT_SCOPE)
endfunction()

# Each experiments/NAME.patch: the test <program>.experiment.NAME and the
# target try-<program>-NAME. The program runs on the input of the first
# case that its guide shows, unless the experiment has its own NAME.in.
# Two experiments do on purpose what the sanitizers report (a leak, a
# delete through a base without a virtual destructor): only their output is
# checked.
function(_add_experiments program)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB patches CONFIGURE_DEPENDS ${dir}/experiments/*.patch)
  if(NOT patches)
    return()
  endif()
  file(READ ${dir}/README.md guide)
  string(REGEX MATCH "<!-- output: ([A-Za-z0-9_]+) -->" shown "${guide}")
  set(input ${dir}/tests/transcripts/${CMAKE_MATCH_1})
  _experiment_flags(flags link)
  # The build's objects of the program, which an experiment reuses for the
  # files its patch leaves alone.
  set(objects "$<JOIN:$<TARGET_OBJECTS:${program}>,|>")
  if(TARGET ${program}_lib)
    get_target_property(type ${program}_lib TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND objects "|$<JOIN:$<TARGET_OBJECTS:${program}_lib>,|>")
    endif()
  endif()
  # Experiments are built by hand with GCC or Clang. The fuzzing build has
  # no runnable programs of its own, and a cross build would pay a cross
  # compile and an emulated run for each: the native builds run them.
  set(skip "")
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    set(skip "experiments are built by hand with GCC or Clang")
  elseif(ENABLE_FUZZING)
    set(skip "the fuzzing build runs the fuzz tests only")
  elseif(CMAKE_CROSSCOMPILING)
    set(skip "experiments run in the native builds, not under an emulator")
  endif()
  foreach(patch IN LISTS patches)
    get_filename_component(name ${patch} NAME_WE)
    set(run ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DPROGRAM=${program} -DNAME=${name}
      -DCOMPILER=${CMAKE_CXX_COMPILER} -DCOMPILER_ID=${CMAKE_CXX_COMPILER_ID} -DFLAGS=${flags}
      -DLINK_FLAGS=${link} -DEXE_SUFFIX=${CMAKE_EXECUTABLE_SUFFIX} -DLAUNCHER=${_emulator_arg}
      -DINPUT=${input} -DOBJECTS=${objects})
    add_custom_target(try-${program}-${name}
      COMMAND ${run} -DWORK=${PROJECT_BINARY_DIR}/try/${program}/${name} -DMODE=show
        -DBASELINE=$<TARGET_FILE:${program}> -P ${PROJECT_SOURCE_DIR}/cmake/RunExperiment.cmake
      DEPENDS ${program}
      USES_TERMINAL VERBATIM)
    if(NOT BUILD_TESTING)
      continue()
    endif()
    set(test ${program}.experiment.${name})
    if(NOT skip)
      add_test(NAME ${test}
        COMMAND ${run} -DWORK=${PROJECT_BINARY_DIR}/experiments/${program}/${name}
          -P ${PROJECT_SOURCE_DIR}/cmake/RunExperiment.cmake)
      set_tests_properties(${test} PROPERTIES TIMEOUT 120
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0")
    else()
      add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: ${skip}")
      set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
    endif()
    set_tests_properties(${test} PROPERTIES LABELS experiment)
  endforeach()
endfunction()
