# Cross-compiles for 64-bit little-endian MIPS Linux (Debian's mips64el,
# MIPS64r2) with Debian's g++-mips64el-linux-gnuabi64, linked statically; the
# tests run under qemu-mips64el (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/mips64el -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mips64el-linux-gnuabi64.cmake
set(LORTEST_CROSS_PROCESSOR mips64el)
set(LORTEST_CROSS_TRIPLET mips64el-linux-gnuabi64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
