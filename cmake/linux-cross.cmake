# Shared part of the toolchain files for Linux on other processors, built with
# Debian's cross compilers (packages g++-<triplet>) and run by the platform's
# runner in cmake/platforms.txt (qemu-user). The including file sets
# LORTEST_PLATFORM (its row in that table), LORTEST_CROSS_PROCESSOR (the
# processor, as CMAKE_SYSTEM_PROCESSOR) and LORTEST_CROSS_TRIPLET, and may set
# LORTEST_CROSS_FLAGS: compile flags for every file of the build, the test
# frameworks included.
#
# A cross build links every program statically (CMakeLists.txt), so the runner
# needs no libraries of the target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LORTEST_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${LORTEST_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LORTEST_CROSS_TRIPLET}-g++)
if(DEFINED LORTEST_CROSS_FLAGS)
  set(CMAKE_C_FLAGS_INIT "${LORTEST_CROSS_FLAGS}")
  set(CMAKE_CXX_FLAGS_INIT "${LORTEST_CROSS_FLAGS}")
endif()

# Headers and libraries from the target's tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LORTEST_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/platform-runner.cmake)
