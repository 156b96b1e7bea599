# Shared part of the toolchain files for Linux on other processors, built with
# Debian's cross compilers (packages g++-<triplet>) and run under qemu-user
# (package qemu-user). The including file sets
#
#   LORTEST_CROSS_TRIPLET    the compilers' prefix and the target's tree /usr/<triplet>
#   LORTEST_CROSS_PROCESSOR  the processor (CMAKE_SYSTEM_PROCESSOR)
#   LORTEST_CROSS_EMULATOR   the qemu-user program and its arguments, as a list;
#                            qemu-<LORTEST_CROSS_PROCESSOR> when unset
#   LORTEST_CROSS_FLAGS      compile flags for every file of the build, the
#                            test frameworks included (optional)
#
# Everything is linked statically, so the programs need no libraries of the
# target at run time: qemu runs them as they are, and CTest runs the tests
# through it (CMAKE_CROSSCOMPILING_EMULATOR).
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

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The toolchain file is read more than once: nothing here changes the
# including file's variables.
if(DEFINED LORTEST_CROSS_EMULATOR)
  set(lortestEmulator ${LORTEST_CROSS_EMULATOR})
else()
  set(lortestEmulator qemu-${LORTEST_CROSS_PROCESSOR})
endif()
list(POP_FRONT lortestEmulator lortestQemu)
find_program(LORTEST_QEMU ${lortestQemu})
if(LORTEST_QEMU)
  set(lortestQemu ${LORTEST_QEMU})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${lortestQemu} ${lortestEmulator})
