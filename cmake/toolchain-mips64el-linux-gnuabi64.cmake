# Cross-compiles for 64-bit little-endian MIPS Linux (Debian's mips64el,
# MIPS64r2) with Debian's g++-mips64el-linux-gnuabi64; the programs run under
# qemu-mips64el (cmake/linux-cross.cmake). The presets "mips64el" and
# "release-mips64el" use it, in build/mips64el and build/release-mips64el.
#
# qemu's default processor for these programs (a 5KEf) keeps its
# floating-point control register fixed: the exception flags, once raised,
# cannot be cleared and the traps cannot be enabled. The runner in
# cmake/platforms.txt asks for the generic MIPS64r2 processor, which behaves
# as the hardware does.
set(LORTEST_PLATFORM linux-mips64el)
set(LORTEST_CROSS_PROCESSOR mips64el)
set(LORTEST_CROSS_TRIPLET mips64el-linux-gnuabi64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
