# Cross-compiles for 32-bit ARM Linux with hardware floating point (Debian's
# armhf: ARMv7, VFP) with Debian's g++-arm-linux-gnueabihf; the programs run
# under qemu-arm (cmake/linux-cross.cmake). The presets "armhf" and
# "release-armhf" use it, in build/armhf and build/release-armhf.
set(LORTEST_PLATFORM linux-armhf)
set(LORTEST_CROSS_PROCESSOR arm)
set(LORTEST_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
