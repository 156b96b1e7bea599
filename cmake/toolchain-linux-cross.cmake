# Cross-compiles for Linux on another processor with Debian's cross compilers
# (packages g++-<triplet>); the programs run under the platform's runner,
# qemu-user. The platform is the row of cmake/platforms.txt that the cache
# variable LORTEST_PLATFORM names (cmake/platform-row.cmake): the presets that
# inherit "cross-test" use this file, each in build/<preset>.
#
# A cross build links every program statically (CMakeLists.txt), so the runner
# needs no libraries of the target.
set(CMAKE_SYSTEM_NAME Linux)
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
set(CMAKE_C_COMPILER ${LORTEST_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LORTEST_TRIPLET}-g++)
