/*
 * Writes the path timings as one JSON object into a fixed-size text buffer, key by key, with no
 * escaping of the strings it is given. timingJson lays out the header fields and the paths array,
 * handing each path to addPath together with the first entry, the plain solver, which every
 * speed-up is measured against. runTimingJson times the paths, then writes the finished object
 * out.
 */
#include "driver/time_json.h"

#include <cstdint>

#include "numerics/line_relaxation.h"
#include "platform/platform.h"
#include "report/render_significant.h"

namespace {

constexpr std::uint64_t kNanosecondsPerMillisecond = 1000000u;

void addString(JsonText& json, std::string_view text) {
  json.append("\"");
  json.append(text);
  json.append("\"");
}

// "name": with the value still to come.
void addKey(JsonText& json, std::string_view name) {
  addString(json, name);
  json.append(": ");
}

void addMilliseconds(JsonText& json, std::int64_t nanoseconds, std::uint64_t nanosecondsPerUnit) {
  json.append(
      renderSignificant(static_cast<std::uint64_t>(nanoseconds), nanosecondsPerUnit).view());
}

void addPath(JsonText& json, const PathTiming& path, const PathTiming& plain) {
  json.append("{");
  addKey(json, "path");
  addString(json, path.name);
  json.append(", ");
  addKey(json, "median_ms");
  // The median is kept doubled, so it is divided by twice a millisecond: 10240000 doubled
  // nanoseconds over 2000000 render as 5.12.
  addMilliseconds(json, path.twiceMedianNanoseconds, 2 * kNanosecondsPerMillisecond);
  json.append(", ");
  addKey(json, "min_ms");
  addMilliseconds(json, path.fastestNanoseconds, kNanosecondsPerMillisecond);
  json.append(", ");
  addKey(json, "max_ms");
  addMilliseconds(json, path.slowestNanoseconds, kNanosecondsPerMillisecond);
  json.append(", ");
  addKey(json, "solves");
  json.appendInteger(path.solves);
  json.append(", ");
  addKey(json, "sweeps");
  json.appendInteger(path.sweeps);
  json.append(", ");
  addKey(json, "speed_up");
  // Both medians are doubled, so the factor of two cancels in the ratio; the plain entry itself
  // gets its own median over itself.
  const auto twiceMedian = static_cast<std::uint64_t>(path.twiceMedianNanoseconds);
  if (twiceMedian == 0) {
    json.append("null"); // a clock too coarse to see the solve
  } else {
    const auto plainTwiceMedian = static_cast<std::uint64_t>(plain.twiceMedianNanoseconds);
    json.append(renderSignificant(plainTwiceMedian, twiceMedian).view());
  }
  json.append("}");
}

} // namespace

JsonText timingJson(std::string_view version, std::string_view programPath,
                    const PathTimings& timings) {
  JsonText json;
  json.append("{\r\n  ");
  addKey(json, "program");
  addString(json, "lortest-time");
  json.append(",\r\n  ");
  addKey(json, "version");
  addString(json, version);
  json.append(",\r\n  ");
  addKey(json, "processor_paths");
  json.append("[");
  // Starts at 1 to leave out the plain solver in entry 0; a comma goes before every name but the
  // first.
  for (int p = 1; p < timings.count; ++p) {
    if (p > 1) json.append(", ");
    addString(json, timings.path[p].name);
  }
  json.append("],\r\n  ");
  addKey(json, "program_path");
  addString(json, programPath);
  json.append(",\r\n  ");
  addKey(json, "paths");
  json.append("[\r\n");
  for (int p = 0; p < timings.count; ++p) {
    json.append("    ");
    addPath(json, timings.path[p], timings.path[0]);
    // No comma after the last object, which JSON would reject.
    json.append(p + 1 < timings.count ? ",\r\n" : "\r\n");
  }
  json.append("  ]\r\n}\r\n");
  return json;
}

void runTimingJson(std::string_view version) {
  const PathTimings timings = timeSolverPaths(kTimingBudget, platform::monotonicNanoseconds);
  writeTimingText(timingJson(version, solverPathName(fastestSolverPath()), timings).view());
}
