# What ships beside the program: lortest-time, the reference report, the
# README for the user of a release, the manual pages, and the checks that
# keep them right.
#
# Installs (beside bin/lortest, LICENSE, copyright and RUNNING.txt):
#   bin/lortest-time                      the solve timed on every solver path
#   share/doc/lortest/README.md           README.md without its parts for a
#                                         reader of the source tree
#                                         (cmake/MakeReadme.cmake)
#   share/doc/lortest/REFERENCE.REZ       the report every run must give, with
#                                         a zero time (cmake/MakeReference.cmake,
#                                         from tests/fixtures/report.txt)
#   share/man/man1/lortest.1, lortest-time.1   the manual pages
#
# Tests, in every build (cross builds through their emulator):
#   packaging.reference   REFERENCE.REZ is a real run's TEST.REZ but for the
#                         elapsed time, and RUNNING.txt gives the digest of its
#                         sixteen fixed records (cmake/CheckReference.cmake)
#   packaging.lortest_time  lortest-time's table: its shape, never its times
#                         (cmake/CheckTimeOutput.cmake)
#   packaging.lortest_time_options  its --help, --version, usage errors and
#                         --json (tests/time_options_end_to_end.py), where
#                         Python 3 is found
#   packaging.lortest_arguments  lortest's --help, --version and usage errors,
#                         byte for byte, no file created or changed
#                         (tests/program_arguments_test.py), where Python 3 is
#                         found
#   docs.commands         every command the documents show, run as shown
#                         (tests/docs_commands_test.py, docs/commands.md)
#   docs.manual_lists     lortest.1's failure codes, variables and options
#                         are the program's (tests/manual_lists_test.py)
#   packaging.manual_pages  man renders both pages without a warning; a build
#                         for this system with man installed
set(LORTEST_REFERENCE ${CMAKE_BINARY_DIR}/REFERENCE.REZ)
add_custom_command(
  OUTPUT ${LORTEST_REFERENCE}
  COMMAND ${CMAKE_COMMAND} -DFIXTURE=${PROJECT_SOURCE_DIR}/tests/fixtures/report.txt
          -DOUTPUT=${LORTEST_REFERENCE} -P ${PROJECT_SOURCE_DIR}/cmake/MakeReference.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/fixtures/report.txt
          ${PROJECT_SOURCE_DIR}/cmake/MakeReference.cmake
  COMMENT "Writing REFERENCE.REZ from the report fixture")
add_custom_target(lortest_reference ALL DEPENDS ${LORTEST_REFERENCE})

set(LORTEST_USER_README ${CMAKE_BINARY_DIR}/README.md)
add_custom_command(
  OUTPUT ${LORTEST_USER_README}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${LORTEST_USER_README}
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeReadme.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/MakeReadme.cmake
  COMMENT "Writing the README of a release from README.md")
add_custom_target(lortest_user_readme ALL DEPENDS ${LORTEST_USER_README})

install(TARGETS lortest-time RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LORTEST_REFERENCE} ${LORTEST_USER_README} DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(LORTEST_MANUAL_PAGES ${PROJECT_SOURCE_DIR}/packaging/lortest.1
                         ${PROJECT_SOURCE_DIR}/packaging/lortest-time.1)
install(FILES ${LORTEST_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(emulator "")
if(CMAKE_CROSSCOMPILING)
  string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
add_test(
  NAME packaging.reference
  COMMAND
    ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:lortest> "-DEMULATOR=${emulator}"
    -DWORK_DIR=${CMAKE_BINARY_DIR}/reference-run -DREFERENCE=${LORTEST_REFERENCE}
    -DFIXTURE=${PROJECT_SOURCE_DIR}/tests/fixtures/report.txt
    -DRUNNING=${PROJECT_SOURCE_DIR}/packaging/RUNNING.txt -P
    ${PROJECT_SOURCE_DIR}/cmake/CheckReference.cmake)
add_test(
  NAME packaging.lortest_time
  COMMAND
    ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:lortest-time> "-DEMULATOR=${emulator}"
    -DWORK_DIR=${CMAKE_BINARY_DIR}/time-run -P ${PROJECT_SOURCE_DIR}/cmake/CheckTimeOutput.cmake)

# lortest-time's options end to end, exact bytes but for the times of --json.
# The interpreter by its path: an executable target's command would be run
# through the cross build's emulator.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(
    NAME packaging.lortest_time_options
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/time_options_end_to_end.py --program
            $<TARGET_FILE:lortest-time> "--emulator=${emulator}" --version ${PROJECT_VERSION})
  # lortest's own --help, --version and wrong arguments, which open no file.
  set(lineEnd lf)
  if(WIN32)
    set(lineEnd crlf)
  endif()
  # Whether the program opens any file is seen with strace, natively, in a
  # static program, whose loader opens no library.
  set(traceOpens "")
  if(LORTEST_STATIC AND NOT CMAKE_CROSSCOMPILING)
    set(traceOpens --trace-opens)
  endif()
  add_test(
    NAME packaging.lortest_arguments
    COMMAND
      ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/program_arguments_test.py --program
      $<TARGET_FILE:lortest> "--emulator=${emulator}" --version ${PROJECT_VERSION} --line-end
      ${lineEnd} ${traceOpens})
  # Every command the documents show, run as shown against this build's
  # programs (docs/commands.md); a build for this system only.
  if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
    add_test(
      NAME docs.commands
      COMMAND
        ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/docs_commands_test.py --program
        $<TARGET_FILE:lortest> --time-program $<TARGET_FILE:lortest-time> --reference
        ${LORTEST_REFERENCE} --release-readme ${LORTEST_USER_README})
    add_test(
      NAME docs.manual_lists
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/manual_lists_test.py --program
              $<TARGET_FILE:lortest>)
  endif()
endif()

find_program(LORTEST_MAN man)
if(LORTEST_MAN AND NOT CMAKE_CROSSCOMPILING)
  add_test(
    NAME packaging.manual_pages
    COMMAND ${CMAKE_COMMAND} -DMAN=${LORTEST_MAN} "-DPAGES=${LORTEST_MANUAL_PAGES}" -P
            ${PROJECT_SOURCE_DIR}/cmake/CheckManualPages.cmake)
endif()
