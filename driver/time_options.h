// lortest-time's command line: no argument prints the table, or one option of
//
//   --json     the same timings as one JSON object (driver/time_json.h)
//   --version  "lortest-time VERSION", the version of the release, and exits
//   --help     the usage and the options, and exits
//
// Anything else (an unknown argument, or more than one) is a usage error: one
// line on standard error and exit status 2, for example
//
//   lortest-time: unknown argument "--jsn"; usage: lortest-time [--json | --version | --help]
//
// The argument is shown with each byte outside printable ASCII, and each
// quote and backslash, as \xHH, so that the line stays one line of ASCII on
// every system whatever the argument holds (on Windows the arguments come in
// the system's code page); a long one is cut after kShownArgumentBytes bytes,
// marked by "...". Every text ends in CR LF, as the table's lines do.
#pragma once

#include <cstddef>
#include <string_view>

#include "report/text_buffer.h"

// What the command line asks for.
enum class TimeRequest { table, json, version, help, usageError };

// The request and, for a usage error, the argument that caused it.
struct TimeArguments {
  TimeRequest request;
  const char* unknown; // the argument not understood; nullptr for a second option
};

// Reads arguments[1..count), as main receives them (arguments[0] is the
// program's name and is not read).
TimeArguments readTimeArguments(int count, const char* const* arguments);

// The version of the release, "1.0.0": the project's version in the build.
std::string_view timeVersion();

// The texts of --help and of --version ("lortest-time 1.0.0"), each line
// ended by CR LF.
std::string_view timeHelpText();
std::string_view timeVersionText();

inline constexpr std::size_t kShownArgumentBytes = 64;

// The one line of a usage error, ended by CR LF.
using UsageErrorLine = TextBuffer<128 + 4 * kShownArgumentBytes>;
UsageErrorLine timeUsageError(const TimeArguments& arguments);
