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

void setTrapsAndRounding(bool enabled) {
  fesetround(FE_TONEAREST);
  feclearexcept(FE_ALL_EXCEPT);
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

void internal::trapsNotDelivered() {
  trapsDropped = true;
  useFloatingPointFlags();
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
  // raises no flag: try one.
  internal::divideByZero();
  const bool flagRaised = raisedFaults().divisionByZero;
  clearFlags();
  faultDetection = flagRaised ? FaultDetection::flags : FaultDetection::unseen;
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
  if (raised.divisionByZero) internal::endOnFault(FloatingPointFault::DivisionByZero);
  if (raised.overflow) internal::endOnFault(FloatingPointFault::Overflow);
  internal::endOnFault(FloatingPointFault::InvalidOperation);
}

} // namespace platform
