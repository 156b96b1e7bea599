// A test fixture for tests that run a piece of the program in a child
// process (child_process.h), each test in a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/platform.h"
#include "platform/processor.h"
#include "tests/support/child_process.h"

namespace testing_support {

class ChildTest : public ::testing::Test {
protected:
  TempDir dir; // the child's working directory, fresh for each test

  // Options that run the child in dir.
  ChildOptions options() const {
    ChildOptions o;
    o.workDir = dir.path();
    return o;
  }
  ChildResult run(const std::function<void()>& body) const { return runInChild(body, options()); }
  ChildResult run(const std::function<void()>& body, const ChildOptions& o) const {
    return runInChild(body, o);
  }

  // True when a floating-point fault can be seen here, by its trap or by its
  // flag. Only software floating point (armel) sees neither; a build with the
  // processor's arithmetic that sees none fails the calling test. A test of
  // the faults skips with kFaultsUnseen where they cannot be seen.
  static bool floatingPointFaultsSeen() {
    platform::setFloatingPointTraps(true);
    const bool seen = platform::floatingPointFaultsSeen();
    platform::setFloatingPointTraps(false);
#ifdef LORTEST_SOFTWARE_FLOATING_POINT
    EXPECT_FALSE(seen) << "software floating point that raises the flags";
#else
    EXPECT_TRUE(seen) << "the processor's arithmetic neither traps nor raises the flags";
#endif
    return seen;
  }
  static constexpr const char* kFaultsUnseen =
      "software floating point neither traps nor raises the exception flags: a fault goes "
      "unseen and the run goes on with the IEEE default result (docs/behaviour.md, floating-point "
      "faults)";
};

} // namespace testing_support
