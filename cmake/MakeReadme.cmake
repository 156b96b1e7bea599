# Writes the README that the archives and the packages carry: README.md
# without the parts for a reader of the source tree (the scripts, the tests,
# docs/), each between a line "<!-- source only -->" and a line
# "<!-- end source only -->".
#
#   cmake -DSOURCE=README.md -DOUTPUT=file -P cmake/MakeReadme.cmake
cmake_minimum_required(VERSION 3.25)

set(open "<!-- source only -->\n")
set(close "<!-- end source only -->\n")
string(LENGTH "${close}" closeLength)
file(READ "${SOURCE}" text)
set(kept "")
while(TRUE)
  string(FIND "${text}" "${open}" start)
  string(FIND "${text}" "${close}" end)
  if(start EQUAL -1 AND end EQUAL -1)
    break()
  endif()
  if(start EQUAL -1 OR end LESS start)
    message(FATAL_ERROR "${SOURCE}: a \"${close}\" line without its opening line, or the reverse")
  endif()
  string(SUBSTRING "${text}" 0 ${start} before)
  string(APPEND kept "${before}")
  math(EXPR after "${end} + ${closeLength}")
  string(SUBSTRING "${text}" ${after} -1 text)
endwhile()
string(APPEND kept "${text}")
file(WRITE "${OUTPUT}" "${kept}")
