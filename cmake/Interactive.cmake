# add_interactive_tests(<target>)
#
# For every dialogue tests/interactive/NAME.dialogue of the calling folder,
# registers <target>.interactive.NAME.pipe and <target>.interactive.NAME.pty:
# testsupport/interactive.py types each answer only once the prompt that asks
# for it has reached the console, through plain pipes and through a
# pseudo-terminal. In pipe mode the whole output must also equal
# tests/transcripts/NAME.out when that file exists.
#
# The driver needs POSIX pipes and pseudo-terminals and Python 3; elsewhere
# the tests are registered as skipped, saying why.
find_package(Python3 COMPONENTS Interpreter QUIET)

set(_interactive_driver ${PROJECT_SOURCE_DIR}/testsupport/interactive.py)

function(add_interactive_tests target)
  file(GLOB dialogues CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/interactive/*.dialogue)
  foreach(dialogue IN LISTS dialogues)
    get_filename_component(name ${dialogue} NAME_WE)
    set(expected ${CMAKE_CURRENT_SOURCE_DIR}/tests/transcripts/${name}.out)
    foreach(mode pipe pty)
      set(test ${target}.interactive.${name}.${mode})
      if(NOT UNIX OR NOT Python3_Interpreter_FOUND)
        add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo
          "SKIPPED: the interactive test needs POSIX pipes, pseudo-terminals and Python 3")
        set_tests_properties(${test} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
        continue()
      endif()
      set(compare "")
      if(mode STREQUAL "pipe" AND EXISTS ${expected})
        set(compare --expect-output ${expected})
      endif()
      add_test(NAME ${test}
        COMMAND ${Python3_EXECUTABLE} ${_interactive_driver} --mode ${mode} ${compare}
          ${dialogue} $<TARGET_FILE:${target}>)
      set_tests_properties(${test} PROPERTIES TIMEOUT 60 LABELS interactive)
    endforeach()
  endforeach()
endfunction()
