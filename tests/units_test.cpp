// Output units: each case runs in a child process, because a run ends by
// exiting, and compares the exact bytes on standard output and in the files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <csignal>
#include <filesystem>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/processor.h"
#include "report/units.h"
#include "tests/support/child_process.h"

namespace {

using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::Output;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::TempDir;
using testing_support::writeFile;

class Units : public ::testing::Test {
protected:
  TempDir dir;
  ChildOptions options() const {
    ChildOptions o;
    o.workDir = dir.path();
    return o;
  }
  ChildResult run(const std::function<void()>& body) const { return runInChild(body, options()); }
  ChildResult run(const std::function<void()>& body, const ChildOptions& o) const {
    return runInChild(body, o);
  }
  // The program's use of the units in small, under the given environment:
  // the banner, "to file" to unit 8 connected to "TEST.REZ" and closed, "to
  // six" to unit 6, and the normal end.
  ChildResult runRedirectable(const std::vector<std::pair<std::string, std::string>>& env) const {
    ChildOptions o = options();
    o.env = env;
    return run(
        [] {
          writeRecord(defaultUnit, "banner");
          openUnit(8, "TEST.REZ");
          writeRecord(8, "to file");
          closeUnit(8);
          writeRecord(kConsoleUnit, "to six");
          endRun();
        },
        o);
  }
};

void expectNormalEnd(const ChildResult& r) {
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 0);
}

void expectFailure(const ChildResult& r, const std::string& line) {
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.output, line);
}

