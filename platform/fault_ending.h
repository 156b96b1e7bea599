// Between the floating-point environment (floating_point.cpp) and the
// backend of this system; nothing outside platform/ includes it.
#pragma once

#include "platform/platform.h"

namespace platform::internal {

// Ends the process for a floating-point fault found by its flag: hands the
// fault to the handler given to initialize and exits with status 1 when there
// is none or it returns. Each backend defines it with its own exit.
[[noreturn]] void endOnFault(FloatingPointFault fault);

} // namespace platform::internal
