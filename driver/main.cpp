// The program's entry: sets up the process, answers --help, --version or a
// wrong argument (driver/arguments.h), else runs the test once and ends.
#include "driver/arguments.h"
#include "driver/run.h"
#include "platform/platform.h"
#include "report/units.h"

int main(int argc, char** argv) {
  platform::initialize(failOnFloatingPointFault);
  answerProgramArguments(argc, argv);
  runTest();
}
