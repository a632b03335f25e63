# Comparison of a program's output with a golden file, for the scripts that
# run transcript cases and experiments.

# Makes a text comparable across platforms: the NaN spellings of the common
# runtimes (glibc writes "nan" or "-nan", the Microsoft runtime "nan(ind)"
# or "-nan(ind)") do not count. Windows line ends do not count either, but
# CMake itself reads every CRLF as LF, both from a file and from a program's
# output: once only, so that a stray carriage return written before a line
# end (\r\r\n on Windows) is still seen. Nothing else is touched.
function(normalise_output out text)
  string(REPLACE "-nan(ind)" "nan" text "${text}")
  string(REPLACE "nan(ind)" "nan" text "${text}")
  string(REPLACE "-nan" "nan" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Splits off the first line of a text. A last line without its end-of-line
# is marked, so that it differs from the same line with one, and so is the
# end of the text.
function(_split_first_line text out_line out_rest)
  string(FIND "${text}" "\n" end)
  if(text STREQUAL "")
    set(${out_line} "<end of output>" PARENT_SCOPE)
    set(${out_rest} "" PARENT_SCOPE)
  elseif(end EQUAL -1)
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

# compare_with_file(<file> <actual> <result>)
#
# Sets <result> to TRUE when <actual> equals the content of <file> once both
# are normalised. Otherwise sets it to FALSE and reports the file and the
# first line on which the two differ.
function(compare_with_file file actual result)
  file(READ "${file}" expected)
  normalise_output(expected "${expected}")
  normalise_output(actual "${actual}")
  if(actual STREQUAL expected)
    set(${result} TRUE PARENT_SCOPE)
    return()
  endif()
  set(${result} FALSE PARENT_SCOPE)
  set(number 1)
  while(TRUE)
    _split_first_line("${expected}" e_line expected)
    _split_first_line("${actual}" a_line actual)
    if(NOT e_line STREQUAL a_line)
      # A carriage return shows, or the two lines would look the same.
      string(REPLACE "\r" "<CR>" e_line "${e_line}")
      string(REPLACE "\r" "<CR>" a_line "${a_line}")
      message("the output differs from ${file} at line ${number}:\n"
        "  expected: [${e_line}]\n  actual:   [${a_line}]")
      return()
    endif()
    math(EXPR number "${number} + 1")
  endwhile()
endfunction()
