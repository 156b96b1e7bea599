# Runs lortest-time once in a fresh, empty directory (through an emulator for
# another system's build) and checks what it prints, never how fast:
#
#   lortest-time: the report's solve, median time of one solve
#   path        ms/solve    solves    sweeps  speed-up
#   plain           21.4        47      2262      1.00
#   scalar          5.12       196      2262      4.18      (one line per path)
#   the program runs scalar
#
# exit status 0, every line ended by CR LF, the plain solver first with a
# speed-up of 1.00 and the scalar path next, each path once, times to three
# significant digits, at least three solves, the report's 2262 sweeps on
# every path, last the path the program runs, one of those timed besides
# plain, and no file left in the directory.
#
#   cmake -DPROGRAM=path [-DEMULATOR="command args"] -DWORK_DIR=dir
#         -P cmake/CheckTimeOutput.cmake
cmake_minimum_required(VERSION 3.20)

# The program runs in WORK_DIR/run, which must stay empty; its output goes to
# WORK_DIR/console.txt.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/run")
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(
  COMMAND ${emulator} "${PROGRAM}"
  WORKING_DIRECTORY "${WORK_DIR}/run"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${WORK_DIR}/console.txt"
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 900)
file(READ "${WORK_DIR}/console.txt" shown)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${EMULATOR} ${PROGRAM} ended with status ${status}:\n${shown}${errors}")
endif()
file(GLOB left "${WORK_DIR}/run/*")
if(left)
  message(FATAL_ERROR "${PROGRAM} left files behind: ${left}")
endif()

# As hexadecimal text (file(READ) would drop the carriage returns): printable
# ASCII and CR LF pairs only, ending in CR LF. Then back to text, a line each.
file(READ "${WORK_DIR}/console.txt" output HEX)
if(NOT output MATCHES "^([2-7][0-9a-f]|0d0a)*0d0a$" OR output MATCHES "7f")
  message(FATAL_ERROR "not lines of printable characters each ended by CR LF:\n${shown}")
endif()
string(REGEX REPLACE "0d0a$" "" output "${output}")
string(REPLACE "0d0a" ";" hexLines "${output}")
set(lines "")
foreach(hexLine IN LISTS hexLines)
  string(REGEX MATCHALL ".." bytes "${hexLine}")
  set(line "")
  foreach(byte IN LISTS bytes)
    math(EXPR code "0x${byte}")
    string(ASCII ${code} character)
    string(APPEND line "${character}")
  endforeach()
  list(APPEND lines "${line}")
endforeach()
set(output "${shown}")
list(LENGTH lines count)
if(count LESS 4)
  message(FATAL_ERROR "no title, heading, paths and the path the program runs:\n${output}")
endif()
math(EXPR last "${count} - 1")
list(GET lines ${last} chosenLine)
if(NOT chosenLine MATCHES "^the program runs ([a-z0-9]+)$")
  message(FATAL_ERROR "the last line does not name the path the program runs:\n${output}")
endif()
set(chosen "${CMAKE_MATCH_1}")
list(GET lines 0 title)
list(GET lines 1 heading)
if(NOT title STREQUAL "lortest-time: the report's solve, median time of one solve"
   OR NOT heading STREQUAL "path        ms/solve    solves    sweeps  speed-up")
  message(FATAL_ERROR "unexpected title or heading:\n${output}")
endif()

# Three significant digits: 123, 1230, 12.3, 1.23, 0.123, 0.00123, ...
set(significant "([1-9][0-9][0-9]0*|[1-9][0-9]\\.[0-9]|[1-9]\\.[0-9][0-9]|0\\.0*[1-9][0-9][0-9])")
set(names "")
math(EXPR last "${count} - 2")
foreach(at RANGE 2 ${last})
  list(GET lines ${at} line)
  if(NOT line MATCHES "^([a-z0-9]+) +${significant} +([0-9]+) +([0-9]+) +(${significant}|-)$")
    message(FATAL_ERROR "not a path's line: \"${line}\"\n${output}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(CMAKE_MATCH_3 LESS 3)
    message(FATAL_ERROR "${name}: fewer than three solves timed:\n${output}")
  endif()
  if(NOT CMAKE_MATCH_4 EQUAL 2262)
    message(FATAL_ERROR "${name}: ${CMAKE_MATCH_4} sweeps, not the report's 2262:\n${output}")
  endif()
  if(at EQUAL 2 AND NOT (name STREQUAL "plain" AND CMAKE_MATCH_5 STREQUAL "1.00"))
    message(FATAL_ERROR "the first path is not plain with a speed-up of 1.00:\n${output}")
  endif()
  if(at EQUAL 3 AND NOT name STREQUAL "scalar")
    message(FATAL_ERROR "the second path is not scalar:\n${output}")
  endif()
  if(name IN_LIST names)
    message(FATAL_ERROR "${name} is timed twice:\n${output}")
  endif()
  list(APPEND names "${name}")
endforeach()
if(count LESS 5)
  message(FATAL_ERROR "no solver path besides plain:\n${output}")
endif()
if(chosen STREQUAL "plain" OR NOT chosen IN_LIST names)
  message(FATAL_ERROR "the program runs ${chosen}, not one of the paths timed:\n${output}")
endif()
string(REPLACE ";" ", " names "${names}")
message(STATUS "${PROGRAM}: the table of ${names}, 2262 sweeps each; the program runs ${chosen}")
