// How a floating-point fault ends the process, written once for every system:
// between the floating-point environment (floating_point.cpp), which defines
// it, and the backends, whose trap handlers and initialize use it; nothing
// outside platform/ includes it.
#pragma once

#include "platform/platform.h"

namespace platform::internal {

// Keeps the handler that initialize was given (nullptr: none).
void setFaultHandler(FaultHandler onFault);

// Ends the process for a floating-point fault, trapped or found by its flag:
// hands the fault to the handler and exits with status 1 (exitProcess) when
// there is none or it returns. Signal safe.
[[noreturn]] void endOnFault(FloatingPointFault fault);

// The fault a trap stands for, from the one the system's signal names and
// the processor's state saved for the handler (a POSIX ucontext_t). qemu's
// POWER names a division of zero by zero, an invalid operation, a division by
// zero; the saved FPSCR tells the two apart. Elsewhere the name stands.
FloatingPointFault trappedFault(FloatingPointFault named, const void* savedState);

// A division by zero, for a backend that tries whether the traps it enabled
// are delivered: where they are, the backend's handler takes over and this
// does not return.
void divideByZero();

// Switches the run to the faults' flags for good: from here on the faults are
// found by their flags, also when the traps are enabled again. For a backend
// whose traps read back as enabled but the one tried was not delivered
// (qemu's x87 keeps the enable bits and never traps).
void useFlagsFromNowOn();

} // namespace platform::internal
