// lortest-time's command line:
//
//   lortest-time [--json] [--out FILE] [--paths NAME,...] [--min-time SECONDS]
//   lortest-time --version | --help
//
//   (none)            the table on standard output (lortest-time/table.h)
//   --json            the timings as JSON on standard output instead of the
//                     table (lortest-time/json.h)
//   --out FILE        the JSON written to FILE as well; the table (or, with
//                     --json, the JSON) still goes to standard output
//   --paths NAME,...  times only the paths named ("plain", "scalar", "avx2",
//                     "avx512"), each one this processor runs, each once;
//                     the table keeps its own order
//   --min-time SECONDS  solving time to reach per path, instead of about a
//                     second: a decimal number of seconds ("0.25", "3",
//                     ".5"), at most nine decimals, more than 0 and at most
//                     3600; at least three solves are timed whatever it is
//   --version         the version in the GNU form, and exits
//   --help            the usage and the options, and exits
//
// A value may follow its option as the next argument or after "="
// ("--out=t.json"). Each option at most once; --version and --help stand
// alone. Anything else is a usage error, found before anything is timed: one
// line on standard error and exit status 2, for example
//
//   lortest-time: unknown argument "--jsn"; usage: lortest-time [--json] ...
//
// An argument is shown with each byte outside printable ASCII, and each
// quote and backslash, as \xHH, so that the line stays one line of ASCII on
// every system whatever the argument holds (on Windows the arguments come in
// the system's code page); a long one is cut after kShownArgumentBytes bytes,
// marked by "...". Texts end each line in "\n" (lortest-time/output.h turns
// it into the system's line end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lortest-time/measure.h"
#include "report/text_buffer.h"

// What the command line asks for.
enum class TimeRequest { timing, version, help, usageError };

inline constexpr std::size_t kShownArgumentBytes = 64;

// The one line of a usage error, ended by "\n".
using UsageErrorLine = TextBuffer<256 + 4 * kShownArgumentBytes>;

// The longest --min-time, in seconds.
inline constexpr std::int64_t kMaxMinTimeSeconds = 3600;

struct TimeOptions {
  TimeRequest request = TimeRequest::timing;
  bool json = false;               // --json
  const char* outPath = nullptr;   // --out, or nullptr
  PathSet paths = 0;               // --paths, or every path run here
  std::int64_t minNanoseconds = 0; // --min-time, or kTimingBudget's
  UsageErrorLine error;            // for a usage error, its line
};

// Reads arguments[1..count), as main receives them (arguments[0] is the
// program's name and is not read). runHere is the set of paths this
// processor runs (pathsRunHere()), against which --paths is checked.
TimeOptions readTimeOptions(int count, const char* const* arguments, PathSet runHere);

// The texts of --help and of --version.
std::string_view timeHelpText();
std::string_view timeVersionText();
