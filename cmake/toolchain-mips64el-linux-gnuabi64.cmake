# Cross-compiles for 64-bit little-endian MIPS Linux (Debian's mips64el,
# MIPS64r2) with Debian's g++-mips64el-linux-gnuabi64, linked statically; the
# tests run under qemu-mips64el (cmake/linux-cross.cmake).
#
# qemu's default processor for these programs (a 5KEf) keeps its
# floating-point control register fixed: the exception flags, once raised,
# cannot be cleared and the traps cannot be enabled. The generic MIPS64r2
# processor behaves as the hardware does.
#
#   cmake -S . -B build/mips64el -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mips64el-linux-gnuabi64.cmake
set(LORTEST_CROSS_PROCESSOR mips64el)
set(LORTEST_CROSS_TRIPLET mips64el-linux-gnuabi64)
set(LORTEST_CROSS_EMULATOR qemu-mips64el -cpu MIPS64R2-generic)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
