# GDB watches a build without optimisation, with debug information, of GCC
# (every check) or Clang (all but the committed table, since Clang copies
# the operands in another order). Without GDB or Chromium the tests report
# themselves skipped; .ci/run sets LIFETIME_REQUIRED, which fails them.
# They belong to the debug builds (the debug and asan presets); an optimised
# native build has none. What each table watches, testsupport/lifetimes.py
# decides.
set(LIFETIME_TESTS ON)
set(LIFETIME_SKIPPED "")
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(LIFETIME_SKIPPED "GDB watches the native GCC and Clang builds only")
elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(LIFETIME_TESTS OFF)
endif()

find_program(GDB_PROGRAM gdb)
find_program(CHROMIUM_PROGRAM NAMES chromium chromium-browser google-chrome)
find_program(CHROMEDRIVER_PROGRAM chromedriver)
set(LIFETIME_GDB none)
set(LIFETIME_CHROMIUM none)
set(LIFETIME_CHROMEDRIVER none)
if(CHROMEDRIVER_PROGRAM)
  set(LIFETIME_CHROMEDRIVER ${CHROMEDRIVER_PROGRAM})
endif()
if(GDB_PROGRAM)
  set(LIFETIME_GDB ${GDB_PROGRAM})
endif()
if(CHROMIUM_PROGRAM)
  set(LIFETIME_CHROMIUM ${CHROMIUM_PROGRAM})
endif()

# What the lifetime tests run: the programs, the experiments they watch and
# the library GDB loads into each, built before them by the test
# build-lifetime (only what they watch, and never beside the test build,
# which builds in the same tree).
add_custom_target(lifetime-programs)
set(LIFETIME_TOOLS "")
set(LIFETIME_ACCEPT_DEPENDS "")
if(LIFETIME_TESTS AND NOT LIFETIME_SKIPPED)
  # Each byte reaches the output while the code that writes it is on the
  # stack. Built without the sanitizers: it is loaded before the program and
  # its runtime.
  add_library(lifetime_unbuffered MODULE ${PROJECT_SOURCE_DIR}/testsupport/lifetime/unbuffered.cpp)
  set_target_properties(lifetime_unbuffered PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS ""
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lifetime)
  target_link_libraries(lifetime_unbuffered PRIVATE project_warnings)
  add_dependencies(lifetime-programs lifetime_unbuffered)
  set(LIFETIME_PRELOAD $<TARGET_FILE:lifetime_unbuffered>)
  set(LIFETIME_RUN --gdb ${LIFETIME_GDB} --preload ${LIFETIME_PRELOAD})
  # accept rewrites the tables too where GDB is (in the debug build).
  if(GDB_PROGRAM)
    set(LIFETIME_TOOLS ${LIFETIME_RUN})
    set(LIFETIME_ACCEPT_DEPENDS lifetime_unbuffered)
  endif()
  if(BUILD_TESTING)
    if(NOT GDB_PROGRAM)
      message(NOTICE "Lifetime tests skipped: GDB was not found (Debian package gdb).\n")
    endif()
    if(NOT CHROMIUM_PROGRAM OR NOT CHROMEDRIVER_PROGRAM)
      message(NOTICE "Lifetime pictures and pages skipped: Chromium or ChromeDriver was not "
        "found (Debian packages chromium, chromium-driver).\n")
    endif()
    add_test(NAME build-lifetime COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR}
      --target lifetime-programs)
    set_tests_properties(build-lifetime PROPERTIES FIXTURES_SETUP lifetime-built LABELS build
      TIMEOUT 600 RESOURCE_LOCK build-tree)
  endif()
endif()

# What every lifetime test has: they run what build-lifetime built, and 77
# means a tool is missing.
set(LIFETIME_TEST_PROPERTIES LABELS lifetime FIXTURES_REQUIRED lifetime-built
  SKIP_RETURN_CODE 77)

# One test <program>.lifetime.NAME per tests/lifetime/NAME.table, with
# <program>.lifetime.NAME.page for its trace page and its picture, and
# <program>.lifetime.cases for the cases that have no table; INFO is the
# program's description that the build writes.
function(_add_lifetime_tests program info)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/lifetime)
  if(NOT LIFETIME_TESTS OR NOT EXISTS ${dir}/writers.txt)
    return()
  endif()
  file(GLOB tables CONFIGURE_DEPENDS ${dir}/*.table)
  list(TRANSFORM tables REPLACE "^.*/([^/]+)\\.table$" "\\1")
  file(GLOB others CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/transcripts/*.in)
  list(TRANSFORM others REPLACE "^.*/([^/]+)\\.in$" "\\1")
  list(REMOVE_ITEM others ${tables})
  if(LIFETIME_SKIPPED)
    foreach(name IN LISTS tables)
      add_skipped_test(${program}.lifetime.${name} lifetime "${LIFETIME_SKIPPED}")
    endforeach()
    return()
  endif()
  add_dependencies(lifetime-programs ${program})
  if(TARGET pages)
    set_property(TARGET pages APPEND PROPERTY PROGRAM_INFOS ${info})
  endif()
  if(others)
    add_test(NAME ${program}.lifetime.cases
      COMMAND ${CHECK} lifetime-cases ${info} ${others} ${LIFETIME_RUN})
    set_tests_properties(${program}.lifetime.cases PROPERTIES ${LIFETIME_TEST_PROPERTIES}
      TIMEOUT 300)
  endif()
  foreach(name IN LISTS tables)
    set(test ${program}.lifetime.${name})
    if(TARGET experiment-${program}-${name})
      add_dependencies(lifetime-programs experiment-${program}-${name})
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      add_test(NAME ${test} COMMAND ${CHECK} lifetime ${info} ${name} ${LIFETIME_RUN} --truth-only)
      set_tests_properties(${test} PROPERTIES ${LIFETIME_TEST_PROPERTIES} TIMEOUT 120)
      continue()
    endif()
    add_test(NAME ${test} COMMAND ${CHECK} lifetime ${info} ${name} ${LIFETIME_RUN})
    add_test(NAME ${test}.page COMMAND ${CHECK} page ${info} ${name} ${LIFETIME_RUN}
      --out ${PROJECT_BINARY_DIR}/pages --chromium ${LIFETIME_CHROMIUM}
      --chromedriver ${LIFETIME_CHROMEDRIVER})
    set_tests_properties(${test} ${test}.page PROPERTIES ${LIFETIME_TEST_PROPERTIES} TIMEOUT 120)
  endforeach()
endfunction()
