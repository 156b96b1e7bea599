// A test fixture for tests that run a piece of the program in a child
// process (child_process.h), each test in a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>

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
};

} // namespace testing_support
