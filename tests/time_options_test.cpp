#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/time_json.h"
#include "driver/time_options.h"

namespace {

TEST(TimeOptions, OneOptionAtMost) {
  struct Case {
    std::vector<const char*> arguments; // after the program's name
    TimeRequest request;
    const char* unknown;
  };
  const std::vector<Case> cases = {
      {{}, TimeRequest::table, nullptr},
      {{"--json"}, TimeRequest::json, nullptr},
      {{"--version"}, TimeRequest::version, nullptr},
      {{"--help"}, TimeRequest::help, nullptr},
      {{"--jsn"}, TimeRequest::usageError, "--jsn"},
      {{"-h"}, TimeRequest::usageError, "-h"},
      {{"--JSON"}, TimeRequest::usageError, "--JSON"},   // letter case counts
      {{"--json="}, TimeRequest::usageError, "--json="}, // the whole argument counts
      {{""}, TimeRequest::usageError, ""},
      {{"--json", "--json"}, TimeRequest::usageError, nullptr},
      {{"--help", "x"}, TimeRequest::usageError, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"lortest-time"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const TimeArguments read = readTimeArguments(static_cast<int>(argv.size()), argv.data());
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(read.request, c.request) << shown << ", " << c.arguments.size() << " arguments";
    if (c.unknown == nullptr) {
      EXPECT_EQ(read.unknown, nullptr) << shown;
    } else {
      EXPECT_STREQ(read.unknown, c.unknown) << shown;
    }
  }
}

// The line names the argument in printable ASCII, whatever its bytes.
TEST(TimeOptions, UsageErrorIsOneLineOfAscii) {
  const std::string usage = "; usage: lortest-time [--json | --version | --help]\r\n";
  const std::string tooLong(70, 'a');
  struct Case {
    TimeArguments arguments;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{TimeRequest::usageError, "--jsn"}, "lortest-time: unknown argument \"--jsn\"" + usage},
      {{TimeRequest::usageError, ""}, "lortest-time: unknown argument \"\"" + usage},
      {{TimeRequest::usageError, "a\r\nb\t\"c\\d\x7f"},
       "lortest-time: unknown argument \"a\\x0d\\x0ab\\x09\\x22c\\x5cd\\x7f\"" + usage},
      {{TimeRequest::usageError, "\xc3\xa9t\xc3\xa9"}, // UTF-8 or not, byte by byte
       "lortest-time: unknown argument \"\\xc3\\xa9t\\xc3\\xa9\"" + usage},
      {{TimeRequest::usageError, tooLong.c_str()},
       "lortest-time: unknown argument \"" + std::string(64, 'a') + "...\"" + usage},
      {{TimeRequest::usageError, nullptr}, "lortest-time: one option at most" + usage},
  };
  for (const Case& c : cases) EXPECT_EQ(timeUsageError(c.arguments).view(), c.line);

  // The longest line: every shown byte escaped, and the mark of a cut.
  const std::string worst(kShownArgumentBytes + 1, '\n');
  const UsageErrorLine line = timeUsageError({TimeRequest::usageError, worst.c_str()});
  EXPECT_TRUE(line.view().ends_with(usage)) << line.view();
  EXPECT_LT(line.view().size(), line.capacity());
}

TEST(TimeOptions, HelpAndVersion) {
  EXPECT_EQ(timeVersionText(), "lortest-time " + std::string(timeVersion()) + "\r\n");
  const std::string help(timeHelpText());
  EXPECT_TRUE(help.starts_with("usage: lortest-time [--json | --version | --help]\r\n")) << help;
  for (const char* option : {"--json ", "--version ", "--help "}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

// The object to the character, from timings whose numbers show each rule:
// the median from twice its nanoseconds, three significant digits, a whole
// count, and null for a speed-up that a coarse clock leaves unknown.
TEST(TimeJson, ObjectOfTimings) {
  PathTimings timings{};
  timings.count = 3;
  timings.path[0] = {"plain", 47, 1000000000, 42800000, 2262, 20950000, 25049999};
  timings.path[1] = {"scalar", 196, 1000000000, 10240000, 2262, 5000000, 6333333};
  timings.path[2] = {"avx2", 5, 0, 0, 2262, 0, 0};
  EXPECT_EQ(timingJson("1.2.3", "avx2", timings).view(),
            "{\r\n"
            "  \"program\": \"lortest-time\",\r\n"
            "  \"version\": \"1.2.3\",\r\n"
            "  \"processor_paths\": [\"scalar\", \"avx2\"],\r\n"
            "  \"program_path\": \"avx2\",\r\n"
            "  \"paths\": [\r\n"
            "    {\"path\": \"plain\", \"median_ms\": 21.4, \"min_ms\": 21.0, \"max_ms\": 25.0,"
            " \"solves\": 47, \"sweeps\": 2262, \"speed_up\": 1.00},\r\n"
            "    {\"path\": \"scalar\", \"median_ms\": 5.12, \"min_ms\": 5.00, \"max_ms\": 6.33,"
            " \"solves\": 196, \"sweeps\": 2262, \"speed_up\": 4.18},\r\n"
            "    {\"path\": \"avx2\", \"median_ms\": 0, \"min_ms\": 0, \"max_ms\": 0,"
            " \"solves\": 5, \"sweeps\": 2262, \"speed_up\": null}\r\n"
            "  ]\r\n"
            "}\r\n");

  // A processor with no path but the plain solver's: an empty list.
  timings.count = 1;
  EXPECT_NE(timingJson("1.2.3", "avx2", timings).view().find("\"processor_paths\": [],"),
            std::string::npos);
}

} // namespace
