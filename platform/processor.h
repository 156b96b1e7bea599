// The processor family the program is compiled for, named here once for
// every file that depends on it:
//
//   LORTEST_X86     x86, 32-bit or 64-bit: the x87 and, where the processor
//                   has it, SSE hold the floating-point control
//                   (platform/x86_fp_control.h)
//   LORTEST_X86_64  64-bit x86: SSE2 arithmetic, and the AVX kernels
//                   (numerics/lane_step_avx2.cpp, lane_step_avx512.cpp)
//   LORTEST_SOFTWARE_FLOATING_POINT
//                   every floating-point operation is a library call (ARM's
//                   soft-float ABI, Debian's armel): it neither traps nor
//                   raises the processor's exception flags
//
// 32-bit x86 computes on the x87 alone; no SSE instruction is compiled for it.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#define LORTEST_X86_64 1
#endif
#if defined(LORTEST_X86_64) || defined(__i386__) || defined(_M_IX86)
#define LORTEST_X86 1
#endif
#if defined(__SOFTFP__) || defined(__mips_soft_float) || defined(__riscv_float_abi_soft)
#define LORTEST_SOFTWARE_FLOATING_POINT 1
#endif
