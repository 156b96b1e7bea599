// lortest-time's JSON writer (lortest-time/json.h) on fixed timings and a
// fixed context: the object to the character, then what the rules do with
// texts and values that a machine may give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lortest-time/json.h"

namespace {

// Collects what a sink hands on.
void collect(void* context, std::string_view bytes) {
  static_cast<std::string*>(context)->append(bytes);
}

std::string jsonOf(const RunContext& context, const PathTimings& timings,
                   std::string_view lineEnd = "\n") {
  std::string text;
  {
    TextSink out(collect, &text, lineEnd);
    writeTimingJson(out, context, timings);
  }
  return text;
}

void setText(char* field, std::size_t capacity, const char* text) {
  ASSERT_LT(std::strlen(text), capacity);
  std::memcpy(field, text, std::strlen(text) + 1);
}

platform::SystemInfo fixedSystem() {
  platform::SystemInfo system{};
  system.now = {2026, 3, 7, 9, 5, 0};
  setText(system.hostName, sizeof system.hostName, "build-01");
  setText(system.executable, sizeof system.executable, "/usr/bin/lortest-time");
  setText(system.processor, sizeof system.processor, "Some CPU @ 2.00GHz");
  system.cores = 8;
  system.caches[0] = {"Data", 1, 32768, 2};
  system.caches[1] = {"Unified", 3, 8388608, 8};
  system.cacheCount = 2;
  system.loadKnown = true;
  system.loadHundredths[0] = 52;
  system.loadHundredths[1] = 5;
  system.loadHundredths[2] = 1200;
  return system;
}

RunContext fixedContext(const platform::SystemInfo& system) {
  RunContext context{};
  context.system = &system;
  context.version = "1.2.3";
  context.compiler = "GNU 12.2.0";
  context.compilerFlags = "-O2 -DNDEBUG -ffp-contract=off";
  context.buildType = "Release";
  context.processorPaths[0] = "scalar";
  context.processorPaths[1] = "avx2";
  context.processorPathCount = 2;
  context.programPath = "avx2";
  return context;
}

// Samples whose statistics show each rule: an odd count's median, an even
// count's median with its half, a mean and a deviation with fractions, and
// a clock too coarse to see a solve.
const std::int64_t kPlainSamples[] = {21000000, 20950000, 25049999};
const std::int64_t kScalarSamples[] = {5000000, 5000001, 5000003, 6333333};
const std::int64_t kAvx2Samples[] = {0, 0, 0};

PathTimings fixedTimings() {
  PathTimings timings{};
  timings.count = 3;
  timings.path[0] = {"plain",  3,        67000000 - 1, 42000000,   2262,
                     20950000, 25049999, 22333333000,  2351767574, kPlainSamples};
  timings.path[1] = {"scalar", 4,       21333337,   10000004,  2262,
                     5000000,  6333333, 5333334250, 666665957, kScalarSamples};
  timings.path[2] = {"avx2", 3, 0, 0, 2262, 0, 0, 0, 0, kAvx2Samples};
  return timings;
}

TEST(TimeJson, ObjectOfTimings) {
  const platform::SystemInfo system = fixedSystem();
  EXPECT_EQ(jsonOf(fixedContext(system), fixedTimings()),
            R"({
  "schema": 1,
  "context": {
    "program": "lortest-time",
    "version": "1.2.3",
    "date": "2026-03-07T09:05:00Z",
    "host_name": "build-01",
    "executable": "/usr/bin/lortest-time",
    "processor": "Some CPU @ 2.00GHz",
    "num_cpus": 8,
    "caches": [
      {"type": "Data", "level": 1, "size": 32768, "num_sharing": 2},
      {"type": "Unified", "level": 3, "size": 8388608, "num_sharing": 8}
    ],
    "load_avg": [0.52, 0.05, 12.00],
    "compiler": "GNU 12.2.0",
    "compiler_flags": "-O2 -DNDEBUG -ffp-contract=off",
    "build_type": "Release",
    "processor_paths": ["scalar", "avx2"],
    "program_path": "avx2"
  },
  "benchmarks": [
    {
      "name": "plain",
      "run_type": "iteration",
      "iterations": 3,
      "sweeps": 2262,
      "time_unit": "ns",
      "median": 21000000.000,
      "mean": 22333333.000,
      "min": 20950000,
      "max": 25049999,
      "stddev": 2351767.574,
      "speed_up": 1.00,
      "samples": [21000000, 20950000, 25049999]
    },
    {
      "name": "scalar",
      "run_type": "iteration",
      "iterations": 4,
      "sweeps": 2262,
      "time_unit": "ns",
      "median": 5000002.000,
      "mean": 5333334.250,
      "min": 5000000,
      "max": 6333333,
      "stddev": 666665.957,
      "speed_up": 4.20,
      "samples": [5000000, 5000001, 5000003, 6333333]
    },
    {
      "name": "avx2",
      "run_type": "iteration",
      "iterations": 3,
      "sweeps": 2262,
      "time_unit": "ns",
      "median": 0.000,
      "mean": 0.000,
      "min": 0,
      "max": 0,
      "stddev": 0.000,
      "speed_up": null,
      "samples": [0, 0, 0]
    }
  ]
}
)");
}

