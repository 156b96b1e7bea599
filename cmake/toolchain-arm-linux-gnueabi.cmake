# Cross-compiles for 32-bit ARM Linux with software floating point (Debian's
# armel: ARMv5TE, every floating-point operation a library call) with Debian's
# g++-arm-linux-gnueabi; the programs run under qemu-arm
# (cmake/linux-cross.cmake). The presets "armel" and "release-armel" use it,
# in build/armel and build/release-armel.
set(LORTEST_PLATFORM linux-armel)
set(LORTEST_CROSS_PROCESSOR arm)
set(LORTEST_CROSS_TRIPLET arm-linux-gnueabi)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
