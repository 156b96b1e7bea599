# Shared part of the toolchain files for Linux on other processors, built with
# Debian's cross compilers (packages g++-<triplet>) and run under qemu-user
# (package qemu-user). The including file sets LORTEST_CROSS_PROCESSOR (the
# processor, as qemu-<processor> names it) and LORTEST_CROSS_TRIPLET.
#
# Everything is linked statically, so the programs need no libraries of the
# target at run time: qemu runs them as they are, and CTest runs the tests
# through it (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LORTEST_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${LORTEST_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LORTEST_CROSS_TRIPLET}-g++)

# Headers and libraries from the target's tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${LORTEST_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(LORTEST_QEMU qemu-${LORTEST_CROSS_PROCESSOR})
if(LORTEST_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LORTEST_QEMU})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${LORTEST_CROSS_PROCESSOR})
endif()
