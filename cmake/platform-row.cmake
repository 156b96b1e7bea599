# The settings of a cross build from its row of cmake/platforms.txt: the row
# of the platform LORTEST_PLATFORM, a cache variable that the platform's
# presets set. Included by the toolchain files, which name the system and the
# compiler's programs; each of these is written in that table alone:
#   processor  CMAKE_SYSTEM_PROCESSOR
#   triplet    LORTEST_TRIPLET, the cross compiler's prefix; headers and
#              libraries come from /usr/<triplet> only, build tools from the
#              host
#   flags      CMAKE_C_FLAGS_INIT and CMAKE_CXX_FLAGS_INIT
#   runner     CMAKE_CROSSCOMPILING_EMULATOR, the command that runs the
#              build's programs (CTest runs the tests through it, and
#              program.lortest.report the program)
set(LORTEST_PLATFORMS_TABLE ${CMAKE_CURRENT_LIST_DIR}/platforms.txt)
if(NOT LORTEST_PLATFORM)
  message(FATAL_ERROR "a cross build needs LORTEST_PLATFORM, a platform of "
                      "${LORTEST_PLATFORMS_TABLE} (its presets set it)")
endif()
# The projects of try_compile read the toolchain file again: they get the
# platform too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LORTEST_PLATFORM)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)

file(STRINGS ${LORTEST_PLATFORMS_TABLE} LORTEST_PLATFORM_ROW REGEX "^${LORTEST_PLATFORM}[ \t]")
if(NOT LORTEST_PLATFORM_ROW)
  message(FATAL_ERROR "no platform ${LORTEST_PLATFORM} in ${LORTEST_PLATFORMS_TABLE}")
endif()

# The columns are platform, debian, archive, packages, processor, triplet,
# flags, and the runner's words.
string(REGEX REPLACE "[ \t]+" ";" LORTEST_PLATFORM_ROW "${LORTEST_PLATFORM_ROW}")
list(GET LORTEST_PLATFORM_ROW 4 CMAKE_SYSTEM_PROCESSOR)
list(GET LORTEST_PLATFORM_ROW 5 LORTEST_TRIPLET)
list(GET LORTEST_PLATFORM_ROW 6 LORTEST_PLATFORM_FLAGS)
list(SUBLIST LORTEST_PLATFORM_ROW 7 -1 LORTEST_PLATFORM_RUNNER)

if(LORTEST_TRIPLET STREQUAL "-")
  message(FATAL_ERROR "${LORTEST_PLATFORM} is built by the host's compiler, with no toolchain file")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${LORTEST_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT LORTEST_PLATFORM_FLAGS STREQUAL "-")
  string(REPLACE "," " " LORTEST_PLATFORM_FLAGS "${LORTEST_PLATFORM_FLAGS}")
  set(CMAKE_C_FLAGS_INIT "${LORTEST_PLATFORM_FLAGS}")
  set(CMAKE_CXX_FLAGS_INIT "${LORTEST_PLATFORM_FLAGS}")
endif()

list(GET LORTEST_PLATFORM_RUNNER 0 LORTEST_RUNNER_PROGRAM)
if(LORTEST_RUNNER_PROGRAM STREQUAL "-")
  set(LORTEST_PLATFORM_RUNNER "")
elseif(LORTEST_RUNNER_PROGRAM MATCHES "/")
  # A path from the top of the tree.
  get_filename_component(LORTEST_RUNNER_PROGRAM ${LORTEST_RUNNER_PROGRAM} ABSOLUTE BASE_DIR
                         ${CMAKE_CURRENT_LIST_DIR}/..)
  list(REMOVE_AT LORTEST_PLATFORM_RUNNER 0)
  list(PREPEND LORTEST_PLATFORM_RUNNER ${LORTEST_RUNNER_PROGRAM})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${LORTEST_PLATFORM_RUNNER})
