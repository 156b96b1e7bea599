// The program's entry: answers --help, --version or a wrong argument
// (lortest/arguments.h) before anything else, so that these open no file
// (setting up the process reads the time zone); else sets up the process,
// runs the test once and ends.
#include "lortest/arguments.h"
#include "lortest/run.h"
#include "platform/platform.h"
#include "report/units.h"

int main(int argc, char** argv) {
  answerProgramArguments(argc, argv);
  platform::initialize(failOnFloatingPointFault);
  runTest();
}
