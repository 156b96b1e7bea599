// The POSIX backend of the platform layer: file status, writes to pipes that
// are full, closed or in non-blocking mode, the floating-point traps and the
// SIGFPE handler. Each case that ends a process runs in a child process, set
// up as the program is (tests/support/child_process.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <ios>
#include <string>

#include "platform/platform.h"
#include "platform/processor.h"
#include "report/units.h"
#include "tests/support/child_process.h"
#include "tests/support/child_test.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::Output;
using testing_support::runInChild;
using testing_support::TempDir;
using testing_support::writeFile;

class PosixBackend : public testing_support::ChildTest {};

// A file is read-only when nobody has its write bit, not only its owner; root
// could write every one of them, so only the mode decides.
TEST_F(PosixBackend, ReadOnlyMeansNoWriteBitForAnyone) {
  const struct {
    mode_t mode;
    bool readOnly;
  } cases[] = {
      {0444, true},  {0000, true},  {0555, true},  {0644, false},
      {0464, false}, {0446, false}, {0200, false},
  };
  const std::string path = dir.file("file");
  for (const auto& c : cases) {
    writeFile(path, "x");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const platform::FileStatus status = platform::fileStatus(path.c_str());
    EXPECT_TRUE(status.exists) << std::oct << c.mode;
    EXPECT_EQ(status.readOnly, c.readOnly) << std::oct << c.mode;
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  const platform::FileStatus missing = platform::fileStatus(dir.file("missing").c_str());
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.readOnly);
}

// The environment is the copy read at start: a name matches whole and
// without regard to letter case, a variable set later is not seen, and an
// empty name matches nothing, not even an entry with an empty name.
TEST_F(PosixBackend, EnvironmentIsTheCopyReadAtStart) {
  ChildOptions o = options();
  o.env = {{"Lortest_Check_Name", "value"}, {"", "stolen"}};
  const ChildResult r = run(
      [] {
        setenv("LORTEST_SET_LATE", "late", 1);
        const char* named = platform::environmentValue("LORTEST_CHECK_NAME");
        const bool found = named != nullptr && std::string(named) == "value";
        const bool wholeNamesOnly = platform::environmentValue("LORTEST_CHECK") == nullptr &&
                                    platform::environmentValue("LORTEST_CHECK_NAMES") == nullptr;
        const bool readAtStart = platform::environmentValue("LORTEST_SET_LATE") == nullptr;
        const bool emptyMatchesNothing = platform::environmentValue("") == nullptr;
        platform::exitProcess((found ? 0 : 1) | (wholeNamesOnly ? 0 : 2) | (readAtStart ? 0 : 4) |
                              (emptyMatchesNothing ? 0 : 8));
      },
      o);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0) << "1: not found, 2: a part of a name matched, 4: read late, "
                                "8: the empty name matched";
}

// Standard output that takes no bytes: a pipe whose reader has gone (a
// failure, not a death by SIGPIPE) and a full disk.
TEST_F(PosixBackend, StandardOutputThatTakesNoBytesEndsWithFailureStatus) {
  for (const Output output : {Output::closedPipe, Output::devFull}) {
    ChildOptions o = options();
    o.output = output;
    const ChildResult r = run(
        [] {
          writeRecord(defaultUnit, "lost");
          endRun();
        },
        o);
    EXPECT_TRUE(r.exited) << "killed by signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 1);
  }
}

// One write four times longer than a pipe holds, to a pipe in non-blocking
// mode that is full at the start: the system takes it in pieces, each piece
// begins where the one before it ended, and every byte arrives once, in order.
TEST_F(PosixBackend, LongWriteToANonBlockingPipeContinuesWhereEachPieceEnded) {
  std::string bytes(std::size_t{256} * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>('a' + (i / 7 + i / 4099) % 26); // no piece repeats another
  }
  ChildOptions o = options();
  o.output = Output::fullPipe;
  o.nonBlocking = true;
  const ChildResult r = run(
      [&bytes] {
        const platform::WriteResult w = platform::writeStandardOutput(bytes.data(), bytes.size());
        _exit(w.failed || w.written != bytes.size() ? 3 : 0);
      },
      o);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
  ASSERT_EQ(r.output.size(), bytes.size());
  const auto first = std::mismatch(bytes.begin(), bytes.end(), r.output.begin()).first;
  EXPECT_TRUE(first == bytes.end()) << "first wrong byte at " << (first - bytes.begin());
}

// The wait on a full non-blocking pipe is not given up: a handled signal
// (a no-op SIGUSR1 handler) interrupts it and it is made again; the system
// refuses it (poll fails when RLIMIT_NOFILE is 0) and the write is tried
// again after a moment. Every byte arrives and the run ends normally.
void ignoreSignal(int) {}

