# Checks REFERENCE.REZ against a real run and RUNNING.txt against the
# reference: runs the program once in a fresh directory (through an emulator
# for another system's build) and checks its report against the fixture
# (cmake/CheckReport.cmake), then
#  - its TEST.REZ and REFERENCE.REZ must have the same length and the same
#    bytes everywhere but the 15 characters of the elapsed time, which read
#    "           0.00" in the reference;
#  - the reference's sixteen fixed records (everything before the
#    elapsed-time record) must be the fixture's, and RUNNING.txt must give
#    their SHA-256.
#
#   cmake -DPROGRAM=path [-DEMULATOR="command args"] -DWORK_DIR=dir
#         -DREFERENCE=REZ-file -DFIXTURE=tests/fixtures/report.txt
#         -DRUNNING=packaging/RUNNING.txt -P cmake/CheckReference.cmake
cmake_minimum_required(VERSION 3.20)

# The run and its check against the fixture; REPORT names its TEST.REZ.
include("${CMAKE_CURRENT_LIST_DIR}/CheckReport.cmake")

# As hexadecimal text, two digits a byte. The elapsed-time record is the last
# 30 bytes: " TIMER = " (9), the field (15), " SEC" (4), CR LF (2).
file(READ "${REPORT}" run HEX)
file(READ "${REFERENCE}" reference HEX)
string(LENGTH "${run}" runLength)
string(LENGTH "${reference}" referenceLength)
if(NOT runLength EQUAL referenceLength)
  math(EXPR runBytes "${runLength} / 2")
  math(EXPR referenceBytes "${referenceLength} / 2")
  message(FATAL_ERROR "TEST.REZ has ${runBytes} bytes, ${REFERENCE} ${referenceBytes}")
endif()
math(EXPR fieldAt "${referenceLength} - 2 * 21")
math(EXPR fieldEnd "${referenceLength} - 2 * 6")
string(SUBSTRING "${run}" 0 ${fieldAt} runBefore)
string(SUBSTRING "${reference}" 0 ${fieldAt} referenceBefore)
string(SUBSTRING "${run}" ${fieldEnd} -1 runAfter)
string(SUBSTRING "${reference}" ${fieldEnd} -1 referenceAfter)
string(SUBSTRING "${reference}" ${fieldAt} 30 referenceField)
# "           0.00": eleven blanks, "0.00".
if(NOT runBefore STREQUAL referenceBefore OR NOT runAfter STREQUAL referenceAfter)
  message(FATAL_ERROR "${REFERENCE} differs from the program's TEST.REZ outside the elapsed time")
endif()
if(NOT referenceField STREQUAL "2020202020202020202020302e3030")
  message(FATAL_ERROR "${REFERENCE}: the elapsed time is not \"           0.00\"")
endif()

# The sixteen fixed records are the fixture's, whose digest RUNNING.txt gives.
math(EXPR recordsLength "${referenceLength} - 2 * 30")
string(SUBSTRING "${reference}" 0 ${recordsLength} records)
file(READ "${FIXTURE}" fixture HEX)
if(NOT records STREQUAL fixture)
  message(FATAL_ERROR "${REFERENCE}: the records before the elapsed time differ from ${FIXTURE}")
endif()
file(SHA256 "${FIXTURE}" digest)
file(READ "${RUNNING}" running)
string(FIND "${running}" "${digest}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${RUNNING} does not give ${digest}, the SHA-256 of the sixteen fixed "
                      "records of ${REFERENCE}")
endif()
message(STATUS "${REFERENCE}: the program's report with a zero time; ${RUNNING} gives its digest")
