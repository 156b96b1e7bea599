#include "driver/time_json.h"

#include <cstdint>

#include "numerics/line_relaxation.h"
#include "platform/platform.h"
#include "report/render_free.h"
#include "report/render_significant.h"

namespace {

constexpr std::uint64_t kNanosecondsPerMillisecond = 1000000u;

void add(JsonText& json, std::string_view text) {
  for (const char c : text) {
    if (json.length < static_cast<int>(json.chars.size())) json.chars[json.length++] = c;
  }
}

void addString(JsonText& json, std::string_view text) {
  add(json, "\"");
  add(json, text);
  add(json, "\"");
}

// "name": with the value still to come.
void addKey(JsonText& json, std::string_view name) {
  addString(json, name);
  add(json, ": ");
}

void addCount(JsonText& json, std::int64_t count) {
  const FieldText field = renderFreeInteger(static_cast<std::int32_t>(count));
  std::string_view text = field.view();
  text.remove_prefix(text.find_first_not_of(' '));
  add(json, text);
}

void addMilliseconds(JsonText& json, std::int64_t nanoseconds, std::uint64_t nanosecondsPerUnit) {
  add(json, renderSignificant(static_cast<std::uint64_t>(nanoseconds), nanosecondsPerUnit).view());
}

void addPath(JsonText& json, const PathTiming& path, const PathTiming& plain) {
  add(json, "{");
  addKey(json, "path");
  addString(json, path.name);
  add(json, ", ");
  addKey(json, "median_ms");
  addMilliseconds(json, path.twiceMedianNanoseconds, 2 * kNanosecondsPerMillisecond);
  add(json, ", ");
  addKey(json, "min_ms");
  addMilliseconds(json, path.fastestNanoseconds, kNanosecondsPerMillisecond);
  add(json, ", ");
  addKey(json, "max_ms");
  addMilliseconds(json, path.slowestNanoseconds, kNanosecondsPerMillisecond);
  add(json, ", ");
  addKey(json, "solves");
  addCount(json, path.solves);
  add(json, ", ");
  addKey(json, "sweeps");
  addCount(json, path.sweeps);
  add(json, ", ");
  addKey(json, "speed_up");
  const auto twiceMedian = static_cast<std::uint64_t>(path.twiceMedianNanoseconds);
  if (twiceMedian == 0) {
    add(json, "null"); // a clock too coarse to see the solve
  } else {
    const auto plainTwiceMedian = static_cast<std::uint64_t>(plain.twiceMedianNanoseconds);
    add(json, renderSignificant(plainTwiceMedian, twiceMedian).view());
  }
  add(json, "}");
}

} // namespace

JsonText timingJson(std::string_view version, std::string_view programPath,
                    const PathTimings& timings) {
  JsonText json;
  add(json, "{\r\n  ");
  addKey(json, "program");
  addString(json, "lortest-time");
  add(json, ",\r\n  ");
  addKey(json, "version");
  addString(json, version);
  add(json, ",\r\n  ");
  addKey(json, "processor_paths");
  add(json, "[");
  for (int p = 1; p < timings.count; ++p) {
    if (p > 1) add(json, ", ");
    addString(json, timings.path[p].name);
  }
  add(json, "],\r\n  ");
  addKey(json, "program_path");
  addString(json, programPath);
  add(json, ",\r\n  ");
  addKey(json, "paths");
  add(json, "[\r\n");
  for (int p = 0; p < timings.count; ++p) {
    add(json, "    ");
    addPath(json, timings.path[p], timings.path[0]);
    add(json, p + 1 < timings.count ? ",\r\n" : "\r\n");
  }
  add(json, "  ]\r\n}\r\n");
  return json;
}

void runTimingJson(std::string_view version) {
  const PathTimings timings = timeSolverPaths(kTimingBudget, platform::monotonicNanoseconds);
  writeTimingOutput(timingJson(version, solverPathName(fastestSolverPath()), timings).view());
}