TEST_F(PosixBackend, WaitOnAFullPipeSurvivesASignalAndARefusedWait) {
  const struct {
    const char* what;
    int signal;         // sent once the child waits
    long openFileLimit; // RLIMIT_NOFILE
  } cases[] = {{"a handled signal", SIGUSR1, -1}, {"no descriptors allowed", 0, 0}};
  for (const auto& c : cases) {
    ChildOptions o = options();
    o.output = Output::fullPipe;
    o.nonBlocking = true;
    o.signalWhenWaiting = c.signal;
    o.openFileLimit = c.openFileLimit;
    o.readDelayMs = 100; // the signal is handled before there is room in the pipe
    const ChildResult r = run(
        [] {
          struct sigaction action {};
          action.sa_handler = ignoreSignal;
          sigemptyset(&action.sa_mask);
          sigaction(SIGUSR1, &action, nullptr);
          writeRecord(defaultUnit, "banner");
          writeRecord(kConsoleUnit, "report");
          endRun();
        },
        o);
    EXPECT_TRUE(r.exited) << c.what << ": signal " << r.signal;
    EXPECT_EQ(r.exitStatus, 0) << c.what;
    EXPECT_EQ(r.output, "banner\r\nreport\r\n") << c.what;
  }
}

// What the processor says of its traps holds: where it reports them delivered
// a fault ends the run at once; where not, the run goes on to the next check,
// which ends it. A processor that drops the traps but reads as trapping would
// let the run end normally here, were the trap not tried at start (qemu's
// x87 is such a one). x86-64 always delivers them.
TEST_F(PosixBackend, FloatingPointTrapsAreDeliveredWhereTheyReadBackAsEnabled) {
  if (!floatingPointFaultsSeen()) GTEST_SKIP() << kFaultsUnseen;
  for (const bool forceFlags : {false, true}) {
    const ChildResult r = run([&] {
      if (forceFlags) platform::useFloatingPointFlags();
      const bool delivered = platform::floatingPointTrapsDelivered();
      writeRecord(defaultUnit, delivered ? "traps" : "flags");
      volatile double zero = 0.0;
      volatile double result = 1.0 / zero;
      (void)result;
      const char between[] = "between\r\n";
      platform::writeStandardOutput(between, sizeof between - 1);
      platform::checkFloatingPointFlags();
      platform::exitProcess(0);
    });
    const std::string failure = "*ERR* FP-01 floating-point division by zero\r\n";
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    if (r.output.rfind("traps", 0) == 0) {
      EXPECT_FALSE(forceFlags);
      EXPECT_EQ(r.output, "traps\r\n" + failure);
    } else {
      EXPECT_EQ(r.output, "flags\r\nbetween\r\n" + failure);
    }
#ifdef LORTEST_X86_64
    EXPECT_EQ(r.output.rfind(forceFlags ? "flags" : "traps", 0), 0U) << r.output;
#endif
  }
}

// A parent may start the program with SIGFPE blocked, and the mask survives
// exec: a trapped fault still ends the run with its failure line.
TEST_F(PosixBackend, FloatingPointFaultEndsTheRunWhenTheParentBlockedSigfpe) {
  if (!floatingPointFaultsSeen()) GTEST_SKIP() << kFaultsUnseen;
  ChildOptions o = options();
  o.blockedSignals = {SIGFPE};
  const ChildResult r = run(
      [] {
        writeRecord(defaultUnit, "before");
        volatile double zero = 0.0;
        volatile double result = 1.0 / zero;
        (void)result;
        writeRecord(defaultUnit, "after");
        endRun();
      },
      o);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, "before\r\n*ERR* FP-01 floating-point division by zero\r\n");
}

// A SIGFPE that no arithmetic raised (kill, sigqueue, raise) is no fault of
// the computation: the process ends by the signal, with no failure line.
TEST_F(PosixBackend, SigfpeSentFromOutsideEndsTheProcessByTheSignal) {
  const std::function<void()> senders[] = {
      [] { kill(getpid(), SIGFPE); },
      [] { sigqueue(getpid(), SIGFPE, sigval{}); },
      [] { raise(SIGFPE); },
  };
  for (const auto& send : senders) {
    const ChildResult r = run([&] {
      writeRecord(defaultUnit, "before");
      send();
      writeRecord(defaultUnit, "not reached");
      endRun();
    });
    EXPECT_FALSE(r.exited) << "exit status " << r.exitStatus;
    EXPECT_EQ(r.signal, SIGFPE);
    EXPECT_EQ(r.output, "before\r\n");
  }
}

} // namespace
