# What ships beside the program: lortest-time, the reference report, the
# README for the user of a release and the manual pages (their checks are
# tests/program's).
#
# Installs (beside bin/lortest, LICENSE, copyright and RUNNING.txt):
#   bin/lortest-time                      the solve timed on every solver path
#   share/doc/lortest/README.md           README.md without its parts for a
#                                         reader of the source tree
#                                         (cmake/MakeReadme.cmake)
#   share/doc/lortest/REFERENCE.REZ       the report every run must give, with
#                                         a zero time (tests/fixtures/REFERENCE.REZ)
#   share/doc/lortest/NEWS                what each release changed
#   share/man/man1/lortest.1, lortest-time.1   the manual pages, dated and
#                                         versioned (cmake/Version.cmake)
# With --strip, the programs of a system other than Windows lose their
# .comment and .note sections too, as Debian's dh_strip does: the archives
# and the Debian package carry the same program bytes.
#
# Their checks are tests/program's.
set(LORTEST_USER_README ${CMAKE_BINARY_DIR}/README.md)
add_custom_command(
  OUTPUT ${LORTEST_USER_README}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${LORTEST_USER_README}
          -P ${PROJECT_SOURCE_DIR}/cmake/MakeReadme.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/MakeReadme.cmake
  COMMENT "Writing the README of a release from README.md")
add_custom_target(lortest_user_readme ALL DEPENDS ${LORTEST_USER_README})

install(TARGETS lortest-time RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LORTEST_REFERENCE} ${LORTEST_USER_README} ${PROJECT_SOURCE_DIR}/NEWS
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(LORTEST_MANUAL_PAGES)
foreach(page lortest.1 lortest-time.1)
  lortest_manual_page(${PROJECT_SOURCE_DIR}/packaging/${page} ${CMAKE_BINARY_DIR}/man/${page})
  list(APPEND LORTEST_MANUAL_PAGES ${CMAKE_BINARY_DIR}/man/${page})
endforeach()
install(FILES ${LORTEST_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(NOT WIN32)
  if(CMAKE_STRIP)
    install(
      CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(program lortest lortest-time)
    execute_process(
      COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"${CMAKE_STRIP} could not remove .comment and .note of \${program}\")
    endif()
  endforeach()
endif()")
  endif()
endif()

# The compiler that built the programs, for scripts/release.py, which asks it
# which runtime archives it links (the package's Static-Built-Using). Cached:
# a toolchain file's compiler is not.
set(LORTEST_CXX_COMPILER "${CMAKE_CXX_COMPILER}" CACHE INTERNAL "The C++ compiler of the programs")
