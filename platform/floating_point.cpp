// The floating-point environment, the same for every system: round to
// nearest in double precision, the three traps enabled and read back, and,
// where the processor does not keep them or does not deliver them, the faults
// found by their sticky flags. What differs is the processor: x86 sets its control registers
// directly (the x87 control word, and MXCSR where it has SSE), others go
// through <fenv.h>.
#include "platform/fault_ending.h"
#include "platform/platform.h"
#include "platform/processor.h"

#ifdef LORTEST_X86
#include "platform/x86_fp_control.h"
#else
#include <fenv.h>
#endif
#if defined(__powerpc64__) && defined(__linux__)
#include <cstdint>
#include <cstring>

#include <ucontext.h>
#endif

namespace platform {
namespace {

// How the three floating-point faults are found.
enum class FaultDetection {
  off,    // not at all: the traps are disabled
  traps,  // the processor traps at the faulting operation
  flags,  // checkFloatingPointFlags reads the sticky flags
  unseen, // not at all: the arithmetic neither traps nor raises the flags
};
FaultDetection faultDetection = FaultDetection::off;
bool trapsDropped = false; // enabled and read back, but not delivered

FaultHandler faultHandler = nullptr; // where a fault goes

// The three faults whose sticky flags are raised.
struct RaisedFaults {
  bool divisionByZero = false;
  bool overflow = false;
  bool invalidOperation = false;
};

#ifdef LORTEST_X86

void setTrapsAndRounding(bool enabled) { x86::setTrapsAndRounding(enabled); }

bool trapsEnabled() { return x86::trapsEnabled(); }

RaisedFaults raisedFaults() {
  const unsigned int flags = x86::raisedFlags();
  return {(flags & x86::kDivideByZero) != 0, (flags & x86::kOverflow) != 0,
          (flags & x86::kInvalid) != 0};
}

void clearFlags() { x86::clearFlags(); }

#else

constexpr int kTrapped = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The flags are cleared first: MIPS traps at once when its control register
// is written with a fault's cause bit and its enable bit both set.
void setTrapsAndRounding(bool enabled) {
  feclearexcept(FE_ALL_EXCEPT);
  fesetround(FE_TONEAREST);
  if (enabled) {
    feenableexcept(kTrapped);
  } else {
    fedisableexcept(kTrapped);
  }
}

// feenableexcept may report success where the processor ignores the enable
// bits; what the control register holds afterwards is the answer.
bool trapsEnabled() { return (fegetexcept() & kTrapped) == kTrapped; }

RaisedFaults raisedFaults() {
  const int flags = fetestexcept(kTrapped);
  return {(flags & FE_DIVBYZERO) != 0, (flags & FE_OVERFLOW) != 0, (flags & FE_INVALID) != 0};
}

void clearFlags() { feclearexcept(FE_ALL_EXCEPT); }

#endif

} // namespace

void internal::divideByZero() {
  volatile double zero = 0.0;
  // Stored, so that the x87, which traps at its next instruction, traps here.
  volatile double result = 1.0 / zero;
  (void)result;
}

FloatingPointFault internal::trappedFault(FloatingPointFault named, const void* savedState) {
#if defined(__powerpc64__) && defined(__linux__)
  // FPSCR, saved after the floating-point registers: ZX, a division by zero,
  // and VXZDZ, a division of zero by zero (an invalid operation).
  constexpr std::uint64_t kZx = 0x04000000u;
  constexpr std::uint64_t kVxzdz = 0x00200000u;
  std::uint64_t fpscr = 0;
  const auto* context = static_cast<const ucontext_t*>(savedState);
  std::memcpy(&fpscr, &context->uc_mcontext.fp_regs[32], sizeof fpscr);
  if (named == FloatingPointFault::divisionByZero && (fpscr & kVxzdz) != 0 && (fpscr & kZx) == 0) {
    return FloatingPointFault::invalidOperation;
  }
#else
  (void)savedState;
#endif
  return named;
}

void internal::useFlagsFromNowOn() {
  trapsDropped = true;
  useFloatingPointFlags();
}

void internal::setFaultHandler(FaultHandler onFault) { faultHandler = onFault; }

[[noreturn]] void internal::endOnFault(FloatingPointFault fault) {
  if (faultHandler != nullptr) faultHandler(fault);
  // A handler that returns would re-run a trapped instruction.
  exitProcess(1);
}

void setFloatingPointTraps(bool enabled) {
  if (enabled && trapsDropped) {
    useFloatingPointFlags();
    return;
  }
  setTrapsAndRounding(enabled);
  if (!enabled) {
    faultDetection = FaultDetection::off;
  } else if (trapsEnabled()) {
    faultDetection = FaultDetection::traps;
  } else {
    useFloatingPointFlags();
  }
}

void useFloatingPointFlags() {
  setTrapsAndRounding(false);
  // Software floating point (armel's) computes without the processor and
  // raises no flag, and a flag that cannot be cleared (qemu's default MIPS64
  // processor) would end the run at the first check: try one.
  internal::divideByZero();
  const bool flagRaised = raisedFaults().divisionByZero;
  clearFlags();
  const bool flagCleared = !raisedFaults().divisionByZero;
  faultDetection = flagRaised && flagCleared ? FaultDetection::flags : FaultDetection::unseen;
}

bool floatingPointTrapsDelivered() { return faultDetection == FaultDetection::traps; }

bool floatingPointFaultsSeen() {
  return faultDetection == FaultDetection::traps || faultDetection == FaultDetection::flags;
}

void checkFloatingPointFlags() {
  if (faultDetection != FaultDetection::flags) return;
  const RaisedFaults raised = raisedFaults();
  clearFlags();
  if (!raised.divisionByZero && !raised.overflow && !raised.invalidOperation) return;
  // The handler runs with nothing left to find.
  faultDetection = FaultDetection::off;
  if (raised.divisionByZero) internal::endOnFault(FloatingPointFault::divisionByZero);
  if (raised.overflow) internal::endOnFault(FloatingPointFault::overflow);
  internal::endOnFault(FloatingPointFault::invalidOperation);
}

} // namespace platform
