// Numbered output units: where a finished record goes, how it ends, when its
// bytes reach the console or the disk, and how the run ends.
//
// Every record is followed by CR LF on its channel; its first character has no
// carriage-control meaning. Records are delivered in the order handed over.
//
// Channels:
//  - the console connection: standard output. Unbuffered when standard output
//    is a console or a pipe, a 128-byte buffer when it is a disk file. Used by
//    defaultUnit and by unit 6 while unit 6 is not connected. Never closed.
//  - file connections: a 16384-byte buffer each. The file is opened by the
//    first record written (read/write, created when missing, contents kept);
//    that record is written out at once and the file is cut behind it, so an
//    older, longer file keeps no tail. Later records wait in the buffer until
//    it fills or the unit is closed.
//
// Environment (read once at start): a variable named like a file name given
// to openUnit (letter case ignored) replaces that name; a variable named by
// the decimal unit number ("6") connects an unconnected unit to the file it
// names at the unit's first write.
//
// Every failure ends the run through failRun: one line "*ERR* XX-nn text" CR
// LF on standard output, the connections closed as at a normal end, and exit
// status 1. A normal end (endRun) exits with status 0. In a failure line every
// byte below 0x20 and the byte 0x7F of a name or reason is written as \xHH
// (lowercase hexadecimal), so the line stays one line; files are still opened
// by their real names and records are written unchanged.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

// The unit of a write that names no unit: the console.
inline constexpr std::int32_t defaultUnit = -3;
// The console unit and the highest unit number a caller may name.
inline constexpr std::int32_t kConsoleUnit = 6;
inline constexpr std::int32_t kHighestUnit = 999;
// The longest record, in characters, that any unit takes.
inline constexpr int kRecordLength = 256;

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
  divisionByZero,   // FP-01 trapped floating-point division by zero
  overflow,         // FP-02 trapped floating-point overflow
  invalidOperation, // FP-03 trapped invalid floating-point operation
};

// Hands a record of 0 to 256 characters to unit (0..999 or defaultUnit).
void writeRecord(std::int32_t unit, std::string_view text);

// Connects unit (0..999) to the file named fileName. Creates or changes
// nothing on disk: the first record written opens the file.
void openUnit(std::int32_t unit, std::string_view fileName);

// Writes out the unit's buffer, closes its file and frees the unit number.
// A unit that is not connected is left alone.
void closeUnit(std::int32_t unit);

// Closes every connection, the most recent first, and exits with status 0.
[[noreturn]] void endRun();

// Reports the failure on standard output, closes the connections as endRun
// does and exits with status 1. detail names what failed (a path, a unit);
// error, when given, adds the system's reason. Safe to call from the
// floating-point trap handler: it allocates nothing.
[[noreturn]] void failRun(FailureCause cause, std::string_view detail = {},
                          const platform::SystemError* error = nullptr);

// Maps a trapped floating-point fault to its failure; the handler that the
// driver gives to platform::initialize.
[[noreturn]] void failOnFloatingPointFault(platform::FloatingPointFault fault);