// What the system did not say is left out; nothing timed is an empty array;
// without the plain solver no speed-up; an odd twice-median is a half.
TEST(TimeJson, UnknownsLeftOut) {
  platform::SystemInfo system = fixedSystem();
  system.processor[0] = '\0';
  system.cores = 0;
  system.cacheCount = 0;
  system.loadKnown = false;
  PathTimings timings = fixedTimings();
  timings.path[0] = timings.path[1];
  timings.path[0].twiceMedianNanoseconds = 10000005;
  timings.count = 1;
  const std::string json = jsonOf(fixedContext(system), timings);
  for (const char* key : {"\"processor\"", "\"num_cpus\"", "\"caches\"", "\"load_avg\""}) {
    EXPECT_EQ(json.find(key), std::string::npos) << key;
  }
  EXPECT_NE(json.find("    \"executable\": \"/usr/bin/lortest-time\",\n"
                      "    \"compiler\": "),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"median\": 5000002.500,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"speed_up\": null,"), std::string::npos) << json;

  timings.count = 0;
  EXPECT_TRUE(jsonOf(fixedContext(system), timings).ends_with("\"benchmarks\": []\n}\n"));
}

// Texts from the system as JSON strings: quotes, backslashes and controls
// escaped, characters beyond ASCII as they are, a byte that is no UTF-8
// character as U+FFFD.
TEST(TimeJson, TextsEscaped) {
  struct Case {
    const char* text;
    const char* string;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"C:\\Program Files\\\"x\"", "\"C:\\\\Program Files\\\\\\\"x\\\"\""},
      {"a\tb\nc\x01\x1f", "\"a\\u0009b\\u000ac\\u0001\\u001f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
      {"bad\xff\xc3(", "\"bad\\ufffd\\ufffd(\""},
      {"\x7f", "\"\x7f\""},
  };
  for (const Case& c : cases) {
    platform::SystemInfo system = fixedSystem();
    setText(system.hostName, sizeof system.hostName, c.text);
    const std::string json = jsonOf(fixedContext(system), PathTimings{});
    EXPECT_NE(json.find(std::string("\"host_name\": ") + c.string + ",\n"), std::string::npos)
        << json;
  }
}

// The sink's line end replaces every "\n", and a long object passes through
// the sink's buffer whole.
TEST(TimeJson, LineEndsAndLongObjects) {
  const platform::SystemInfo system = fixedSystem();
  static std::int64_t many[kMaxTimedSolves];
  for (int i = 0; i < kMaxTimedSolves; ++i) many[i] = 1000000000 + i;
  PathTimings timings = fixedTimings();
  timings.path[1].solves = kMaxTimedSolves;
  timings.path[1].samples = many;
  const std::string lf = jsonOf(fixedContext(system), timings);
  const std::string crlf = jsonOf(fixedContext(system), timings, "\r\n");
  std::string expected;
  for (const char c : lf) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(crlf, expected);
  EXPECT_NE(lf.find("[1000000000, 1000000001, "), std::string::npos);
  EXPECT_NE(lf.find(", 1000009998, 1000009999]\n"), std::string::npos);
  EXPECT_GT(lf.size(), std::size_t{10} * kMaxTimedSolves);
}

} // namespace
