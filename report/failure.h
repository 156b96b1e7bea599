// The causes of a failed run, each with its code and text, and the failure
// line that reports one. When the line is written and how the run ends
// afterwards belongs to the output units (report/units.h: failRun).
//
// A failure line is one line on standard output, written directly and not
// through a unit:
//
//   *ERR* XX-nn text[: detail][: system's reason] CR LF
//
// In the detail and the reason, every byte that is not part of a valid UTF-8
// character is written as \xHH (two lowercase hexadecimal digits), and so is
// every byte of a control character (U+0000..U+001F, U+007F..U+009F), of the
// line and paragraph separators (U+2028, U+2029) and of the bidirectional
// controls (U+202A..U+202E, U+2066..U+2069): the line stays one line, forges
// no other and sends no control sequence to a terminal. Unless the system
// names a reader that takes UTF-8 (platform::readerTakesUtf8), every byte
// from 0x80 up is written so too, because a reader that takes one byte per
// character sees C1 controls inside valid characters ("ě" is C4 9B, and 9B
// is its CSI). Every other character, the backslash included, is written as
// it is.
#pragma once

#include <cstddef>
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

// The longest detail, in bytes, that a failure line holds whole beside any
// system's reason, however many of the bytes of either are escaped: a path of
// 4096 bytes and the words around it.
inline constexpr std::size_t kLongestFailureDetail = 4096 + 512;

// Writes the failure line of cause to standard output. detail, when not
// empty, names what failed (a path, a unit); error, when not null, adds the
// system's reason. What does not fit is dropped, a whole character at a time,
// never the CR LF. A failure of this write itself goes unreported. Allocates
// nothing and is safe in the floating-point trap handler.
void writeFailureLine(FailureCause cause, std::string_view detail,
                      const platform::SystemError* error);
