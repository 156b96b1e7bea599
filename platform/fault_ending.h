// Between the floating-point environment (floating_point.cpp) and the
// backend of this system; nothing outside platform/ includes it.
#pragma once

#include "platform/platform.h"

namespace platform::internal {

// Ends the process for a floating-point fault found by its flag: hands the
// fault to the handler given to initialize and exits with status 1 when there
// is none or it returns. Each backend defines it with its own exit.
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

// The traps read back as enabled but the one tried was not delivered (qemu's
// x87 keeps the enable bits and never traps): from here on the faults are
// found by their flags, also when the traps are enabled again.
void trapsNotDelivered();

} // namespace platform::internal
