# Accepts what a program now prints: rewrites its golden transcripts from its
# actual output, and the sample blocks of its guide that show them.
#   cmake -DPROGRAM=<exe> -DFOLDER=<program folder> [-DLAUNCHER=<a|b|...>]
#         -P UpdateTranscripts.cmake
#
# For each case tests/transcripts/NAME.in (never changed) the program's
# standard output becomes NAME.out, with LF line ends. NAME.status holds the
# exit status when it is not 0, and is removed when it is; NAME.err holds
# the standard error when there is any, and is removed when there is none.
# Then every "<!-- output: NAME -->" block of README.md is set to the new
# NAME.out.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" LAUNCHER "${LAUNCHER}")
set(cases ${FOLDER}/tests/transcripts)
file(GLOB inputs ${cases}/*.in)
set(changed "")
foreach(input IN LISTS inputs)
  get_filename_component(name ${input} NAME_WE)
  execute_process(COMMAND ${LAUNCHER} ${PROGRAM} INPUT_FILE ${input}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  set(before "")
  if(EXISTS ${cases}/${name}.out)
    file(READ ${cases}/${name}.out before)
  endif()
  if(NOT before STREQUAL out)
    list(APPEND changed ${name})
  endif()
  file(WRITE ${cases}/${name}.out "${out}")
  if(status EQUAL 0)
    file(REMOVE ${cases}/${name}.status)
  else()
    file(WRITE ${cases}/${name}.status "${status}\n")
  endif()
  if(err STREQUAL "")
    file(REMOVE ${cases}/${name}.err)
  else()
    file(WRITE ${cases}/${name}.err "${err}")
  endif()
endforeach()

# The guide: each marked block is replaced by the file it shows.
set(guide ${FOLDER}/README.md)
file(READ ${guide} original)
set(text "${original}")
set(result "")
while(text MATCHES "<!-- output: ([A-Za-z0-9_]+) -->\n```[^\n]*\n")
  set(name ${CMAKE_MATCH_1})
  string(FIND "${text}" "${CMAKE_MATCH_0}" at)
  string(LENGTH "${CMAKE_MATCH_0}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${text}" 0 ${after} head)
  string(SUBSTRING "${text}" ${after} -1 text)
  string(FIND "${text}" "```\n" close)
  if(close EQUAL -1 OR NOT EXISTS ${cases}/${name}.out)
    string(APPEND result "${head}")
    continue()
  endif()
  string(SUBSTRING "${text}" ${close} -1 text)
  file(READ ${cases}/${name}.out shown)
  string(APPEND result "${head}${shown}")
endwhile()
string(APPEND result "${text}")
if(NOT result STREQUAL original)
  file(WRITE ${guide} "${result}")
endif()

get_filename_component(program ${FOLDER} NAME)
if(changed)
  string(REPLACE ";" ", " changed "${changed}")
  message("${program}: updated ${changed}; check the change with git diff before committing it")
else()
  message("${program}: every transcript already matches")
endif()
