// lortest-time's entry: sets up the process as the program does, reads its
// options (lortest-time/options.h), then times the report's solve
// (lortest-time/measure.h) and writes the table (lortest-time/table.h) or
// the JSON (lortest-time/json.h) to standard output, and the JSON to the
// file of --out; or prints its help or version. A usage error times nothing.
#include "lortest-time/json.h"
#include "lortest-time/options.h"
#include "lortest-time/output.h"
#include "lortest-time/table.h"
#include "platform/platform.h"
#include "platform/system_info.h"
#include "report/units.h"

namespace {

platform::SystemInfo systemInfo; // the context of the JSON

void writeText(std::string_view text) {
  TextSink out(deliverToStandardOutput, nullptr, platform::textLineEnd());
  out.put(text);
  out.flush();
}

void runTiming(const TimeOptions& options) {
  OutputFile file{};
  if (options.outPath != nullptr) file = openOutputFile(options.outPath); // before any timing
  TextSink console(deliverToStandardOutput, nullptr, platform::textLineEnd());
  if (!options.json) {
    writeTableLine(console, timingTitle());
    writeTableLine(console, timingHeading());
  }
  const PathTimings timings = timeSolverPaths(budgetOf(options.minNanoseconds),
                                              platform::monotonicNanoseconds, options.paths);
  if (options.json || options.outPath != nullptr) platform::readSystemInfo(systemInfo);
  const RunContext context = runContext(systemInfo);
  if (options.json) {
    writeTimingJson(console, context, timings);
  } else {
    for (int t = 0; t < timings.count; ++t) {
      writeTableLine(console, timingRow(timings.path[t], timings.plain()));
    }
    writeTableLine(console, timingChosenPath());
  }
  if (options.outPath != nullptr) {
    TextSink toFile(deliverToFile, &file, platform::textLineEnd());
    writeTimingJson(toFile, context, timings);
    closeOutputFile(file);
  }
}

} // namespace

int main(int argc, char** argv) {
  platform::initialize(failOnFloatingPointFault);
  const TimeOptions options = readTimeOptions(argc, argv, pathsRunHere());
  switch (options.request) {
  case TimeRequest::timing: runTiming(options); break;
  case TimeRequest::version: writeText(timeVersionText()); break;
  case TimeRequest::help: writeText(timeHelpText()); break;
  case TimeRequest::usageError: {
    TextSink error(
        [](void*, std::string_view bytes) {
          platform::writeStandardError(bytes.data(), bytes.size());
        },
        nullptr, platform::textLineEnd());
    error.put(options.error.view());
    error.flush();
    platform::exitProcess(2);
  }
  }
  endRun();
}
