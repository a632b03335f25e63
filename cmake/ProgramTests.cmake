# Every test of a program, registered by one call in its CMakeLists.txt,
# after add_program; <program> is the name of its folder:
#
#   add_program_tests([UNIT <test sources>...] [UNIT_CXX17]
#                     [FUZZ_STDIN [FUZZ_DEFINITIONS <defs>...]]
#                     [ENVIRONMENT_MODIFICATION <var=op:value>...])
#
# It registers a test for each file of the program's folder that has one
# (the list of tests and their labels is in the README, "What the tests
# check"), and the targets try-<program>-NAME, which show what one
# experiment does, and accept-<program>, which accepts what the program now
# does. Every run of a program, its output compared, goes through
# testsupport/check.py. UNIT_CXX17 builds the unit tests' classes as C++17
# too, in a sanitizer build.
#
# ENVIRONMENT_MODIFICATION is CTest's property of that name, set on every
# test of the program. Every test but the lifetime and fuzz tests needs the
# fixture "built": the test "build" first brings the build up to date,
# experiments included. In a cross build the emulator is put in front of
# every run of a program.
option(BUILD_UNIT_TESTS "Build the GoogleTest unit tests" ON)

# A cross build has no GoogleTest for its target: it builds one from the
# sources that Debian's package googletest installs.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest's sources, built for a cross build")

# A test that only reports why it cannot run here.
function(add_skipped_test name label reason)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:" LABELS ${label})
endfunction()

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
      "(on Debian and Ubuntu it comes with the package libgtest-dev).\n")
    set(BUILD_UNIT_TESTS OFF)
    add_skipped_test(unit unit "GoogleTest was not found; install libgtest-dev and configure again")
  endif()
endif()

# Python 3 runs and compares every program's output. Without it those tests
# fail and say so: a test run that checks nothing must not pass. The first
# Python 3 on the PATH that has Pillow, which reads the pictures' screenshots,
# is taken; without one, the first Python 3, named.
function(_python_has_pillow result candidate)
  execute_process(COMMAND ${candidate} -c "import PIL" RESULT_VARIABLE status
    OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
if(BUILD_TESTING)
  if(NOT DEFINED Python3_EXECUTABLE)
    find_program(PYTHON_WITH_PILLOW NAMES python3 NAMES_PER_DIR VALIDATOR _python_has_pillow)
    if(PYTHON_WITH_PILLOW)
      set(Python3_EXECUTABLE ${PYTHON_WITH_PILLOW} CACHE FILEPATH "The Python 3 of the tests")
    endif()
  endif()
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_Interpreter_FOUND)
    message(NOTICE "Output tests failing: Python 3 was not found (Debian package python3).\n")
    add_test(NAME python COMMAND ${CMAKE_COMMAND} -E echo
      "FAILED: Python 3 was not found; the tests that compare the programs' output need it")
    set_tests_properties(python PROPERTIES LABELS transcript FAIL_REGULAR_EXPRESSION "FAILED:")
  else()
    _python_has_pillow(PYTHON_HAS_PILLOW ${Python3_EXECUTABLE})
    if(DEFINED PYTHON_HAS_PILLOW)
      message(NOTICE "Lifetime pictures skipped: ${Python3_EXECUTABLE} has no Pillow (Debian "
        "package python3-pil); choose another Python with -DPython3_EXECUTABLE=...\n")
    endif()
  endif()
endif()
set(CHECK ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/testsupport/check.py)

# The trace page of every lifetime table, in the build tree: cmake --build
# --preset debug --target pages, then open pages/index.html.
if(LIFETIME_RUN)
  add_custom_target(pages COMMAND ${CHECK} pages "$<TARGET_PROPERTY:pages,PROGRAM_INFOS>"
    ${LIFETIME_RUN} --out ${PROJECT_BINARY_DIR}/pages
    COMMENT "The trace pages" COMMAND_EXPAND_LISTS USES_TERMINAL VERBATIM)
  add_dependencies(pages lifetime-programs)
