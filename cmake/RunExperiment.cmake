# Runs one experiment of a program: a change described by a patch, and what
# the changed program then prints, or what the compiler then says.
#
#   cmake -DROOT=<repository> -DPROGRAM=<name> -DNAME=<experiment>
#         -DWORK=<scratch folder> -DCOMPILER=<c++> -DCOMPILER_ID=<GNU|Clang>
#         [-DFLAGS=<a|b|...>]
#         [-DLINK_FLAGS=<a|b|...>] [-DEXE_SUFFIX=.exe] [-DLAUNCHER=<a|b|...>]
#         [-DOBJECTS=<the build's objects of the program, a|b|...>]
#         -DINPUT=<default case, without .in> [-DMODE=check|show]
#         [-DBASELINE=<the unchanged program>] -P RunExperiment.cmake
#
# The experiment is ROOT/PROGRAM/experiments/NAME.patch, a unified diff from
# the repository's root whose first lines, before the diff itself, say what
# it shows. The program's folder is copied into WORK (its tests and
# experiments left out), the patch is applied there, and the copy is built
# by hand, main.cpp and src/*.cpp, with COMPILER and FLAGS: the learner's own
# tree is never touched.
#
# MODE=check (the test): when NAME.error exists, the build must fail and
# the compiler's message must contain each of its lines ("GNU: " or
# "Clang: " in front of a line limits it to that compiler); otherwise the
# program runs on NAME.in, or INPUT.in, and its standard output must equal
# NAME.out, as a transcript case must.
# MODE=show (the try- targets): prints the compiler's message, or how the
# output differs from that of BASELINE, the unchanged program.
# MODE=list (the try target): lists every experiment with what it shows;
# only ROOT is needed.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/TextCompare.cmake)

