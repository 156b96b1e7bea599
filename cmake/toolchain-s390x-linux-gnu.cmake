# Cross-compiles for IBM Z Linux (s390x, big-endian) with Debian's
# g++-s390x-linux-gnu; the programs run under qemu-s390x
# (cmake/linux-cross.cmake). The presets "s390x" and "release-s390x" use it,
# in build/s390x and build/release-s390x.
set(LORTEST_PLATFORM linux-s390x)
set(LORTEST_CROSS_PROCESSOR s390x)
set(LORTEST_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
