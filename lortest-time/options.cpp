/*
 * Turns lortest-time's command line into a TimeOptions: the request, the JSON switch, the --out
 * file, the set of paths and the minimum solving time. readTimeOptions walks the arguments once.
 * It splits "--name=value" or takes the next argument as the value, and hands --paths and
 * --min-time to readPaths and readMinTime. Every problem goes through refuse, which keeps only the
 * first usage error's line while reading goes on. Paths and time left at 0 fall back to runHere
 * and kTimingBudget. The --help and --version texts are built once into static buffers.
 */
#include "lortest-time/options.h"

#include <cstring>

#include "lortest-time/build_info.h"

namespace {

// The first line of --help and the end of a usage error.
#define LORTEST_TIME_USAGE                                                                         \
  "usage: lortest-time [--json] [--out FILE] [--paths NAME,...] [--min-time SECONDS]"              \
  " | --version | --help"

// The argument as printable ASCII: other bytes, '"' and '\' as \xHH.
void addShown(UsageErrorLine& line, std::string_view argument) {
  // At most kShownArgumentBytes (64) bytes are shown, so a 100-byte argument shows its first 64
  // and then "...". Each byte takes at most four characters ("\xHH"), which is what the 4 *
  // kShownArgumentBytes in UsageErrorLine's size is for.
  const std::size_t shown =
      argument.size() < kShownArgumentBytes ? argument.size() : kShownArgumentBytes;
  line.append('"');
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(argument[i]);
    // Only bytes 0x20 to 0x7e pass as they are; the quote and the backslash are escaped too, so
    // the closing quote of the shown argument cannot come from the argument itself.
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      line.append(argument[i]);
    } else {
      line.appendHexEscaped(byte);
    }
  }
  if (shown < argument.size()) line.append("...");
  line.append('"');
}

// Makes options a usage error whose line reads "lortest-time: " what shown
// (when given) then more, and the usage.
void refuse(TimeOptions& options, std::string_view what, const std::string_view* shown = nullptr,
            std::string_view more = {}) {
  // Later calls leave the line untouched, so callers may refuse freely and keep parsing without
  // worrying about which message survives.
  if (options.request == TimeRequest::usageError) return; // the first error counts
  options.request = TimeRequest::usageError;
  UsageErrorLine& line = options.error;
  line.append("lortest-time: ");
  line.append(what);
  if (shown != nullptr) addShown(line, *shown);
  line.append(more);
  // The usage macro joins the literal at compile time; the line ends in a bare "\n", as every text
  // here does.
  line.append("; " LORTEST_TIME_USAGE "\n");
}

// --paths: names separated by commas, each a path this processor runs, once.
PathSet readPaths(TimeOptions& options, std::string_view list, PathSet runHere) {
  // Catches "--paths=" and an empty next argument. The 0 returned leaves paths to fall back to
  // runHere.
  if (list.empty()) {
    refuse(options, "--paths names no path");
    return 0;
  }
  PathSet set = 0;
  while (true) {
    // With no comma, find gives npos and substr takes the rest, so "scalar,avx2" yields "scalar",
    // then "avx2", and then returns.
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    const PathSet bit = pathNamed(name);
    // Emptiness is tested before the lookup's result, so "scalar,,avx2" and a trailing comma
    // report the empty name rather than an unknown one.
    if (name.empty()) {
      refuse(options, "--paths has an empty name");
    } else if (bit == 0) {
      refuse(options, "--paths: unknown path ", &name);
    } else if ((runHere & bit) == 0) {
      refuse(options, "--paths: ", &name, " does not run on this processor");
    } else if ((set & bit) != 0) {
      refuse(options, "--paths names ", &name, " twice");
    }
    // The bit is added even after a refusal; only the first message is kept, and an unknown name
    // adds nothing since its bit is 0.
    set |= bit;
    if (comma == std::string_view::npos) return set;
    list.remove_prefix(comma + 1);
  }
}

// --min-time: digits, at most one '.', at most nine decimals, as nanoseconds.
std::int64_t readMinTime(TimeOptions& options, std::string_view text) {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  int decimals = -1; // none seen yet; then the count after '.'
  int digits = 0;
  bool wellFormed = !text.empty();
  bool tooLarge = false;
  for (const char c : text) {
    // A second '.' fails decimals < 0 and is no digit, so "1.2.3" falls to the else branch and is
    // not well formed.
    if (c == '.' && decimals < 0) {
      decimals = 0;
    } else if (c >= '0' && c <= '9' && decimals < 0) {
      ++digits;
      seconds = seconds * 10 + (c - '0');
      // Seconds are held at 3601, so a long run of digits never overflows and tooLarge remembers
      // the excess.
      if (seconds > kMaxMinTimeSeconds) {
        tooLarge = true;
        seconds = kMaxMinTimeSeconds + 1;
      }
    } else if (c >= '0' && c <= '9' && decimals < 9) {
      ++digits;
      nanoseconds = nanoseconds * 10 + (c - '0');
      ++decimals;
    } else {
      wellFormed = false;
    }
  }
  // Empty text starts out not well formed; digits == 0 catches a lone ".". A leading '-' is no
  // digit, so "-1" gets here and is worded as below zero.
  if (!wellFormed || digits == 0) {
    if (!text.empty() && text[0] == '-') {
      refuse(options, "--min-time ", &text, " is below zero");
    } else {
      refuse(options, "--min-time ", &text, " is not a number of seconds");
    }
    return 0;
  }
  // Pads the fraction to nine places: ".5" has decimals 1, so 5 is multiplied eight times to
  // 500000000. With no '.', decimals is -1 and only 0 is multiplied.
  for (int d = decimals < 0 ? 0 : decimals; d < 9; ++d) nanoseconds *= 10;
  // Seconds are at most 3601 here, so seconds * 1000000000 fits easily in int64.
  const std::int64_t total = seconds * 1000000000 + nanoseconds;
  // Exactly "3600" passes, while "3600.000000001" gives 3600000000001 and is refused.
  if (tooLarge || total > kMaxMinTimeSeconds * 1000000000) {
    refuse(options, "--min-time ", &text, " is more than 3600 seconds");
  } else if (total == 0) {
    refuse(options, "--min-time ", &text, " is not more than 0");
  }
  return total;
}

} // namespace

