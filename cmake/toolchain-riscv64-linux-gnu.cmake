# Cross-compiles for 64-bit RISC-V Linux (Debian's riscv64, RV64GC) with
# Debian's g++-riscv64-linux-gnu, linked statically; the tests run under
# qemu-riscv64 (cmake/linux-cross.cmake).
#
#   cmake -S . -B build/riscv64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-riscv64-linux-gnu.cmake
set(LORTEST_CROSS_PROCESSOR riscv64)
set(LORTEST_CROSS_TRIPLET riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
