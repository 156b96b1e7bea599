# Cross-compiles for 64-bit RISC-V Linux (Debian's riscv64, RV64GC) with
# Debian's g++-riscv64-linux-gnu; the programs run under qemu-riscv64
# (cmake/linux-cross.cmake). The presets "riscv64" and "release-riscv64" use
# it, in build/riscv64 and build/release-riscv64.
set(LORTEST_PLATFORM linux-riscv64)
set(LORTEST_CROSS_PROCESSOR riscv64)
set(LORTEST_CROSS_TRIPLET riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