TimeOptions readTimeOptions(int count, const char* const* arguments, PathSet runHere) {
  TimeOptions options;
  bool seenOut = false;
  bool seenPaths = false;
  bool seenMinTime = false;
  for (int i = 1; i < count; ++i) {
    const std::string_view argument = arguments[i];
    // Only arguments starting with "--" are split at their first '=', so "--out=a=b" names the
    // file "a=b". "-json" is compared whole and is unknown.
    const std::size_t equals = argument.find('=');
    const std::string_view option =
        argument.starts_with("--") ? argument.substr(0, equals) : argument;
    const bool takesValue = option == "--out" || option == "--paths" || option == "--min-time";
    // "--help=x" is an unknown argument, and "--help --json" is refused as not standing alone,
    // because count is then 3.
    if (option == "--version" || option == "--help") {
      if (equals != std::string_view::npos) {
        refuse(options, "unknown argument ", &argument);
      } else if (count != 2) {
        refuse(options, "", &option, " stands alone");
      } else {
        options.request = option == "--version" ? TimeRequest::version : TimeRequest::help;
      }
      continue;
    }
    // "--json=1" does not match here; since takesValue is false, it is refused as an unknown
    // argument.
    if (option == "--json" && equals == std::string_view::npos) {
      if (options.json) refuse(options, "", &option, " given twice");
      options.json = true;
      continue;
    }
    if (!takesValue) {
      refuse(options, "unknown argument ", &argument);
      continue;
    }
    // Binds the flag of this option by reference, so the next two lines test and set the same one.
    bool& seen = option == "--out" ? seenOut : option == "--paths" ? seenPaths : seenMinTime;
    if (seen) refuse(options, "", &option, " given twice");
    seen = true;
    const char* value = nullptr;
    if (equals != std::string_view::npos) {
      // Points into the caller's argument string, so outPath stays valid only as long as those
      // arguments do. "--out=" gives an empty value.
      value = arguments[i] + equals + 1;
    } else if (i + 1 < count) {
      // The next argument is taken whatever it is, so "--out --json" names a file "--json".
      value = arguments[++i];
    } else {
      refuse(options, "", &option, " needs a value");
      continue;
    }
    if (option == "--out") {
      if (*value == '\0') refuse(options, "--out names no file");
      options.outPath = value;
    } else if (option == "--paths") {
      options.paths = readPaths(options, value, runHere);
    } else {
      options.minNanoseconds = readMinTime(options, value);
    }
  }
  // A value of 0 means none was read, so every path this processor runs is timed.
  if (options.paths == 0) options.paths = runHere;
  // That default is kTimingBudget's 1000000000 nanoseconds, one second.
  if (options.minNanoseconds == 0) options.minNanoseconds = kTimingBudget.minNanoseconds;
  return options;
}

std::string_view timeHelpText() {
  static TextBuffer<2048> text;
  // A non-empty buffer means an earlier call has already built the text, so the same view is
  // returned.
  if (!text.empty()) return text.view();
  text.append(LORTEST_TIME_USAGE
              "\n"
              "Times the solve of lortest's report on the plain solver and on every\n"
              "solver path this processor runs, and prints the median time of one solve.\n"
              "\n"
              "  (none)              a table: per path the median milliseconds, solves,\n"
              "                      sweeps and the speed-up over the plain solver\n"
              "  --json              the timings as JSON instead of the table: the\n"
              "                      machine, every solve's time and their statistics\n"
              "  --out FILE          the JSON written to FILE as well\n"
              "  --paths NAME,...    only these paths (plain, scalar, avx2, avx512)\n"
              "  --min-time SECONDS  solving time per path (default 1, at least three\n"
              "                      solves)\n"
              "  --version           the version, then exits\n"
              "  --help              this text, then exits\n"
              "\n"
              "Report a problem at: <");
  text.append(bugReportAddress());
  text.append(">\n");
  return text.view();
}

std::string_view timeVersionText() {
  static TextBuffer<512> text;
  // Same build-once pattern as timeHelpText, in a smaller buffer.
  if (!text.empty()) return text.view();
  text.append("lortest-time (lortest) ");
  text.append(buildVersion());
  text.append("\n"
              "Copyright (c) 2026 the lortest developers\n"
              "License MIT: <https://opensource.org/licenses/MIT>\n"
              "This is free software: you are free to change and redistribute it.\n"
              "There is NO WARRANTY, to the extent permitted by law.\n");
  return text.view();
}
