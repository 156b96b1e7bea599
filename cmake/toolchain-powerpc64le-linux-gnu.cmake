# Cross-compiles for 64-bit little-endian POWER Linux (Debian's ppc64el) with
# Debian's g++-powerpc64le-linux-gnu; the programs run under qemu-ppc64le
# (cmake/linux-cross.cmake). The presets "ppc64le" and "release-ppc64le" use
# it, in build/ppc64le and build/release-ppc64le.
set(LORTEST_PLATFORM linux-ppc64le)
set(LORTEST_CROSS_PROCESSOR ppc64le)
set(LORTEST_CROSS_TRIPLET powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
