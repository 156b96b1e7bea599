# Cross-compiles for IBM Z Linux (s390x, big-endian) with Debian's
# g++-s390x-linux-gnu, linked statically; the tests run under qemu-s390x
# (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/cross-s390x -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x-linux-gnu.cmake
set(LORTEST_CROSS_PROCESSOR s390x)
set(LORTEST_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
