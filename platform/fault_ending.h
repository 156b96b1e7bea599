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

} // namespace platform::internal
