// lortest-time's entry: sets up the process as the program does, then times
// the report's solve on every solver path and prints the table
// (driver/time_paths.h). Takes no arguments and writes no file.
#include "driver/time_paths.h"
#include "platform/platform.h"
#include "report/units.h"

int main() {
  platform::initialize(failOnFloatingPointFault);
  runTiming();
  platform::exitProcess(0);
}
