// lortest-time as a user starts it: the real program in a temporary
// directory. Its table's shape is checked by program.lortest-time.table; here, a
// table that cannot be written ends the run with status 1, at its first line,
// instead of timing every path for nothing and reporting success.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::Output;
using testing_support::TempDir;

TEST(TimeProgram, FailedWriteOfTheTableEndsWithStatusOne) {
  const struct {
    const char* what;
    Output output;
  } cases[] = {
      {"standard output is /dev/full", Output::devFull},
      {"standard output is a pipe whose reader has gone", Output::closedPipe},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ChildOptions options;
    options.workDir = dir.path();
    options.output = c.output;
    options.passThrough = {"ASAN_OPTIONS", "UBSAN_OPTIONS"};
    const ChildResult r = testing_support::runProgram({LORTEST_TIME_PROGRAM_PATH}, options);
    ASSERT_TRUE(r.exited) << c.what << ": ended by signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1) << c.what;
  }
}

} // namespace
