# What ships beside the program: lortest-time, the reference report and the
# manual pages (their checks are tests/program's).
#
# Installs (beside bin/lortest, README.md and RUNNING.txt):
#   bin/lortest-time                      the solve timed on every solver path
#   share/doc/lortest/REFERENCE.REZ       the report every run must give, with
#                                         a zero time (tests/fixtures/REFERENCE.REZ)
#   share/man/man1/lortest.1, lortest-time.1   the manual pages (not on Windows)
install(TARGETS lortest-time RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LORTEST_REFERENCE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(NOT WIN32)
  install(
    FILES ${PROJECT_SOURCE_DIR}/packaging/lortest.1 ${PROJECT_SOURCE_DIR}/packaging/lortest-time.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
