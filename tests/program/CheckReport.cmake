# Checks a report against the fixture: the fixture's sixteen records byte for
# byte, then one elapsed-time record " TIMER = <15 characters> SEC" whose
# digits are free, and nothing after it. Every record ends in CR LF.
#
# Run the program first, in a fresh directory (through an emulator for another
# system's build), and check the TEST.REZ it writes there:
#   cmake -DPROGRAM=path [-DEMULATOR="command args"] -DWORK_DIR=dir
#         -DFIXTURE=tests/fixtures/report.txt -P cmake/CheckReport.cmake
# Check a report written elsewhere:
#   cmake -DREPORT=file -DFIXTURE=tests/fixtures/report.txt -P cmake/CheckReport.cmake
#
# Fails (exit status 1) with the reason when the run or the report is wrong.
# The directory, with the report and the console copy, stays for a look.
cmake_minimum_required(VERSION 3.20)

if(DEFINED PROGRAM)
  # Without the variables that redirect its output (any letter case).
  execute_process(COMMAND "${CMAKE_COMMAND}" -E environment OUTPUT_VARIABLE environment)
  string(REPLACE "\n" ";" environment "${environment}")
  foreach(entry IN LISTS environment)
    if(entry MATCHES "^([^=]+)=")
      string(TOUPPER "${CMAKE_MATCH_1}" name)
      if(name STREQUAL "TEST.REZ" OR name STREQUAL "6")
        unset(ENV{${CMAKE_MATCH_1}})
      endif()
    endif()
  endforeach()
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
  execute_process(
    COMMAND ${emulator} "${PROGRAM}"
    WORKING_DIRECTORY "${WORK_DIR}"
    INPUT_FILE /dev/null
    OUTPUT_FILE "${WORK_DIR}/console.txt"
    ERROR_FILE "${WORK_DIR}/errors.txt"
    RESULT_VARIABLE status
    TIMEOUT 600)
  if(NOT status STREQUAL "0")
    file(READ "${WORK_DIR}/errors.txt" errors LIMIT 2000)
    file(READ "${WORK_DIR}/console.txt" console LIMIT 2000)
    message(FATAL_ERROR "${EMULATOR} ${PROGRAM} ended with status ${status}:\n${console}${errors}")
  endif()
  set(REPORT "${WORK_DIR}/TEST.REZ")
endif()

if(NOT EXISTS "${REPORT}")
  message(FATAL_ERROR "no report at ${REPORT}")
endif()
# As hexadecimal text: file(READ) would drop the carriage returns.
file(READ "${REPORT}" report HEX)
file(READ "${FIXTURE}" fixture HEX)
string(LENGTH "${fixture}" fixtureLength)
string(SUBSTRING "${report}" 0 ${fixtureLength} records)
if(NOT records STREQUAL fixture)
  message(FATAL_ERROR "${REPORT}: the records before the elapsed time differ from ${FIXTURE}")
endif()

# " TIMER = ", fifteen of blank, digit, point or minus, " SEC" CR LF; in
# hexadecimal 9, 15 and 6 bytes of two digits each.
string(SUBSTRING "${report}" ${fixtureLength} -1 timer)
set(timerOk FALSE)
string(LENGTH "${timer}" timerLength)
if(timerLength EQUAL 60 AND timer MATCHES "^2054494d4552203d20.*205345430d0a$")
  set(timerOk TRUE)
  foreach(at RANGE 18 46 2)
    string(SUBSTRING "${timer}" ${at} 2 byte)
    if(NOT byte MATCHES "^(20|3[0-9]|2e|2d)$")
      set(timerOk FALSE)
    endif()
  endforeach()
endif()
if(NOT timerOk)
  message(FATAL_ERROR "${REPORT}: the last record is not the elapsed time \" TIMER = ... SEC\" "
                      "ending in CR LF (hex ${timer})")
endif()
message(STATUS "${REPORT}: the fixture's records and an elapsed time")