TEST_F(Units, RecordsEndInCrLfWithoutCarriageControl) {
  const ChildResult r = run([] {
    writeRecord(defaultUnit, " first");
    writeRecord(defaultUnit, "");
    writeRecord(kConsoleUnit, "1 page");
    writeRecord(defaultUnit, "+0");
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, " first\r\n\r\n1 page\r\n+0\r\n");
}

TEST_F(Units, RecordLengthIs256Characters) {
  const std::string full(256, 'x');
  ChildResult r = run([&] {
    writeRecord(defaultUnit, full);
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, full + "\r\n");

  r = run([&] {
    writeRecord(defaultUnit, "before");
    writeRecord(defaultUnit, full + "y");
    endRun();
  });
  expectFailure(r, "before\r\n*ERR* FM-01 record longer than 256 characters: unit -3\r\n");
}

TEST_F(Units, FileIsOpenedByItsFirstRecordAndCutBehindIt) {
  const std::string path = dir.file("TEST.REZ");
  writeFile(path, std::string(1000, 'o'));
  const ChildResult r = run([&] {
    openUnit(8, "  TEST.REZ ");
    // Connecting changes nothing on disk.
    writeRecord(defaultUnit, std::to_string(readFile(path).size()));
    writeRecord(8, "one");
    // The first record is on disk at once and the old tail is gone.
    writeRecord(defaultUnit, readFile(path));
    writeRecord(8, "two");
    // Later records wait in the buffer.
    writeRecord(defaultUnit, std::to_string(readFile(path).size()));
    closeUnit(8);
    writeRecord(defaultUnit, readFile(path));
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "1000\r\none\r\n\r\n5\r\none\r\ntwo\r\n\r\n");
  EXPECT_EQ(readFile(path), "one\r\ntwo\r\n");
}

TEST_F(Units, UnitClosedWithoutRecordsLeavesNoFile) {
  const ChildResult r = run([] {
    openUnit(8, "TEST.REZ");
    closeUnit(8);
    closeUnit(8);    // not connected: nothing happens
    closeUnit(1000); // no such unit: nothing happens
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_FALSE(testing_support::fileExists(dir.file("TEST.REZ")));
}

TEST_F(Units, EndRunWritesOutEveryOpenFile) {
  const ChildResult r = run([] {
    openUnit(8, "a.txt");
    openUnit(9, "b.txt");
    writeRecord(8, "a1");
    writeRecord(9, "b1");
    writeRecord(8, "a2");
    writeRecord(9, "b2");
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(readFile(dir.file("a.txt")), "a1\r\na2\r\n");
  EXPECT_EQ(readFile(dir.file("b.txt")), "b1\r\nb2\r\n");
}

TEST_F(Units, ReadOnlyFileIsRefusedEvenForRootAndLeftUnchanged) {
  const std::string path = dir.file("TEST.REZ");
  writeFile(path, "old contents\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const ChildResult r = run([] {
    writeRecord(defaultUnit, " TEST BEGIN...");
    openUnit(8, "TEST.REZ");
    writeRecord(8, "report");
    writeRecord(defaultUnit, "not reached");
    endRun();
  });
  expectFailure(r, " TEST BEGIN...\r\n*ERR* FI-01 file is read-only: " + path + "\r\n");
  EXPECT_EQ(readFile(path), "old contents\n");
}

// A file is read-only when nobody has its write bit, not only its owner; root
// could write every one of them, so only the mode decides.
TEST_F(Units, ReadOnlyMeansNoWriteBitForAnyone) {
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

TEST_F(Units, EnvironmentRenamesFilesAndRedirectsUnitSix) {
  for (const char* name : {"TEST.REZ", "test.rez", "Test.Rez"}) {
    const ChildResult r = runRedirectable({{name, "other.txt"}, {"6", "console.txt"}});
    expectNormalEnd(r);
    EXPECT_EQ(r.output, "banner\r\n") << name;
    EXPECT_EQ(readFile(dir.file("other.txt")), "to file\r\n") << name;
    EXPECT_EQ(readFile(dir.file("console.txt")), "to six\r\n") << name;
    EXPECT_FALSE(testing_support::fileExists(dir.file("TEST.REZ"))) << name;
  }
}

// A variable redirects only when its whole name matches: one whose name begins
// with the looked-up name, or is the beginning of it, changes nothing.
TEST_F(Units, EnvironmentNamesMatchWhole) {
  const std::pair<std::string, std::string> decoys[] = {
      {"66", "x.txt"},        {"60", "x.txt"},      {"TEST.REZ.BAK", "old.rez"},
      {"test.rezx", "y.txt"}, {"TEST.RE", "z.txt"}, {"6 ", "blank.txt"},
  };
  for (const auto& decoy : decoys) {
    const ChildResult r = runRedirectable({decoy});
    expectNormalEnd(r);
    EXPECT_EQ(r.output, "banner\r\nto six\r\n") << decoy.first;
    EXPECT_EQ(readFile(dir.file("TEST.REZ")), "to file\r\n") << decoy.first;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename(), "TEST.REZ") << decoy.first;
    }
  }
}

TEST_F(Units, UnitNumbersOutOfRangeEndTheRun) {
  struct Case {
    std::function<void()> action;
    std::string line;
  };
  const Case cases[] = {
      {[] { writeRecord(-1, "x"); }, "*ERR* UN-01 unit number below 0: unit -1\r\n"},
      {[] { writeRecord(1000, "x"); }, "*ERR* UN-02 unit number above 999: unit 1000\r\n"},
      {[] { openUnit(-5, "f"); }, "*ERR* UN-01 unit number below 0: unit -5\r\n"},
      {[] { openUnit(2147483647, "f"); }, "*ERR* UN-02 unit number above 999: unit 2147483647\r\n"},
      {[] { closeUnit(-2); }, "*ERR* UN-01 unit number below 0: unit -2\r\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run([&] {
      c.action();
      endRun();
    });
    expectFailure(r, c.line);
  }
  // Unit 0 and unit 999 are ordinary units.
  const ChildResult r = run([] {
    writeRecord(0, "zero");
    writeRecord(999, "top");
    endRun();
  });
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "zero\r\ntop\r\n");
}

TEST_F(Units, FileThatCannotBeOpenedGivesTheSystemReason) {
  ChildOptions o = options();
  o.env = {{"TEST.REZ", "missing/dir/out.txt"}};
  const ChildResult r = run(
      [] {
        openUnit(8, "TEST.REZ");
        writeRecord(8, "x");
        endRun();
      },
      o);
  expectFailure(r, "*ERR* FI-02 cannot create or open file: " + dir.path() +
                       "/missing/dir/out.txt: No such file or directory\r\n");
}

TEST_F(Units, DeviceIsWrittenWithoutCutting) {
  ChildOptions o = options();
  o.env = {{"TEST.REZ", "/dev/null"}};
  const ChildResult r = run(
      [] {
        openUnit(8, "TEST.REZ");
        writeRecord(8, "first");
        writeRecord(8, "second");
        closeUnit(8);
        writeRecord(defaultUnit, "done");
        endRun();
      },
      o);
  expectNormalEnd(r);
  EXPECT_EQ(r.output, "done\r\n");
}

TEST_F(Units, FullDiskIsAWriteFailure) {
  ChildOptions o = options();
  o.env = {{"TEST.REZ", "/dev/full"}};
  const ChildResult r = run(
      [] {
        writeRecord(defaultUnit, "banner");
        openUnit(8, "TEST.REZ");
        writeRecord(8, "x");
        writeRecord(defaultUnit, "not reached");
        endRun();
      },
      o);
  expectFailure(r, "banner\r\n*ERR* WR-01 write failed: /dev/full: No space left on device\r\n");
}

TEST_F(Units, FileSizeLimitMidFileKeepsWhatWasWritten) {
  ChildOptions o = options();
  o.fileSizeLimit = 100;
  const std::string record(40, 'r'); // 42 bytes with CR LF
  const ChildResult r = run(
      [&] {
        openUnit(8, "TEST.REZ");
        writeRecord(8, record); // written at once: 42 bytes
        writeRecord(8, record); // buffered
        writeRecord(8, record); // buffered
        closeUnit(8);           // 84 bytes, of which 58 fit
        writeRecord(defaultUnit, "not reached");
        endRun();
      },
      o);
  expectFailure(r, "*ERR* WR-01 write failed: " + dir.file("TEST.REZ") + ": File too large\r\n");
  EXPECT_EQ(readFile(dir.file("TEST.REZ")).size(), 100U);
}

// A failure found while the run closes down at its end, when the records
// still in a buffer are written out: its failure line, and exit status 1, not
// the 0 of a normal end. Both files are connected and written to but never
// closed by the caller: unit 8 by openUnit, unit 6 by the variable "6".
TEST_F(Units, FailureWhileClosingAtTheEndExitsWithStatusOne) {
  const std::string record(40, 'r'); // 42 bytes with CR LF
  const struct {
    std::int32_t unit;
    std::string file;
  } cases[] = {{8, "TEST.REZ"}, {kConsoleUnit, "six.txt"}};
  for (const auto& c : cases) {
    ChildOptions o = options();
    o.env = {{"6", "six.txt"}};
    o.fileSizeLimit = 100;
    const ChildResult r = run(
        [&] {
          openUnit(8, "TEST.REZ");
          writeRecord(defaultUnit, "banner");
          writeRecord(c.unit, record); // written at once: 42 bytes
          writeRecord(c.unit, record); // buffered
          writeRecord(c.unit, record); // buffered
          endRun();                    // 84 bytes, of which 58 fit
        },
        o);
    expectFailure(r, "banner\r\n*ERR* WR-01 write failed: " + dir.file(c.file) +
                         ": File too large\r\n");
    EXPECT_EQ(readFile(dir.file(c.file)).size(), 100U) << c.file;
  }
}

TEST_F(Units, DiskFileOutputIsBufferedButKeepsOrderBeforeAFailure) {
  ChildOptions o = options();
  o.output = Output::diskFile;
  const ChildResult r = run(
      [] {
        writeRecord(defaultUnit, "one");
        writeRecord(kConsoleUnit, std::string(200, 'b'));
        writeRecord(defaultUnit, "three");
        writeRecord(-7, "x");
      },
      o);
  expectFailure(r, "one\r\n" + std::string(200, 'b') + "\r\nthree\r\n" +
                       "*ERR* UN-01 unit number below 0: unit -7\r\n");
}

// A failure while closing at the normal end, and a failure while closing
// after a first failure, come after the records waiting in the console buffer.
TEST_F(Units, FailuresWhileClosingComeAfterBufferedConsoleRecords) {
  ChildOptions o = options();
  o.output = Output::diskFile;
  o.fileSizeLimit = 200;              // standard output stays below it
  const std::string record(120, 'r'); // 122 bytes with CR LF
  const std::string tooLarge =
      "*ERR* WR-01 write failed: " + dir.file("TEST.REZ") + ": File too large\r\n";
  struct Case {
    std::function<void()> end;
    std::string output;
  };
  const Case cases[] = {
      {[] { endRun(); }, "banner\r\n" + tooLarge},
      {[] { writeRecord(-1, "x"); },
       "banner\r\n*ERR* UN-01 unit number below 0: unit -1\r\n" + tooLarge},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(
        [&] {
          openUnit(8, "TEST.REZ");
          writeRecord(8, record); // written at once
          writeRecord(8, record); // waits in the buffer until the close
          writeRecord(defaultUnit, "banner");
          c.end();
        },
        o);
    expectFailure(r, c.output);
  }
}

// Standard output that takes no bytes: a pipe whose reader has gone (a
// failure, not a death by SIGPIPE) and a full disk.
TEST_F(Units, StandardOutputThatTakesNoBytesEndsWithFailureStatus) {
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
TEST_F(Units, LongWriteToANonBlockingPipeContinuesWhereEachPieceEnded) {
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
  expectNormalEnd(r);
  ASSERT_EQ(r.output.size(), bytes.size());
  const auto first = std::mismatch(bytes.begin(), bytes.end(), r.output.begin()).first;
  EXPECT_TRUE(first == bytes.end()) << "first wrong byte at " << (first - bytes.begin());
}

// Whether a floating-point fault can be seen at all: by its trap or by its
// flag. Only software floating point (armel) sees neither; a build with the
// processor's arithmetic that does not see them fails here.
bool faultsSeen() {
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
const char* const kFaultsUnseen =
    "software floating point neither traps nor raises the exception flags: a fault goes unseen "
    "and the run goes on with the IEEE default result (README, floating-point faults)";

// Each fault ends the run with the same line whether the processor traps it
// at the operation or the run finds its flag before the next record: first as
// the processor gives it, then with the flags forced. Where several flags are
// raised, division by zero comes before overflow before invalid operation,
// which agrees with a trap at the first of them in these chains.
TEST_F(Units, FloatingPointFaultsEndTheRunTrappedOrFlagged) {
  if (!faultsSeen()) GTEST_SKIP() << kFaultsUnseen;
  struct Case {
    const char* name;
    double (*compute)(double);
    std::string line; // empty: no fault
  };
  const Case cases[] = {
      {"division", [](double v) { return 1.0 / v; },
       "*ERR* FP-01 floating-point division by zero\r\n"},
      {"overflow", [](double v) { return DBL_MAX * (v + 2.0); },
       "*ERR* FP-02 floating-point overflow\r\n"},
      {"invalid", [](double v) { return v / v; },
       "*ERR* FP-03 floating-point invalid operation\r\n"},
      {"division, then invalid", [](double v) { return (1.0 / v) * v; },
       "*ERR* FP-01 floating-point division by zero\r\n"},
      {"overflow, then invalid", [](double v) { return DBL_MAX * (v + 2.0) - DBL_MAX * (v + 4.0); },
       "*ERR* FP-02 floating-point overflow\r\n"},
      {"underflow and inexact stand", [](double v) { return (DBL_MIN + v) / 3.0 / 7.0; }, ""},
  };
  for (const bool forceFlags : {false, true}) {
    for (const Case& c : cases) {
      const ChildResult r = run([&] {
        if (forceFlags) platform::useFloatingPointFlags();
        writeRecord(defaultUnit, "before");
        volatile double zero = 0.0;
        volatile double result = c.compute(zero);
        (void)result;
        writeRecord(defaultUnit, "after");
        endRun();
      });
      const std::string mode = forceFlags ? "flags" : "as the processor gives";
      if (c.line.empty()) {
        expectNormalEnd(r);
        EXPECT_EQ(r.output, "before\r\nafter\r\n") << c.name << ", " << mode;
      } else {
        EXPECT_EQ(r.exitStatus, 1) << c.name << ", " << mode;
        EXPECT_EQ(r.output, "before\r\n" + c.line) << c.name << ", " << mode;
      }
    }
  }
}

// What the processor says of its traps holds: where it reports them delivered
// a fault ends the run at once; where not, the run goes on to the next check,
// which ends it. A processor that drops the traps but reads as trapping would
// let the run end normally here, were the trap not tried at start (qemu's
// x87 is such a one). x86-64 always delivers them.
TEST_F(Units, FloatingPointTrapsAreDeliveredWhereTheyReadBackAsEnabled) {
  if (!faultsSeen()) GTEST_SKIP() << kFaultsUnseen;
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

// A SIGFPE that no arithmetic raised (kill, sigqueue, raise) is no fault of
// the computation: the process ends by the signal, with no failure line.
TEST_F(Units, SigfpeSentFromOutsideEndsTheProcessByTheSignal) {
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

// The detail of a failure line (a file name, the system's reason) cannot end
// the line early or reach the terminal as a control sequence.
TEST_F(Units, FailureLineEscapesControlBytes) {
  struct Case {
    std::string detail;
    std::string written;
  };
  const Case cases[] = {
      {"a\r\n*ERR* XX-00 forged", "a\\x0d\\x0a*ERR* XX-00 forged"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("\x00\x01\t\x1f\x7f", 5), "\\x00\\x01\\x09\\x1f\\x7f"},
      // Blanks, printable characters, the backslash and bytes above 0x7F as they are.
      {" ~\\x41 \x80\xc3\xa9\xff", " ~\\x41 \x80\xc3\xa9\xff"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run([&] { failRun(FailureCause::cannotOpen, c.detail); });
    expectFailure(r, "*ERR* FI-02 cannot create or open file: " + c.written + "\r\n");
  }
}

// A detail longer than any line is cut, never the CR LF that ends the line.
TEST_F(Units, FailureLineIsOneLineHoweverLongItsDetail) {
  const std::string detail(40000, '\n');
  const ChildResult r = run([&] { failRun(FailureCause::cannotOpen, detail); });
  EXPECT_EQ(r.exitStatus, 1);
  ASSERT_GT(r.output.size(), 2U);
  EXPECT_EQ(r.output.find_first_of("\r\n"), r.output.size() - 2) << r.output.substr(0, 80);
  EXPECT_EQ(r.output.compare(r.output.size() - 6, 6, "\\x0a\r\n"), 0);
}

} // namespace
