# Cross-compiles for 32-bit ARM Linux with software floating point (Debian's
# armel: ARMv5TE, every floating-point operation a library call) with Debian's
# g++-arm-linux-gnueabi, linked statically; the tests run under qemu-arm
# (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/armel -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabi.cmake
set(LORTEST_CROSS_PROCESSOR arm)
set(LORTEST_CROSS_TRIPLET arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
