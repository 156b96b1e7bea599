// How a run ends on a failure: the causes with their codes and texts, the
// failure line, the mapping of floating-point faults, and the state of a run
// that is closing down.
//
// A failure line is one line on standard output, written directly and not
// through a unit, after every record handed over before the failure (what
// the console buffer holds is written out first):
//
//   *ERR* XX-nn text[: detail][: system's reason] CR LF
//
// In the detail and the reason, every byte that is not part of a valid UTF-8
// character is written as \xHH (two lowercase hexadecimal digits), and so is
// every byte of a control character (U+0000..U+001F, U+007F..U+009F), of the
// line and paragraph separators (U+2028, U+2029) and of the bidirectional
// controls (U+202A..U+202E, U+2066..U+2069): the line stays one line, forges
// no other and sends no control sequence to a terminal. Every other
// character, the backslash included, is written as it is.
//
// Closing down is best-effort, and this is the one place that says so. A run
// closes its connections once, after its last statement (endRun) or after
// its first failure (failRun). A failure found while closing down is
// reported on its own line and closing goes on with the next connection:
// nothing is retried, bytes whose writing failed are dropped, and the exit
// status is 1. Only a normal end at which nothing failed exits with 0.
#pragma once

#include <string_view>

#include "platform/platform.h"

// The causes of a failed run; each has its own code in the failure line.
enum class FailureCause {
  unitBelowZero,    // UN-01 a unit number below 0
  unitAboveLimit,   // UN-02 a unit number above 999
  readOnlyFile,     // FI-01 a record for a unit whose file is read-only
  cannotOpen,       // FI-02 the file cannot be created or opened
  writeFailed,      // WR-01 a write to the console or a file fails
  diskFull,         // WR-02 a write delivers fewer bytes than requested
  closeFailed,      // FI-03 closing a file fails
  recordOverflow,   // FM-01 a record would exceed 256 characters
  formatError,      // FM-02 numbers remain for a format list without fields
  divisionByZero,   // FP-01 floating-point division by zero
  overflow,         // FP-02 floating-point overflow
  invalidOperation, // FP-03 invalid floating-point operation
};

// Reports the failure, closes the connections as endRun does and exits with
// status 1. detail names what failed (a path, a unit); error, when given,
// adds the system's reason. A failure from outside the units while the run
// is already closing down (a trap) is reported and ends the process at once.
// Safe to call from the floating-point trap handler: it allocates nothing.
[[noreturn]] void failRun(FailureCause cause, std::string_view detail = {},
                          const platform::SystemError* error = nullptr);

// Ends the run for a floating-point fault, trapped or found by its flag:
// FP-01 division by zero, FP-02 overflow, FP-03 invalid operation. The
// handler that the driver gives to platform::initialize.
[[noreturn]] void failOnFloatingPointFault(platform::FloatingPointFault fault);

// For the output units (units.cpp):

// A failure found by a unit. While the run goes on it ends the run through
// failRun; while the run is closing down it is reported and returns, so that
// closing goes on.
void failUnitStep(FailureCause cause, std::string_view detail,
                  const platform::SystemError* error = nullptr);

// Closes down the run after its last statement (endRun) and exits: status 0,
// or 1 when closing found a failure.
[[noreturn]] void closeDownAndExit();
