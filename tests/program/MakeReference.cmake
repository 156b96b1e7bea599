# Writes REFERENCE.REZ: the report every run must give, as the program writes
# it, with an elapsed time of zero: the fixture's sixteen records, then the
# elapsed-time record " TIMER = ", 0.0 in a field of 15 with 2 decimals,
# " SEC", ended by CR LF like every record.
#
#   cmake -DFIXTURE=tests/fixtures/report.txt -DOUTPUT=file -P cmake/MakeReference.cmake
cmake_minimum_required(VERSION 3.21)
file(COPY_FILE "${FIXTURE}" "${OUTPUT}.new")
file(APPEND "${OUTPUT}.new" " TIMER =            0.00 SEC\r\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
