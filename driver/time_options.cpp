/*
 * Turns lortest-time's command line into one request and supplies the fixed texts it prints.
 * readTimeArguments accepts at most one option; an unrecognized one is kept as a pointer into the
 * caller's argument array, so that array must outlive the result. timeUsageError then tells the
 * two usage errors apart by that pointer: null means too many arguments, otherwise the argument is
 * shown escaped and cut short.
 */
#include "driver/time_options.h"

#include <cstring>

namespace {

// The first line of --help and the end of a usage error.
#define LORTEST_TIME_USAGE "usage: lortest-time [--json | --version | --help]"

// The argument as printable ASCII: other bytes, '"' and '\' as \xHH.
void addShown(UsageErrorLine& line, const char* argument) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  const std::size_t length = std::strlen(argument);
  const std::size_t shown = length < kShownArgumentBytes ? length : kShownArgumentBytes;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(argument[i]);
    // Printable ASCII passes through, but the quote and the backslash are escaped too, so the
    // argument cannot close or blur the quotes around it; a byte 0x1b becomes \x1b from its two
    // nibbles.
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
      line.append(std::string_view(&argument[i], 1));
    } else {
      const char escaped[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
      line.append(std::string_view(escaped, sizeof(escaped)));
    }
  }
  // Marks an argument longer than kShownArgumentBytes as cut.
  if (shown < length) line.append("...");
}

} // namespace

TimeArguments readTimeArguments(int count, const char* const* arguments) {
  if (count <= 1) return {TimeRequest::table, nullptr};
  // Two or more options, whatever they are, make one error with no argument to show.
  if (count > 2) return {TimeRequest::usageError, nullptr};
  const std::string_view option = arguments[1];
  if (option == "--json") return {TimeRequest::json, nullptr};
  if (option == "--version") return {TimeRequest::version, nullptr};
  if (option == "--help") return {TimeRequest::help, nullptr};
  return {TimeRequest::usageError, arguments[1]};
}

std::string_view timeHelpText() {
  return LORTEST_TIME_USAGE
      "\r\n"
      "Times the solve of lortest's report on the plain solver and on every\r\n"
      "solver path this processor runs, and prints the median time of one solve.\r\n"
      "\r\n"
      "  (none)     a table: per path the median milliseconds, solves, sweeps\r\n"
      "             and the speed-up over the plain solver\r\n"
      "  --json     the same timings as one JSON object\r\n"
      "  --version  the version, then exits\r\n"
      "  --help     this text, then exits\r\n";
}

std::string_view timeVersion() { return LORTEST_VERSION; }

std::string_view timeVersionText() { return "lortest-time " LORTEST_VERSION "\r\n"; }

UsageErrorLine timeUsageError(const TimeArguments& arguments) {
  UsageErrorLine line;
  line.append("lortest-time: ");
  if (arguments.unknown == nullptr) {
    line.append("one option at most");
  } else {
    line.append("unknown argument \"");
    addShown(line, arguments.unknown);
    line.append("\"");
  }
  line.append("; ");
  line.append(LORTEST_TIME_USAGE);
  line.append("\r\n");
  return line;
}
