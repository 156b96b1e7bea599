/*
 * Tests readTimeOptions, which parses lortest-time's command line against a fixed set of paths
 * that the processor can run. The result is a TimeOptions holding a request, a json flag, an
 * output path, the chosen paths, a minimum time in nanoseconds, and an error text. An accepted
 * command line leaves the error empty. A rejected one gives usageError and an error of exactly one
 * escaped ASCII line followed by kUsage. The help and version texts are checked for their fixed
 * openings and endings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lortest-time/build_info.h"
#include "lortest-time/options.h"

namespace {

// The text starts with "; " so that it follows the error's line directly; help text begins with
// the same usage minus those two characters.
const std::string kUsage = "; usage: lortest-time [--json] [--out FILE] [--paths NAME,...]"
                           " [--min-time SECONDS] | --version | --help\n";

// A processor that runs scalar and avx2 but not avx512.
const PathSet kRunHere = kPlainPath | pathBit(SolverPath::scalar) | pathBit(SolverPath::avx2);

// Puts the program's name in front as argv[0], since the parser reads the arguments after it.
TimeOptions read(const std::vector<const char*>& arguments) {
  std::vector<const char*> argv = {"lortest-time"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return readTimeOptions(static_cast<int>(argv.size()), argv.data(), kRunHere);
}

// Formats the arguments for failure messages, each followed by a space: {"--out", "x"} gives
// "(--out x )".
std::string shown(const std::vector<const char*>& arguments) {
  std::string text = "(";
  for (const char* a : arguments) text += std::string(a) + " ";
  return text + ")";
}

TEST(TimeOptions, WhatIsTimedAndWhere) {
  struct Case {
    std::vector<const char*> arguments; // after the program's name
    TimeRequest request;
    bool json;
    const char* outPath;
    PathSet paths;
    std::int64_t minNanoseconds;
  };
  // Without --min-time, the minimum time is the default budget's.
  const std::int64_t second = kTimingBudget.minNanoseconds;
  const PathSet scalar = pathBit(SolverPath::scalar);
  // "--out --json" takes "--json" as the file's name, so json stays false. --paths replaces the
  // whole default set. Seconds become nanoseconds: "0.25" gives 250000000, and ".000000001" gives
  // 1. 3600 is the largest accepted, even written with leading zeros and nine zero decimals.
  const std::vector<Case> cases = {
      {{}, TimeRequest::timing, false, nullptr, kRunHere, second},
      {{"--json"}, TimeRequest::timing, true, nullptr, kRunHere, second},
      {{"--version"}, TimeRequest::version, false, nullptr, kRunHere, second},
      {{"--help"}, TimeRequest::help, false, nullptr, kRunHere, second},
      {{"--out", "t.json"}, TimeRequest::timing, false, "t.json", kRunHere, second},
      {{"--out=t.json", "--json"}, TimeRequest::timing, true, "t.json", kRunHere, second},
      {{"--out", "--json"}, TimeRequest::timing, false, "--json", kRunHere, second},
      {{"--paths", "scalar"}, TimeRequest::timing, false, nullptr, scalar, second},
      {{"--paths=avx2,plain"},
       TimeRequest::timing,
       false,
       nullptr,
       kPlainPath | pathBit(SolverPath::avx2),
       second},
      {{"--min-time", "0.25"}, TimeRequest::timing, false, nullptr, kRunHere, 250000000},
      {{"--min-time=3"}, TimeRequest::timing, false, nullptr, kRunHere, 3000000000},
      {{"--min-time", ".000000001"}, TimeRequest::timing, false, nullptr, kRunHere, 1},
      {{"--min-time", "3600"}, TimeRequest::timing, false, nullptr, kRunHere, 3600000000000},
      {{"--min-time", "0003600.000000000"},
       TimeRequest::timing,
       false,
       nullptr,
       kRunHere,
       3600000000000},
      {{"--json", "--paths", "scalar", "--min-time", "1.5", "--out", "x"},
       TimeRequest::timing,
       true,
       "x",
       scalar,
       1500000000},
  };
  for (const Case& c : cases) {
    const TimeOptions o = read(c.arguments);
    EXPECT_EQ(o.request, c.request) << shown(c.arguments) << o.error.view();
    EXPECT_EQ(o.json, c.json) << shown(c.arguments);
    // With no --out the path must be null; otherwise the two are compared by content.
    if (c.outPath == nullptr) {
      EXPECT_EQ(o.outPath, nullptr) << shown(c.arguments);
    } else {
      EXPECT_STREQ(o.outPath, c.outPath) << shown(c.arguments);
    }
    EXPECT_EQ(o.paths, c.paths) << shown(c.arguments);
    EXPECT_EQ(o.minNanoseconds, c.minNanoseconds) << shown(c.arguments);
    EXPECT_TRUE(o.error.empty()) << shown(c.arguments);
  }
}

// Each wrong command line is one line that names what is wrong in
// printable ASCII, whatever its bytes, and the usage.
TEST(TimeOptions, UsageErrorIsOneLineOfAscii) {
  // Seventy bytes exceed what is shown: the expected line keeps 64 of them and then "...".
  const std::string tooLong(70, 'a');
  struct Case {
    std::vector<const char*> arguments;
    std::string line;
  };
  // Every byte outside printable ASCII, and also the quote and the backslash, becomes \xHH in
  // lowercase: "\r" gives \x0d, and 0x7f gives \x7f. A number past the uint64 range, such as
  // 18446744073709551617, is reported as too large rather than wrapping.
  const std::vector<Case> cases = {
      {{"--jsn"}, "lortest-time: unknown argument \"--jsn\""},
      {{"-h"}, "lortest-time: unknown argument \"-h\""},
      {{"--JSON"}, "lortest-time: unknown argument \"--JSON\""},   // letter case counts
      {{"--json="}, "lortest-time: unknown argument \"--json=\""}, // the whole argument counts
      {{""}, "lortest-time: unknown argument \"\""},
      {{"a\r\nb\t\"c\\d\x7f"},
       "lortest-time: unknown argument \"a\\x0d\\x0ab\\x09\\x22c\\x5cd\\x7f\""},
      {{"\xc3\xa9t\xc3\xa9"}, // UTF-8 or not, byte by byte
       "lortest-time: unknown argument \"\\xc3\\xa9t\\xc3\\xa9\""},
      {{tooLong.c_str()}, "lortest-time: unknown argument \"" + std::string(64, 'a') + "...\""},
      {{"--json", "--json"}, "lortest-time: \"--json\" given twice"},
      {{"--help", "x"}, "lortest-time: \"--help\" stands alone"},
      {{"--json", "--version"}, "lortest-time: \"--version\" stands alone"},
      {{"--out"}, "lortest-time: \"--out\" needs a value"},
      {{"--out="}, "lortest-time: --out names no file"},
      {{"--paths", "avx512"}, "lortest-time: --paths: \"avx512\" does not run on this processor"},
      {{"--paths", "plain,,scalar"}, "lortest-time: --paths has an empty name"},
      {{"--paths", "pl\xffin"}, "lortest-time: --paths: unknown path \"pl\\xffin\""},
      {{"--paths", "scalar,avx2,scalar"}, "lortest-time: --paths names \"scalar\" twice"},
      {{"--min-time", "+1"}, "lortest-time: --min-time \"+1\" is not a number of seconds"},
      {{"--min-time", "1 "}, "lortest-time: --min-time \"1 \" is not a number of seconds"},
      {{"--min-time", "-0.5"}, "lortest-time: --min-time \"-0.5\" is below zero"},
      {{"--min-time", "0.0"}, "lortest-time: --min-time \"0.0\" is not more than 0"},
      {{"--min-time", "3600.000000001"},
       "lortest-time: --min-time \"3600.000000001\" is more than 3600 seconds"},
      {{"--min-time", "18446744073709551617"},
       "lortest-time: --min-time \"18446744073709551617\" is more than 3600 seconds"},
      // The first error is the one shown.
      {{"--jsn", "--paths", "x"}, "lortest-time: unknown argument \"--jsn\""},
  };
  for (const Case& c : cases) {
    const TimeOptions o = read(c.arguments);
    EXPECT_EQ(o.request, TimeRequest::usageError) << shown(c.arguments);
    // The error must be exactly the one line followed by kUsage, with nothing else between them.
    EXPECT_EQ(o.error.view(), c.line + kUsage) << shown(c.arguments);
  }

  // The longest line: every shown byte escaped, and the mark of a cut.
  const std::string worst(kShownArgumentBytes + 1, '\n');
  // Each of the kShownArgumentBytes + 1 newlines escapes to four characters. This is the longest
  // error that can be shown, and it must still fit with room to spare, untruncated.
  const TimeOptions o = read({"--paths", worst.c_str()});
  EXPECT_TRUE(o.error.view().ends_with(kUsage)) << o.error.view();
  EXPECT_FALSE(o.error.truncated());
  EXPECT_LT(o.error.size(), o.error.capacity());
}

TEST(TimeOptions, HelpAndVersion) {
  const std::string version(timeVersionText());
  EXPECT_TRUE(version.starts_with("lortest-time (lortest) " + std::string(buildVersion()) +
                                  "\nCopyright (c) 2026 the lortest developers\n"))
      << version;
  EXPECT_NE(version.find("MIT"), std::string::npos) << version;
  const std::string help(timeHelpText());
  EXPECT_TRUE(help.starts_with(kUsage.substr(2))) << help;
  // The trailing space matches each option as the help lists it, followed by its description, and
  // not as a prefix of some longer word.
  for (const char* option : {"--json ", "--out FILE ", "--paths NAME,... ", "--min-time SECONDS ",
                             "--version ", "--help "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(help.ends_with("Report a problem at: <" + std::string(bugReportAddress()) + ">\n"))
      << help;
  for (const std::string& text : {version, help}) {
    // Lines end in "\n" alone, so a sink can set its own line end without doubling a carriage
    // return.
    EXPECT_EQ(text.find('\r'), std::string::npos); // the sink ends the lines
  }
}

} // namespace