endif()

# Experiments are built by hand, in the build tree, with GCC or Clang. The
# fuzzing build has no runnable programs of its own, and a cross build would
# pay a cross compile and an emulated run for each: the native builds run
# them.
set(EXPERIMENTS_SKIPPED "")
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(EXPERIMENTS_SKIPPED "experiments are built by hand with GCC or Clang")
elseif(ENABLE_FUZZING)
  set(EXPERIMENTS_SKIPPED "the fuzzing build runs the fuzz tests only")
elseif(CMAKE_CROSSCOMPILING)
  set(EXPERIMENTS_SKIPPED "experiments run in the native builds, not under an emulator")
elseif(NOT BUILD_TESTING OR NOT Python3_Interpreter_FOUND)
  set(EXPERIMENTS_SKIPPED "experiments need the tests and Python 3")
endif()

add_custom_target(fuzzers)
# Every experiment, built when the tests run (by the test build, below).
add_custom_target(experiments)
if(EXPERIMENTS_SKIPPED)
  add_custom_target(try COMMAND ${CMAKE_COMMAND} -E echo "No experiments here: ${EXPERIMENTS_SKIPPED}")
else()
  add_custom_target(try
    COMMAND ${CHECK} list "$<TARGET_PROPERTY:try,PROGRAM_INFOS>"
    COMMENT "The experiments of every program" COMMAND_EXPAND_LISTS USES_TERMINAL VERBATIM)
endif()
# accept, and accept-<program>: one run of check.py accept, which rewrites
# every generated file and names what is left to mend. A sanitizer build
# builds only some experiments, and its runs are not the plain program's:
# what is accepted comes from a plain build.
set(ACCEPT_REFUSED "${EXPERIMENTS_SKIPPED}")
if(ENABLE_SANITIZERS)
  set(ACCEPT_REFUSED "this build has the sanitizers")
