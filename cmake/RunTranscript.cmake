# Runs one golden transcript case:
#   cmake -DPROGRAM=<exe> -DINPUT=<case.in> -DEXPECTED=<case.out>
#         [-DSTATUS_FILE=<case.status>] [-DERROR_FILE=<case.err>]
#         [-DLAUNCHER=<tool|arg|...>] -P RunTranscript.cmake
#
# The program reads INPUT on its standard input. Its standard output must
# equal EXPECTED byte for byte, except that CRLF counts as LF and a NaN may be
# spelt "nan" or "-nan". Its exit status must be 0, or the number held in
# STATUS_FILE. When ERROR_FILE exists, standard error must equal it too.
# LAUNCHER, if given, is a command put in front of the program (its words
# separated by "|"), for example a memory checker.

cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM INPUT EXPECTED)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunTranscript: ${var} is not set")
  endif()
endforeach()

set(expected_status 0)
if(DEFINED STATUS_FILE AND EXISTS "${STATUS_FILE}")
  file(STRINGS "${STATUS_FILE}" expected_status LIMIT_COUNT 1)
  string(STRIP "${expected_status}" expected_status)
endif()

set(command "${PROGRAM}")
if(LAUNCHER)
  string(REPLACE "|" ";" launcher "${LAUNCHER}")
  set(command ${launcher} "${PROGRAM}")
endif()

execute_process(
  COMMAND ${command}
  INPUT_FILE "${INPUT}"
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE actual_err
  RESULT_VARIABLE status)

# Makes two texts comparable: Windows line ends and the sign of a NaN, which
# is the platform's, do not count. Nothing else is touched.
function(normalise out text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "-nan" "nan" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Splits off the first line of a text. A last line without its end-of-line
# is marked, so that it differs from the same line with one.
function(split_first_line text out_line out_rest)
  string(FIND "${text}" "\n" end)
  if(end EQUAL -1)
    set(${out_line} "${text}<no end-of-line>" PARENT_SCOPE)
    set(${out_rest} "" PARENT_SCOPE)
  else()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${text}" ${next} -1 rest)
    set(${out_line} "${line}" PARENT_SCOPE)
    set(${out_rest} "${rest}" PARENT_SCOPE)
  endif()
endfunction()

# Reports the first line on which two different texts differ.
function(report_difference what expected actual)
  set(number 1)
  while(TRUE)
    split_first_line("${expected}" e_line expected)
    split_first_line("${actual}" a_line actual)
    if(NOT e_line STREQUAL a_line)
      message("${what} differs at line ${number}:\n  expected: [${e_line}]\n  actual:   [${a_line}]")
      return()
    endif()
    math(EXPR number "${number} + 1")
  endwhile()
endfunction()

set(failed FALSE)

file(READ "${EXPECTED}" expected)
normalise(expected "${expected}")
normalise(actual "${actual}")
if(NOT actual STREQUAL expected)
  report_difference("standard output" "${expected}" "${actual}")
  set(failed TRUE)
endif()

if(DEFINED ERROR_FILE AND EXISTS "${ERROR_FILE}")
  file(READ "${ERROR_FILE}" expected_err)
  normalise(expected_err "${expected_err}")
  normalise(actual_err "${actual_err}")
  if(NOT actual_err STREQUAL expected_err)
    report_difference("standard error" "${expected_err}" "${actual_err}")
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
  message(FATAL_ERROR "transcript ${INPUT} does not match")
endif()
