# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; the
# programs run under qemu-aarch64 (cmake/linux-cross.cmake). The presets
# "aarch64" and "release-aarch64" use it, in build/aarch64 and
# build/release-aarch64.
set(LORTEST_PLATFORM linux-aarch64)
set(LORTEST_CROSS_PROCESSOR aarch64)
set(LORTEST_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
