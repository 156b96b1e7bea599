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
//    first record written (read/write, created when missing) and an older
//    file is emptied at that open, before anything is written to it; that
//    record is written out at once and the file is cut behind it. Later
//    records wait in the buffer until it fills or the unit is closed.
//  - a file that, once opened, is the file of a descriptor the program was
//    started with and may write (platform::inheritedWriterOf: standard
//    output, standard error or any other, as "/dev/fd/3" with "3>>log"; not
//    one open for reading only, as "<TEST.REZ"; on Windows the standard
//    handles alone) is neither emptied nor cut: its records go through that
//    descriptor (standard output's through the console buffer, in order with
//    the banner), at its position and in its append mode. Once a unit other
//    than 6 has written records into such a file, records of unit 6 (the
//    console copy) bound for the same file are left out, so that the report
//    reaches it once. Where it is not certain that the two are one file, the
//    unit's file is its own: a report written twice can be seen, a lost one
//    cannot.
//
// Every buffered write holds whole records: a buffer is written out before
// a record that does not fit in what is left of it, and a record longer than
// the buffer is written on its own.
//
// Environment (read once at start): a variable named like a file name given
// to openUnit (letter case ignored) replaces that name; a variable named by
// the decimal unit number ("6") connects an unconnected unit to the file it
// names at the unit's first write.
//
// Every failure ends the run through failRun: one failure line on standard
// output (report/failure.h), after every record handed over before it, the
// connections closed as at a normal end, and exit status 1. A normal end
// (endRun) exits with status 0. Files are opened by their real names and
// records are written unchanged, whatever bytes they hold.
//
// Closing down is best-effort, and this is the one place that says so. A run
// closes its connections once, after its last statement (endRun) or after
// its first failure (failRun). A failure found while closing down is
// reported on its own line and closing goes on with the next connection:
// nothing is retried, bytes whose writing failed are dropped, and the exit
// status is 1. Only a normal end at which nothing failed exits with 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/failure.h"

// The unit of a write that names no unit: the console.
inline constexpr std::int32_t defaultUnit = -3;
// The console unit and the highest unit number a caller may name.
inline constexpr std::int32_t kConsoleUnit = 6;
inline constexpr std::int32_t kHighestUnit = 999;
// The longest record, in characters, that any unit takes.
inline constexpr int kRecordLength = 256;

// The longest path, NUL included, that a unit keeps for its file; a failure
// line holds it whole.
inline constexpr std::size_t kPathCapacity = 4096;
static_assert(kPathCapacity <= kLongestFailureDetail);

// Hands a record of 0 to 256 characters to unit (0..999 or defaultUnit).
// First ends the run on a floating-point fault whose flag is raised, where
// the processor cannot trap (platform::checkFloatingPointFlags), as endRun
// does: no record and no normal end follow a fault.
void writeRecord(std::int32_t unit, std::string_view text);

// Connects unit (0..999) to the file named fileName. Creates or changes
// nothing on disk: the first record written opens the file.
void openUnit(std::int32_t unit, std::string_view fileName);

// Writes out the unit's buffer, closes its file and frees the unit number.
// A unit that is not connected is left alone. Only a number below 0 is
// refused (UN-01), as every unit call refuses it, defaultUnit included, since
// the console connection is never closed; a number above 999 can never have
// been connected, so closing it is closing an unconnected unit.
void closeUnit(std::int32_t unit);

// Closes every connection, the most recent first, and exits with status 0, or
// with 1 when closing found a failure.
[[noreturn]] void endRun();

// Ends the run on a failure: writes out what the console buffer holds, writes
// the failure line of cause (detail names what failed, a path or a unit;
// error, when given, adds the system's reason), closes the connections as
// endRun does and exits with status 1. A failure from outside the units while
// the run is already closing down (a fault) is reported and ends the process
// at once. Safe to call from the floating-point trap handler: it allocates
// nothing.
[[noreturn]] void failRun(FailureCause cause, std::string_view detail = {},
                          const platform::SystemError* error = nullptr);

// Ends the run for a floating-point fault, trapped or found by its flag:
// FP-01 division by zero, FP-02 overflow, FP-03 invalid operation, as failRun
// does. The handler that the program gives to platform::initialize.
[[noreturn]] void failOnFloatingPointFault(platform::FloatingPointFault fault);
