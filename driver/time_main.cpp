// lortest-time's entry: sets up the process as the program does, reads its
// one option (driver/time_options.h), then times the report's solve on every
// solver path and prints the table (driver/time_paths.h) or the JSON object
// (driver/time_json.h), or prints its help or version. Writes no file.
#include "driver/time_json.h"
#include "driver/time_options.h"
#include "driver/time_paths.h"
#include "platform/platform.h"
#include "report/units.h"

int main(int argc, char** argv) {
  platform::initialize(failOnFloatingPointFault);
  const TimeArguments arguments = readTimeArguments(argc, argv);
  switch (arguments.request) {
  case TimeRequest::table: runTiming(); break;
  case TimeRequest::json: runTimingJson(timeVersion()); break;
  case TimeRequest::version: writeTimingText(timeVersionText()); break;
  case TimeRequest::help: writeTimingText(timeHelpText()); break;
  case TimeRequest::usageError: {
    const UsageErrorLine line = timeUsageError(arguments);
    platform::writeStandardError(line.view().data(), line.size());
    platform::exitProcess(2);
  }
  }
  endRun();
}
