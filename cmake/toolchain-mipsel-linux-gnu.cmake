# Cross-compiles for 32-bit little-endian MIPS Linux (Debian's mipsel,
# MIPS32r2) with Debian's g++-mipsel-linux-gnu, linked statically; the tests
# run under qemu-mipsel (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/mipsel -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mipsel-linux-gnu.cmake
set(LORTEST_CROSS_PROCESSOR mipsel)
set(LORTEST_CROSS_TRIPLET mipsel-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