# What an experiment shows: the first line of its patch.
function(describe patch out)
  file(STRINGS ${patch} lines LIMIT_COUNT 1)
  string(REGEX REPLACE "^# *" "" lines "${lines}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "list")
  file(GLOB patches ${ROOT}/*/experiments/*.patch)
  set(text "Run one with: cmake --build --preset <preset> --target try-<program>-<experiment>\n")
  foreach(patch IN LISTS patches)
    get_filename_component(name ${patch} NAME_WE)
    get_filename_component(folder ${patch} DIRECTORY)
    get_filename_component(folder ${folder} DIRECTORY)
    get_filename_component(program ${folder} NAME)
    describe(${patch} what)
    string(APPEND text "  try-${program}-${name}\n      ${what}\n")
  endforeach()
  message("${text}")
  return()
endif()

if(NOT MODE)
  set(MODE check)
endif()
set(experiments ${ROOT}/${PROGRAM}/experiments)
set(patch ${experiments}/${NAME}.patch)
foreach(list FLAGS LINK_FLAGS LAUNCHER OBJECTS)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()

# Stops with the reason given, if any, then the experiment's name.
function(fail)
  string(JOIN "" text ${ARGN})
  if(NOT text STREQUAL "")
    message("${text}")
  endif()
  message(FATAL_ERROR "experiment ${PROGRAM}/${NAME} failed")
endfunction()

# The scratch copy, made anew.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${ROOT}/${PROGRAM} DESTINATION ${WORK}
  PATTERN tests EXCLUDE PATTERN experiments EXCLUDE PATTERN README.md EXCLUDE)

# git applies the patch as plain files: the ceiling keeps it from taking the
# scratch folder for part of the repository around it.
find_program(GIT git)
find_program(PATCH patch)
if(GIT)
  set(ENV{GIT_CEILING_DIRECTORIES} ${WORK}/..)
  set(apply ${GIT} apply --whitespace=nowarn ${patch})
elseif(PATCH)
  set(apply ${PATCH} -p1 --batch --forward --input=${patch})
else()
  fail("applying an experiment needs git or patch")
endif()
execute_process(COMMAND ${apply} WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  fail("${patch} no longer applies: the code it changes has moved or changed since it was "
    "made. Make it again from the current sources.\n${said}")
endif()

# The build by hand: main.cpp and src/*.cpp. When the patch changes
# nothing but some of those files, each of the others is taken as the build
# already compiled it (OBJECTS, made with the same compiler and flags), so
# that only the changed files are compiled again.
set(dir ${WORK}/${PROGRAM})
file(GLOB sources RELATIVE ${dir} ${dir}/main.cpp ${dir}/src/*.cpp)
file(STRINGS ${patch} changed REGEX "^\\+\\+\\+ b/${PROGRAM}/")
list(TRANSFORM changed REPLACE "^\\+\\+\\+ b/${PROGRAM}/([^\t]*).*$" "\\1")
set(reuse TRUE)
foreach(file IN LISTS changed)
  if(NOT file IN_LIST sources)
    set(reuse FALSE)
  endif()
endforeach()
set(inputs "")
foreach(file IN LISTS sources)
  set(object "")
  if(reuse AND NOT file IN_LIST changed)
    string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "/${file}")
    set(object ${OBJECTS})
    list(FILTER object INCLUDE REGEX "${pattern}\\.(o|obj)$")
  endif()
  if(object)
    list(APPEND inputs ${object})
  else()
    list(APPEND inputs ${dir}/${file})
  endif()
endforeach()
set(program ${dir}/${PROGRAM}${EXE_SUFFIX})
execute_process(
  COMMAND ${COMPILER} ${FLAGS} -I${dir}/include -I${dir} -o ${program} ${inputs} ${LINK_FLAGS}
  WORKING_DIRECTORY ${dir}
  RESULT_VARIABLE status OUTPUT_VARIABLE compiler ERROR_VARIABLE compiler)

if(EXISTS ${experiments}/${NAME}.error)
  if(MODE STREQUAL "show")
    message("${compiler}")
    return()
  endif()
  if(status EQUAL 0)
    fail("the changed program compiled, but ${NAME}.error says the compiler refuses it")
  endif()
  file(STRINGS ${experiments}/${NAME}.error fragments)
  set(id ${COMPILER_ID})
  set(checked 0)
  foreach(line IN LISTS fragments)
    if(line MATCHES "^(GNU|Clang): (.*)$")
      if(NOT CMAKE_MATCH_1 STREQUAL id)
        continue()
      endif()
      set(line "${CMAKE_MATCH_2}")
    endif()
    math(EXPR checked "${checked} + 1")
    string(FIND "${compiler}" "${line}" at)
    if(at EQUAL -1)
      fail("the compiler's message lacks \"${line}\" (from ${NAME}.error):\n${compiler}")
    endif()
  endforeach()
  if(checked EQUAL 0)
    fail("${NAME}.error has no line for this compiler (${id})")
  endif()
  return()
endif()

if(NOT status EQUAL 0)
  fail("the changed program does not compile:\n${compiler}")
endif()

set(input ${INPUT}.in)
if(EXISTS ${experiments}/${NAME}.in)
  set(input ${experiments}/${NAME}.in)
endif()
execute_process(COMMAND ${LAUNCHER} ${program} INPUT_FILE ${input}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT errors STREQUAL "")
  message("standard error:\n${errors}")
endif()

if(MODE STREQUAL "show")
  execute_process(COMMAND ${LAUNCHER} ${BASELINE} INPUT_FILE ${input} OUTPUT_VARIABLE before)
  normalise_output(before "${before}")
  normalise_output(output "${output}")
  file(WRITE ${WORK}/before.out "${before}")
  file(WRITE ${WORK}/after.out "${output}")
  execute_process(COMMAND ${GIT} diff --no-index --no-color -U1 before.out after.out
    WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE diff)
  if(diff STREQUAL "")
    message("The output is the same as the unchanged program's.")
  else()
    # Only the hunks, each header without the context git adds after it.
    string(FIND "${diff}" "@@" at)
    string(SUBSTRING "${diff}" ${at} -1 diff)
    string(REGEX REPLACE "(@@ [^@\n]* @@)[^\n]*" "\\1" diff "${diff}")
    message("How the output changes (- the unchanged program, + the changed one):\n${diff}")
  endif()
  return()
endif()

if(NOT status EQUAL 0)
  fail("the changed program ended with status ${status}")
endif()
compare_with_file(${experiments}/${NAME}.out "${output}" same)
if(NOT same)
  fail()
endif()
