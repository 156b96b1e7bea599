// The program's entry: sets up the process, then runs the test once and ends.
#include "lortest/run.h"
#include "platform/platform.h"
#include "report/units.h"

int main() {
  platform::initialize(failOnFloatingPointFault);
  runTest();
}
