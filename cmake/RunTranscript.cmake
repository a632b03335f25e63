# Runs one golden transcript case:
#   cmake -DPROGRAM=<exe> -DCASE=<dir/NAME> [-DLAUNCHER=<tool|arg|...>]
#         -P RunTranscript.cmake
#
# The program reads NAME.in on its standard input. Its standard output must
# equal NAME.out byte for byte, except that CRLF counts as LF and that the
# NaN spellings of the common runtimes ("nan", "-nan", "nan(ind)",
# "-nan(ind)") count as one. Its exit status must be 0, or the number held
# in NAME.status if that file exists. When NAME.err exists, standard error
# must equal it too. LAUNCHER, if given, is a command put in front of the
# program (its words separated by "|"), such as an emulator; the environment
# variable TRANSCRIPT_LAUNCHER, if set, is a command put in front of both,
# such as a memory checker.
cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM CASE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunTranscript: ${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/TextCompare.cmake)

set(expected_status 0)
if(EXISTS "${CASE}.status")
  file(STRINGS "${CASE}.status" expected_status LIMIT_COUNT 1)
  string(STRIP "${expected_status}" expected_status)
endif()

set(command "${PROGRAM}")
if(LAUNCHER)
  string(REPLACE "|" ";" launcher "${LAUNCHER}")
  set(command ${launcher} "${PROGRAM}")
endif()
if(NOT "$ENV{TRANSCRIPT_LAUNCHER}" STREQUAL "")
  separate_arguments(checker NATIVE_COMMAND "$ENV{TRANSCRIPT_LAUNCHER}")
  set(command ${checker} ${command})
endif()

execute_process(
  COMMAND ${command}
  INPUT_FILE "${CASE}.in"
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE actual_err
  RESULT_VARIABLE status)

set(failed FALSE)
compare_with_file("${CASE}.out" "${actual}" same)
if(NOT same)
  set(failed TRUE)
endif()

if(EXISTS "${CASE}.err")
  compare_with_file("${CASE}.err" "${actual_err}" same)
  if(NOT same)
    set(failed TRUE)
  endif()
elseif(NOT actual_err STREQUAL "")
  # Shown, not judged: sanitizers and launchers report here.
  message("standard error:\n${actual_err}")
endif()

if(NOT status STREQUAL expected_status)
  message("exit status: expected ${expected_status}, got ${status}")
  set(failed TRUE)
endif()

if(failed)
  get_filename_component(name "${CASE}" NAME)
  message(FATAL_ERROR "transcript case ${name} failed")
endif()
