# Cross-compiles for 32-bit ARM Linux with hardware floating point (Debian's
# armhf: ARMv7, VFP) with Debian's g++-arm-linux-gnueabihf, linked statically;
# the tests run under qemu-arm (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/armhf -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
set(LORTEST_CROSS_PROCESSOR arm)
set(LORTEST_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
