# Cross-compiles for 32-bit little-endian MIPS Linux (Debian's mipsel,
# MIPS32r2) with Debian's g++-mipsel-linux-gnu; the programs run under
# qemu-mipsel (cmake/linux-cross.cmake). The presets "mipsel" and
# "release-mipsel" use it, in build/mipsel and build/release-mipsel.
set(LORTEST_PLATFORM linux-mipsel)
set(LORTEST_CROSS_PROCESSOR mipsel)
set(LORTEST_CROSS_TRIPLET mipsel-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
