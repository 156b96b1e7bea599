# Sets CMAKE_CROSSCOMPILING_EMULATOR, the command that runs the build's
# programs (CTest runs the tests through it, and program.report the program),
# to the runner of the platform LORTEST_PLATFORM in cmake/platforms.txt.
# Included by the toolchain files: the runner is written in that table alone.
set(LORTEST_PLATFORMS_TABLE ${CMAKE_CURRENT_LIST_DIR}/platforms.txt)
file(STRINGS ${LORTEST_PLATFORMS_TABLE} LORTEST_PLATFORM_ROW REGEX "^${LORTEST_PLATFORM}[ \t]")
if(NOT LORTEST_PLATFORM_ROW)
  message(FATAL_ERROR "no platform ${LORTEST_PLATFORM} in ${LORTEST_PLATFORMS_TABLE}")
endif()

# The columns are platform, debian, test, release, archive, packages, and the
# runner's words.
string(REGEX REPLACE "[ \t]+" ";" LORTEST_PLATFORM_ROW "${LORTEST_PLATFORM_ROW}")
list(SUBLIST LORTEST_PLATFORM_ROW 6 -1 LORTEST_PLATFORM_RUNNER)
list(GET LORTEST_PLATFORM_RUNNER 0 LORTEST_RUNNER_PROGRAM)
if(LORTEST_RUNNER_PROGRAM STREQUAL "-")
  set(LORTEST_PLATFORM_RUNNER "")
elseif(LORTEST_RUNNER_PROGRAM MATCHES "/")
  # A path from the top of the tree.
  get_filename_component(LORTEST_RUNNER_PROGRAM ${LORTEST_RUNNER_PROGRAM} ABSOLUTE
                         BASE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
  list(REMOVE_AT LORTEST_PLATFORM_RUNNER 0)
  list(PREPEND LORTEST_PLATFORM_RUNNER ${LORTEST_RUNNER_PROGRAM})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${LORTEST_PLATFORM_RUNNER})
