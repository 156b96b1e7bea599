/*
 * Writes the run's context and each path's timing as one indented JSON object to a TextSink, then
 * flushes it. writeTimingJson puts the schema, then the context from putContext, then one
 * benchmark object per timing from putBenchmark. Members writes each key on its own line and puts
 * a comma before every member after the first. The callers write the opening brace and the closing
 * line. Strings go through putString and numbers through the TextBuffer digit writers.
 */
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
    // A length of 0 marks a byte that starts no valid UTF-8 character; it becomes U+FFFD and the
    // scan moves on by that one byte.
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
      // Any other character is copied as its original bytes, however many its encoding takes.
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
  // For value 21400000500 and 3 decimals, scale is 1000, so this writes 21400000, then '.', then
  // 500 padded to three digits; a remainder of 5 would be written as 005.
  std::int64_t scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  TextBuffer<32> digits;
  digits.appendInteger(value / scale);
  digits.append('.');
  digits.appendDigits(static_cast<std::uint64_t>(value % scale), decimals);
  out.put(digits.view());
}

// The members of one object, each on its own line at indent: the key,
// ": " and the value, a comma ending the member before it.
class Members {
public:
  Members(TextSink& out, std::string_view indent) : out_(out), indent_(indent) {}

  // Opens a member whose value the caller writes.
  void key(std::string_view name) {
    // The first member is preceded only by a line break and each later one by a comma and a line
    // break, so no comma ever follows the last member.
    out_.put(first_ ? "\n" : ",\n");
    first_ = false;
    out_.put(indent_);
    putString(out_, name);
    out_.put(": ");
  }
  void text(std::string_view name, std::string_view value) {
    key(name);
    putString(out_, value);
  }
  void integer(std::string_view name, std::int64_t value) {
    key(name);
    putInteger(out_, value);
  }
  // value / 10^decimals; value >= 0.
  void decimal(std::string_view name, std::int64_t value, int decimals) {
    key(name);
    putDecimal(out_, value, decimals);
  }

private:
  TextSink& out_;
  std::string_view indent_;
  bool first_ = true;
};

// putContext calls this only when cacheCount is above zero; each cache goes on its own line,
// indented six spaces.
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

// "YYYY-MM-DDThh:mm:ssZ", each field with its leading zeros.
void putDate(TextSink& out, const platform::UtcTime& t) {
  const struct {
    std::int32_t value;
    int digits;
    char after;
  } fields[] = {{t.year, 4, '-'},  {t.month, 2, '-'},   {t.day, 2, 'T'},
                {t.hours, 2, ':'}, {t.minutes, 2, ':'}, {t.seconds, 2, 'Z'}};
  TextBuffer<32> date;
  date.append('"');
  for (const auto& field : fields) {
    // appendDigits pads each field to its width, so a month of 3 is written as 03.
    date.appendDigits(static_cast<std::uint64_t>(field.value), field.digits);
    date.append(field.after);
  }
  date.append('"');
  out.put(date.view());
}

void putContext(TextSink& out, const RunContext& context) {
  const platform::SystemInfo& system = *context.system;
  Members members(out, "    ");
  out.put("{");
  members.text("program", "lortest-time");
  members.text("version", context.version);
  members.key("date");
  putDate(out, system.now);
  members.text("host_name", system.hostName);
  members.text("executable", system.executable);
  // The processor, core count, caches and load average are left out when unknown: an empty
  // processor name, zero cores, no caches, or loadKnown false.
  if (system.processor[0] != '\0') members.text("processor", system.processor);
  if (system.cores > 0) members.integer("num_cpus", system.cores);
  if (system.cacheCount > 0) {
    members.key("caches");
    putCaches(out, system);
  }
  if (system.loadKnown) {
    members.key("load_avg");
    for (int i = 0; i < 3; ++i) {
      out.put(i == 0 ? "[" : ", ");
      // Load averages are kept in hundredths, so 52 is written as 0.52.
      putDecimal(out, system.loadHundredths[i], 2);
    }
    out.put("]");
  }
  members.text("compiler", context.compiler);
  members.text("compiler_flags", context.compilerFlags);
  members.text("build_type", context.buildType);
  members.key("processor_paths");
  out.put("[");
  for (int p = 0; p < context.processorPathCount; ++p) {
    if (p > 0) out.put(", ");
    putString(out, context.processorPaths[p]);
  }
  out.put("]");
  members.text("program_path", context.programPath);
  out.put("\n  }");
}

void putBenchmark(TextSink& out, const PathTiming& path, const PathTiming* plain) {
  Members members(out, "      ");
  out.put("{");
  members.text("name", path.name);
  members.text("run_type", "iteration");
  members.integer("iterations", path.solves);
  members.integer("sweeps", path.sweeps);
  members.text("time_unit", "ns");
  // Twice the median times 500 is the median in thousandths, with no rounding: a twice-median of
  // 42800001 gives 21400000500, written as 21400000.500.
  members.decimal("median", path.twiceMedianNanoseconds * 500, 3); // in thousandths
  members.decimal("mean", path.meanThousandths, 3);
  members.integer("min", path.fastestNanoseconds);
  members.integer("max", path.slowestNanoseconds);
  members.decimal("stddev", path.deviationThousandths, 3);
  members.key("speed_up");
  const auto twiceMedian = static_cast<std::uint64_t>(path.twiceMedianNanoseconds);
  if (twiceMedian == 0 || plain == nullptr) {
    out.put("null"); // no plain solver, or a clock too coarse to see the solve
  } else {
    const auto plainTwiceMedian = static_cast<std::uint64_t>(plain->twiceMedianNanoseconds);
    out.put(renderSignificant(plainTwiceMedian, twiceMedian).view());
  }
  members.key("samples");
  out.put("[");
  for (int s = 0; s < path.solves; ++s) {
    if (s > 0) out.put(", ");
    putInteger(out, path.samples[s]);
  }
  out.put("]\n    }");
}

} // namespace

// The processor paths follow the order supportedSolverPaths gives them, and programPath names
// fastestSolverPath.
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
  // With no timings the array closes at once as []; otherwise its closing bracket goes on its own
  // line.
  out.put(timings.count == 0 ? "]\n}\n" : "\n  ]\n}\n");
  out.flush();
}
