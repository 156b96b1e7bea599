# Cross-compiles for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu,
# linked statically; the tests run under qemu-aarch64 (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/cross-aarch64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(LORTEST_CROSS_PROCESSOR aarch64)
set(LORTEST_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
