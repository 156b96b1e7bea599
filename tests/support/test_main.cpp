// The entry of every test program: the tests compute in the arithmetic of the
// run, so the floating-point environment is set as the program sets it at its
// start (round to nearest, double precision; on 32-bit x86 that is what makes
// the x87 round to 53-bit significands), with the traps off. A test that
// wants them turns them on.
#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::setFloatingPointTraps(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