endif()
function(_add_accept target)
  if(ACCEPT_REFUSED)
    add_custom_target(${target}
      COMMAND ${CMAKE_COMMAND} -E echo "accept works in the default or debug build: here ${ACCEPT_REFUSED}"
      COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
  else()
    add_custom_target(${target} COMMAND ${CHECK} accept ${ARGN} ${LIFETIME_TOOLS}
      COMMENT "Accepting what the programs now do" COMMAND_EXPAND_LISTS USES_TERMINAL VERBATIM)
  endif()
endfunction()
_add_accept(accept "$<TARGET_PROPERTY:try,PROGRAM_INFOS>")

function(add_program_tests)
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "UNIT_CXX17;FUZZ_STDIN" ""
    "UNIT;FUZZ_DEFINITIONS;ENVIRONMENT_MODIFICATION")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  _write_program_info(${program} info)
  _add_experiments(${program} ${info})
  _add_accept(accept-${program} ${info})
  foreach(target accept accept-${program})
    add_dependencies(${target} ${program} experiments-${program} ${LIFETIME_ACCEPT_DEPENDS})
  endforeach()
  if(NOT BUILD_TESTING OR NOT Python3_Interpreter_FOUND)
    return()
  endif()

  file(GLOB inputs CONFIGURE_DEPENDS ${dir}/tests/transcripts/*.in)
  if(NOT inputs)
    message(FATAL_ERROR "${program}: no transcript case in ${dir}/tests/transcripts")
  endif()
  foreach(input IN LISTS inputs)
    get_filename_component(name ${input} NAME_WE)
    add_test(NAME ${program}.transcript.${name}
      COMMAND ${CHECK} transcript ${dir}/tests/transcripts/${name} --
        ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
    set_tests_properties(${program}.transcript.${name} PROPERTIES LABELS transcript TIMEOUT 30)
  endforeach()

  # Output that cannot be written is reported, not taken for success.
  if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${program}.write_error
      COMMAND ${CHECK} write-error ${dir} -- $<TARGET_FILE:${program}>)
    set_tests_properties(${program}.write_error PROPERTIES LABELS transcript)
  endif()
  add_test(NAME ${program}.guide COMMAND ${CHECK} guide ${dir})
  set_tests_properties(${program}.guide PROPERTIES LABELS guide)

  _add_interactive_tests(${program})
  _add_lifetime_tests(${program} ${info})
  # Every test of the folder runs on what is built now, those that its
  # CMakeLists.txt adds after this call included; the lifetime tests need
  # only what they watch (cmake/LifetimeTests.cmake), and the fuzz tests, in
  # a build of their own, only the fuzzers.
  cmake_language(DEFER CALL _require_the_build)

  if(arg_UNIT AND BUILD_UNIT_TESTS)
    _add_unit_tests(${program}_tests ${program}. "${arg_UNIT}" ${program}_lib)
    if(arg_UNIT_CXX17 AND ENABLE_SANITIZERS)
      get_target_property(classes ${program}_lib SOURCES)
      _add_unit_tests(${program}_cxx17_tests ${program}.cxx17. "${arg_UNIT};${classes}" "")
      get_target_property(includes ${program}_lib INCLUDE_DIRECTORIES)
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
    add_fuzz_test(${program}.${name} SOURCES ${fuzzer} LIBRARIES ${program}_lib
      SEEDS ${dir}/tests/fuzz/seeds/*)
  endforeach()

  # The program's own changes to the environment add to what the test
  # preset sets rather than replace it.
  if(arg_ENVIRONMENT_MODIFICATION)
    get_directory_property(tests TESTS)
    set_tests_properties(${tests} PROPERTIES
      ENVIRONMENT_MODIFICATION "${arg_ENVIRONMENT_MODIFICATION}")
  endif()
endfunction()

# Before any test runs, the build is brought up to date, experiments
# included: a test never runs a program older than its sources, and a
# learner's own build (cmake --build, or one program's target) builds the
# programs and their unit tests only.
if(BUILD_TESTING)
  add_test(NAME build COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR}
    --target all experiments)
  # One build at a time in a build tree (the lifetime tests have one too).
  set_tests_properties(build PROPERTIES FIXTURES_SETUP built LABELS build TIMEOUT 600
    RESOURCE_LOCK build-tree)
endif()

function(_require_the_build)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} LABELS labels)
    if(NOT labels MATCHES "^(lifetime|fuzz)$")
      set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED built)
    endif()
  endforeach()
endfunction()

# What check.py needs to know of a program and of this build, as JSON in
# the build tree (its fields are described in testsupport/experiments.py).
function(_write_program_info program out)
  set(targets "\"${program}\"")
  get_target_property(type ${program}_lib TYPE)
  get_target_property(linked ${program} LINK_LIBRARIES)
  if(type STREQUAL "STATIC_LIBRARY" AND "${program}_lib" IN_LIST linked)
    string(APPEND targets ", \"${program}_lib\"")
  endif()
  separate_arguments(link_flags NATIVE_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
  list(APPEND link_flags ${SANITIZER_FLAGS})
  list(TRANSFORM link_flags REPLACE "^(.+)$" "\"\\1\"")
  list(JOIN link_flags ", " link_flags)
  set(file ${PROJECT_BINARY_DIR}/programs/${program}.json)
  file(GENERATE OUTPUT ${file} CONTENT "{
  \"folder\": \"${CMAKE_CURRENT_SOURCE_DIR}\",
  \"executable\": \"$<TARGET_FILE:${program}>\",
  \"work\": \"${PROJECT_BINARY_DIR}/experiments/${program}\",
  \"compile_commands\": \"${PROJECT_BINARY_DIR}/compile_commands.json\",
  \"targets\": [${targets}],
  \"link_flags\": [${link_flags}],
  \"compiler_id\": \"${CMAKE_CXX_COMPILER_ID}\"
}
")
  set_property(TARGET try APPEND PROPERTY PROGRAM_INFOS ${file})
  set(${out} ${file} PARENT_SCOPE)
endfunction()

# Each experiments/NAME.patch or NAME.flags is built into
# build/experiments/<program>/NAME by check.py, which also writes what the
# build depends on (a depfile): a change the compiler refuses is an
# outcome, not a failed build.
function(_add_experiments program info)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB patches CONFIGURE_DEPENDS ${dir}/experiments/*.patch)
  file(GLOB flags CONFIGURE_DEPENDS ${dir}/experiments/*.flags)
  # A sanitizer build, whose every compile and link costs more, checks only
  # the experiments that change the compiler's flags, whose effect is the
  # compiler's own (such an experiment then builds the patch it may build on
  # itself). The plain builds (default, debug, clang) check them all, a flag
  # experiment after every patch, which it may build on.
  if(ENABLE_SANITIZERS)
    set(patches "")
  endif()
  add_custom_target(experiments-${program})
  add_dependencies(experiments experiments-${program})
  set(patched "")
  foreach(file IN LISTS patches flags)
    get_filename_component(name ${file} NAME_WE)
    if(TARGET experiment-${program}-${name})
      continue()
    endif()
    if(EXPERIMENTS_SKIPPED)
      if(BUILD_TESTING)
        add_skipped_test(${program}.experiment.${name} experiment "${EXPERIMENTS_SKIPPED}")
      endif()
      continue()
    endif()
    set(result ${PROJECT_BINARY_DIR}/experiments/${program}/${name}/result.json)
    add_custom_command(OUTPUT ${result}
      COMMAND ${CHECK} build-experiment ${info} ${name}
      DEPENDS ${program} ${info} ${PROJECT_SOURCE_DIR}/testsupport/experiments.py
      DEPFILE ${PROJECT_BINARY_DIR}/experiments/${program}/${name}/result.d
      COMMENT "Building the experiment ${program}/${name}" VERBATIM)
    add_custom_target(experiment-${program}-${name} DEPENDS ${result})
    add_dependencies(experiments-${program} experiment-${program}-${name})
    if(file MATCHES "\\.patch$")
      list(APPEND patched experiment-${program}-${name})
    elseif(patched)
      add_dependencies(experiment-${program}-${name} ${patched})
    endif()
    add_custom_target(try-${program}-${name}
      COMMAND ${CHECK} try ${info} ${name}
      DEPENDS experiment-${program}-${name}
      COMMENT "Trying ${program}/${name}" USES_TERMINAL VERBATIM)
    add_test(NAME ${program}.experiment.${name} COMMAND ${CHECK} experiment ${info} ${name})
    set_tests_properties(${program}.experiment.${name} PROPERTIES LABELS experiment TIMEOUT 60)
  endforeach()
endfunction()

# The driver types each answer only once its prompt has reached the other
# end of a pipe; it needs POSIX pipes, and is skipped elsewhere with the
# reason.
function(_add_interactive_tests program)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  file(GLOB dialogues CONFIGURE_DEPENDS ${dir}/interactive/*.dialogue)
  foreach(dialogue IN LISTS dialogues)
    get_filename_component(name ${dialogue} NAME_WE)
    set(test ${program}.interactive.${name})
    if(NOT CMAKE_HOST_UNIX)
      add_skipped_test(${test} interactive "the interactive tests need POSIX pipes")
      continue()
    endif()
    set(compare "")
    if(EXISTS ${dir}/transcripts/${name}.out)
      set(compare --expect-output ${dir}/transcripts/${name}.out)
    endif()
    add_test(NAME ${test}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/testsupport/interactive.py ${compare}
        ${dialogue} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${program}>)
    set_tests_properties(${test} PROPERTIES LABELS interactive TIMEOUT 60)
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
    DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit FIXTURES_REQUIRED built)
endfunction()
