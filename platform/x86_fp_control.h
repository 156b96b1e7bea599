// The floating-point control of x86 processors, 32-bit and 64-bit: the x87
// control and status words and, where the processor has SSE, its MXCSR.
// Internal to platform/: floating_point.cpp sets up the environment with it
// on every x86 system, and platform_win32.cpp reads which fault an SSE trap
// stands for and masks the traps for its exception handler.
//
// The exception flags sit in the same bits of MXCSR and of the x87 status
// word, and the x87 control word masks them in those bits too; MXCSR masks
// them seven bits higher.
//
// 64-bit x86 computes on SSE2 and always has it. 32-bit x86 computes on the
// x87 alone and may run on a processor without SSE (a Pentium II), where any
// SSE instruction, the reads and writes of MXCSR included, stops the program:
// there MXCSR is touched only when the processor says it has SSE. Other code
// (a library's SSE path) may still compute on SSE where it exists, so MXCSR
// gets the same settings as the x87.
#pragma once

#include "platform/processor.h"

#ifndef LORTEST_X86_64
#include <cpuid.h>
#endif

namespace platform::x86 {

// Exception flags (MXCSR and x87 status word) and x87 exception masks.
inline constexpr unsigned int kInvalid = 0x0001u;
inline constexpr unsigned int kDenormal = 0x0002u;
inline constexpr unsigned int kDivideByZero = 0x0004u;
inline constexpr unsigned int kOverflow = 0x0008u;
inline constexpr unsigned int kUnderflow = 0x0010u;
inline constexpr unsigned int kInexact = 0x0020u;
inline constexpr unsigned int kAllExceptions =
    kInvalid | kDenormal | kDivideByZero | kOverflow | kUnderflow | kInexact;
// The three the run traps.
inline constexpr unsigned int kTrapped = kInvalid | kDivideByZero | kOverflow;

// MXCSR: exception masks, rounding control (00 = nearest), flush to zero,
// denormals are zero.
inline constexpr unsigned int kMxcsrMaskShift = 7;
inline constexpr unsigned int kMxcsrTrapMasks = kTrapped << kMxcsrMaskShift;
inline constexpr unsigned int kMxcsrAllMasks = kAllExceptions << kMxcsrMaskShift;
inline constexpr unsigned int kMxcsrRounding = 0x6000u;
inline constexpr unsigned int kMxcsrFlushToZero = 0x8000u;
inline constexpr unsigned int kMxcsrDenormalsAreZero = 0x0040u;

// x87 control word: exception masks (the flag bits), precision control (bits
// 8..9: 10 = 53-bit significands, 11 = 64-bit) and rounding control (bits
// 10..11, 00 = nearest). A build with LORTEST_X87_EXTENDED_PRECISION leaves
// the precision at the x87's default of 64 bits: a test build whose report
// must differ (CMake option LORTEST_X87_EXTENDED_PRECISION).
inline constexpr unsigned short kX87PrecisionAndRounding = 0x0F00u;
#ifdef LORTEST_X87_EXTENDED_PRECISION
inline constexpr unsigned short kX87PrecisionNearest = 0x0300u;
#else
inline constexpr unsigned short kX87PrecisionNearest = 0x0200u;
#endif
inline constexpr unsigned short kX87Reserved = 0x0040u; // bit 6, kept set as the processor has it

// True when the processor has SSE, and with it MXCSR.
inline bool hasSse() {
#ifdef LORTEST_X86_64
  return true;
#else
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE) != 0;
#endif
}

// MXCSR by its own instructions, which every compiler setting accepts; only
// where hasSse().
inline unsigned int readMxcsr() {
  unsigned int csr = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  return csr;
}
inline void writeMxcsr(unsigned int csr) { __asm__ volatile("ldmxcsr %0" : : "m"(csr)); }

// Round to nearest, 53-bit significands on the x87, no flush to zero and no
// denormals read as zero; the three traps unmasked (enabled) or masked; every
// exception flag cleared so that no stale one fires.
inline void setTrapsAndRounding(bool enabled) {
  if (hasSse()) {
    unsigned int csr = readMxcsr();
    csr &= ~(kMxcsrRounding | kMxcsrFlushToZero | kMxcsrDenormalsAreZero | kAllExceptions);
    csr = enabled ? (csr & ~kMxcsrTrapMasks) : (csr | kMxcsrTrapMasks);
    writeMxcsr(csr);
  }

  unsigned short cw = 0;
  __asm__ volatile("fnclex; fnstcw %0" : "=m"(cw));
  cw = static_cast<unsigned short>((cw & ~kX87PrecisionAndRounding) | kX87PrecisionNearest);
  cw = static_cast<unsigned short>(enabled ? (cw & ~kTrapped) : (cw | kTrapped));
  __asm__ volatile("fldcw %0" : : "m"(cw));
}

// Every exception masked and every flag cleared, round to nearest, 53-bit x87
// significands: the state in which nothing traps.
inline void maskAllTraps() {
  if (hasSse()) writeMxcsr(kMxcsrAllMasks);
  unsigned short cw = kX87PrecisionNearest | kX87Reserved | kAllExceptions;
  __asm__ volatile("fnclex; fldcw %0" : : "m"(cw));
}

// True when the three traps are unmasked in the x87 control word and, where
// the processor has SSE, in MXCSR.
inline bool trapsEnabled() {
  unsigned short cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  const bool sseTraps = !hasSse() || (readMxcsr() & kMxcsrTrapMasks) == 0;
  return sseTraps && (cw & kTrapped) == 0;
}

// The exception flags raised in the x87 status word or MXCSR.
inline unsigned int raisedFlags() {
  unsigned short status = 0;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  const unsigned int csr = hasSse() ? readMxcsr() : 0u;
  return (csr | status) & kAllExceptions;
}

// Clears every exception flag in the x87 status word and MXCSR.
inline void clearFlags() {
  if (hasSse()) writeMxcsr(readMxcsr() & ~kAllExceptions);
  __asm__ volatile("fnclex");
}

} // namespace platform::x86
