// The floating-point control of x86 processors, shared by the backends that
// run on them (platform_posix.cpp on x86 Linux, platform_win32.cpp): SSE's
// MXCSR and the x87 control and status words. Internal to platform/.
//
// The exception flags sit in the same bits of MXCSR and of the x87 status
// word, and the x87 control word masks them in those bits too; MXCSR masks
// them seven bits higher.
#pragma once

#include <xmmintrin.h>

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
// 8..9, 10 = 53-bit significands) and rounding control (bits 10..11, 00 =
// nearest).
inline constexpr unsigned short kX87PrecisionAndRounding = 0x0F00u;
inline constexpr unsigned short kX87DoublePrecisionNearest = 0x0200u;
inline constexpr unsigned short kX87Reserved = 0x0040u; // bit 6, kept set as the processor has it

// Round to nearest, 53-bit significands on the x87, no flush to zero and no
// denormals read as zero; the three traps unmasked (enabled) or masked; every
// exception flag cleared so that no stale one fires.
inline void setTrapsAndRounding(bool enabled) {
  unsigned int csr = _mm_getcsr();
  csr &= ~(kMxcsrRounding | kMxcsrFlushToZero | kMxcsrDenormalsAreZero | kAllExceptions);
  csr = enabled ? (csr & ~kMxcsrTrapMasks) : (csr | kMxcsrTrapMasks);
  _mm_setcsr(csr);

  unsigned short cw = 0;
  __asm__ volatile("fnclex; fnstcw %0" : "=m"(cw));
  cw = static_cast<unsigned short>((cw & ~kX87PrecisionAndRounding) | kX87DoublePrecisionNearest);
  cw = static_cast<unsigned short>(enabled ? (cw & ~kTrapped) : (cw | kTrapped));
  __asm__ volatile("fldcw %0" : : "m"(cw));
}

// Every exception masked and every flag cleared, round to nearest, 53-bit x87
// significands: the state in which nothing traps.
inline void maskAllTraps() {
  _mm_setcsr(kMxcsrAllMasks);
  unsigned short cw = kX87DoublePrecisionNearest | kX87Reserved | kAllExceptions;
  __asm__ volatile("fnclex; fldcw %0" : : "m"(cw));
}

// True when the three traps are unmasked in both MXCSR and the x87 control word.
inline bool trapsEnabled() {
  unsigned short cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return (_mm_getcsr() & kMxcsrTrapMasks) == 0 && (cw & kTrapped) == 0;
}

// The exception flags raised in MXCSR or the x87 status word.
inline unsigned int raisedFlags() {
  unsigned short status = 0;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return (_mm_getcsr() | status) & kAllExceptions;
}

// Clears every exception flag in MXCSR and the x87 status word.
inline void clearFlags() {
  _mm_setcsr(_mm_getcsr() & ~kAllExceptions);
  __asm__ volatile("fnclex");
}

} // namespace platform::x86
