#include "lortest-time/json.h"

#include <cstdint>

#include "lortest-time/build_info.h"
#include "platform/utf8.h"
#include "report/render_significant.h"

namespace {

// A JSON string: '"' and '\' escaped, controls as \u00XX, and each byte
// that is no UTF-8 character as U+FFFD, so the text is valid UTF-8.
void putString(TextSink& out, std::string_view text) {
  out.put("\"");
  for (std::size_t i = 0; i < text.size();) {
    const platform::utf8::Character c = platform::utf8::decode(text, i);
    if (c.length == 0) {
      out.put("\\ufffd");
      ++i;
      continue;
    }
    if (c.codePoint == '"' || c.codePoint == '\\') {
      const char escaped[] = {'\\', static_cast<char>(c.codePoint)};
      out.put(std::string_view(escaped, 2));
    } else if (c.codePoint < 0x20) {
      constexpr char kHexDigits[] = "0123456789abcdef";
      const char escaped[] = {
          '\\', 'u', '0', '0', kHexDigits[c.codePoint >> 4], kHexDigits[c.codePoint & 0xf]};
      out.put(std::string_view(escaped, sizeof escaped));
    } else {
      out.put(text.substr(i, c.length));
    }
    i += c.length;
  }
  out.put("\"");
}

void putInteger(TextSink& out, std::int64_t value) {
  TextBuffer<24> digits;
  digits.appendInteger(value);
  out.put(digits.view());
}

// value / 10^decimals with exactly that many decimals; value >= 0.
void putDecimal(TextSink& out, std::int64_t value, int decimals) {
  std::int64_t scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  TextBuffer<32> digits;
  digits.appendInteger(value / scale);
  digits.append('.');
  digits.appendDigits(static_cast<std::uint64_t>(value % scale), decimals);
  out.put(digits.view());
}

// Opens a member: the indentation, the key and ": ". first says whether a
// comma ends the member before it.
void putKey(TextSink& out, bool& first, std::string_view indent, std::string_view key) {
  out.put(first ? "\n" : ",\n");
  first = false;
  out.put(indent);
  putString(out, key);
  out.put(": ");
}

void putCaches(TextSink& out, const platform::SystemInfo& system) {
  out.put("[");
  for (int c = 0; c < system.cacheCount; ++c) {
    const platform::CacheInfo& cache = system.caches[c];
    out.put(c == 0 ? "\n      {\"type\": " : ",\n      {\"type\": ");
    putString(out, cache.type);
    out.put(", \"level\": ");
    putInteger(out, cache.level);
    out.put(", \"size\": ");
    putInteger(out, cache.size);
    out.put(", \"num_sharing\": ");
    putInteger(out, cache.sharing);
    out.put("}");
  }
  out.put("\n    ]");
}

void putDate(TextSink& out, const platform::UtcTime& t) {
  TextBuffer<32> date;
  date.append('"');
  date.appendDigits(static_cast<std::uint64_t>(t.year), 4);
  date.append('-');
  date.appendDigits(static_cast<std::uint64_t>(t.month), 2);
  date.append('-');
  date.appendDigits(static_cast<std::uint64_t>(t.day), 2);
  date.append('T');
  date.appendDigits(static_cast<std::uint64_t>(t.hours), 2);
  date.append(':');
  date.appendDigits(static_cast<std::uint64_t>(t.minutes), 2);
  date.append(':');
  date.appendDigits(static_cast<std::uint64_t>(t.seconds), 2);
  date.append("Z\"");
  out.put(date.view());
}

void putContext(TextSink& out, const RunContext& context) {
  const platform::SystemInfo& system = *context.system;
  constexpr std::string_view kIndent = "    ";
  bool first = true;
  out.put("{");
  putKey(out, first, kIndent, "program");
  putString(out, "lortest-time");
  putKey(out, first, kIndent, "version");
  putString(out, context.version);
  putKey(out, first, kIndent, "date");
  putDate(out, system.now);
  putKey(out, first, kIndent, "host_name");
  putString(out, system.hostName);
  putKey(out, first, kIndent, "executable");
  putString(out, system.executable);
  if (system.processor[0] != '\0') {
    putKey(out, first, kIndent, "processor");
    putString(out, system.processor);
  }
  if (system.cores > 0) {
    putKey(out, first, kIndent, "num_cpus");
    putInteger(out, system.cores);
  }
  if (system.cacheCount > 0) {
    putKey(out, first, kIndent, "caches");
    putCaches(out, system);
  }
  if (system.loadKnown) {
    putKey(out, first, kIndent, "load_avg");
    for (int i = 0; i < 3; ++i) {
      out.put(i == 0 ? "[" : ", ");
      putDecimal(out, system.loadHundredths[i], 2);
    }
    out.put("]");
  }
  putKey(out, first, kIndent, "compiler");
  putString(out, context.compiler);
  putKey(out, first, kIndent, "compiler_flags");
  putString(out, context.compilerFlags);
  putKey(out, first, kIndent, "build_type");
  putString(out, context.buildType);
  putKey(out, first, kIndent, "processor_paths");
  out.put("[");
  for (int p = 0; p < context.processorPathCount; ++p) {
    if (p > 0) out.put(", ");
    putString(out, context.processorPaths[p]);
  }
  out.put("]");
  putKey(out, first, kIndent, "program_path");
  putString(out, context.programPath);
  out.put("\n  }");
}

void putBenchmark(TextSink& out, const PathTiming& path, const PathTiming* plain) {
  constexpr std::string_view kIndent = "      ";
  bool first = true;
  out.put("{");
  putKey(out, first, kIndent, "name");
  putString(out, path.name);
  putKey(out, first, kIndent, "run_type");
  putString(out, "iteration");
  putKey(out, first, kIndent, "iterations");
  putInteger(out, path.solves);
  putKey(out, first, kIndent, "sweeps");
  putInteger(out, path.sweeps);
  putKey(out, first, kIndent, "time_unit");
  putString(out, "ns");
  putKey(out, first, kIndent, "median");
  putDecimal(out, path.twiceMedianNanoseconds * 500, 3);
  putKey(out, first, kIndent, "mean");
  putDecimal(out, path.meanThousandths, 3);
  putKey(out, first, kIndent, "min");
  putInteger(out, path.fastestNanoseconds);
  putKey(out, first, kIndent, "max");
  putInteger(out, path.slowestNanoseconds);
  putKey(out, first, kIndent, "stddev");
  putDecimal(out, path.deviationThousandths, 3);
  putKey(out, first, kIndent, "speed_up");
  const auto twiceMedian = static_cast<std::uint64_t>(path.twiceMedianNanoseconds);
  if (twiceMedian == 0 || plain == nullptr) {
    out.put("null"); // no plain solver, or a clock too coarse to see the solve
  } else {
    const auto plainTwiceMedian = static_cast<std::uint64_t>(plain->twiceMedianNanoseconds);
    out.put(renderSignificant(plainTwiceMedian, twiceMedian).view());
  }
  putKey(out, first, kIndent, "samples");
  out.put("[");
  for (int s = 0; s < path.solves; ++s) {
    if (s > 0) out.put(", ");
    putInteger(out, path.samples[s]);
  }
  out.put("]\n    }");
}

} // namespace

RunContext runContext(const platform::SystemInfo& system) {
  RunContext context{};
  context.system = &system;
  context.version = buildVersion();
  context.compiler = buildCompiler();
  context.compilerFlags = buildCompilerFlags();
  context.buildType = buildType();
  const SolverPaths paths = supportedSolverPaths();
  for (int p = 0; p < paths.count; ++p) context.processorPaths[p] = solverPathName(paths.path[p]);
  context.processorPathCount = paths.count;
  context.programPath = solverPathName(fastestSolverPath());
  return context;
}

void writeTimingJson(TextSink& out, const RunContext& context, const PathTimings& timings) {
  out.put("{\n  \"schema\": ");
  putInteger(out, kJsonSchema);
  out.put(",\n  \"context\": ");
  putContext(out, context);
  out.put(",\n  \"benchmarks\": [");
  for (int t = 0; t < timings.count; ++t) {
    out.put(t == 0 ? "\n    " : ",\n    ");
    putBenchmark(out, timings.path[t], timings.plain());
  }
  out.put(timings.count == 0 ? "]\n}\n" : "\n  ]\n}\n");
  out.flush();
}
