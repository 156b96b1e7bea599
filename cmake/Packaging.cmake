# What ships beside the program: lortest-time, the reference report and the
# manual pages (their checks are tests/program's).
#
# Installs (beside bin/lortest, README.md and RUNNING.txt):
#   bin/lortest-time                      the solve timed on every solver path
#   share/doc/lortest/REFERENCE.REZ       the report every run must give, with
#                                         a zero time (tests/program/MakeReference.cmake,
#                                         from tests/fixtures/report.txt)
#   share/man/man1/lortest.1, lortest-time.1   the manual pages (not on Windows)
set(LORTEST_REFERENCE ${CMAKE_BINARY_DIR}/REFERENCE.REZ)
add_custom_command(
  OUTPUT ${LORTEST_REFERENCE}
  COMMAND ${CMAKE_COMMAND} -DFIXTURE=${LORTEST_FIXTURE} -DOUTPUT=${LORTEST_REFERENCE} -P
          ${PROJECT_SOURCE_DIR}/tests/program/MakeReference.cmake
  DEPENDS ${LORTEST_FIXTURE} ${PROJECT_SOURCE_DIR}/tests/program/MakeReference.cmake
  COMMENT "Writing REFERENCE.REZ from the report fixture")
add_custom_target(lortest_reference ALL DEPENDS ${LORTEST_REFERENCE})

install(TARGETS lortest-time RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LORTEST_REFERENCE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT WIN32)
  install(
    FILES ${PROJECT_SOURCE_DIR}/packaging/lortest.1 ${PROJECT_SOURCE_DIR}/packaging/lortest-time.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
