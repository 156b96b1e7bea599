# The version of the tree, as scripts/version.py finds it (from git's tags,
# or from the file VERSION of a source archive), for the programs, the
# manual pages and the packages:
#   LORTEST_VERSION         1.0.0, 1.0.0+3.gabc1234, ...-dirty: the programs'
#                           --version and the archives' names
#   LORTEST_DEBIAN_VERSION  the Debian package's version
#   LORTEST_RELEASE_DATE    the commit's date, YYYY-MM-DD: the manual pages'
#   LORTEST_SOURCE_EPOCH    the same in seconds since 1970
# It is found at configure time. A configured build configures itself again
# when HEAD moves (a commit, a checkout, a new tag) or VERSION changes; a
# change to the work tree alone moves the "-dirty" mark only at the next
# configure (cmake --preset NAME), as every script that releases runs it.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/version.py --cmake
  OUTPUT_VARIABLE lortest_version_fields
  ERROR_VARIABLE lortest_version_error
  RESULT_VARIABLE lortest_version_status
  TIMEOUT 120)
if(NOT lortest_version_status EQUAL 0)
  message(FATAL_ERROR "scripts/version.py failed (${lortest_version_status}): "
                      "${lortest_version_error}")
endif()
foreach(field version debian epoch date watch)
  string(REGEX MATCH "(^|\n)${field}=([^\n]*)" match "${lortest_version_fields}")
  set(lortest_version_${field} "${CMAKE_MATCH_2}")
endforeach()
# Cached too, so that a script can ask a build which version it was
# configured with (scripts/release.py does before packing a build).
set(LORTEST_VERSION "${lortest_version_version}" CACHE INTERNAL
                                                       "The version this build was configured with")
set(LORTEST_DEBIAN_VERSION "${lortest_version_debian}")
set(LORTEST_RELEASE_DATE "${lortest_version_date}")
set(LORTEST_SOURCE_EPOCH "${lortest_version_epoch}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${lortest_version_watch}
                                       ${PROJECT_SOURCE_DIR}/scripts/version.py)
message(STATUS "lortest version ${LORTEST_VERSION} of ${LORTEST_RELEASE_DATE}")

# lortest_manual_page(SOURCE OUTPUT): the manual page SOURCE with its .TH
# line's date and source fields set to the release date and "lortest
# VERSION", written to OUTPUT at configure time.
function(lortest_manual_page source output)
  file(READ ${source} text)
  string(
    REGEX REPLACE "(^|\n)(\\.TH [^ \n]+ [^ \n]+) [^ \n]+ (\"[^\"\n]*\"|[^ \n]+)"
                  "\\1\\2 ${LORTEST_RELEASE_DATE} \"lortest ${LORTEST_VERSION}\"" text "${text}")
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${output} "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
