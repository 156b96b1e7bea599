// Output units: each case runs in a child process, because a run ends by
// exiting, and compares the exact bytes on standard output and in the files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <csignal>
#include <string>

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

TEST_F(Units, EnvironmentRenamesFilesAndRedirectsUnitSix) {
  for (const char* name : {"TEST.REZ", "test.rez", "Test.Rez"}) {
    ChildOptions o = options();
    o.env = {{name, "other.txt"}, {"6", "console.txt"}};
    const ChildResult r = run(
        [] {
          writeRecord(defaultUnit, "banner");
          openUnit(8, "TEST.REZ");
          writeRecord(8, "to file");
          closeUnit(8);
          writeRecord(kConsoleUnit, "to six");
          endRun();
        },
        o);
    expectNormalEnd(r);
    EXPECT_EQ(r.output, "banner\r\n") << name;
    EXPECT_EQ(readFile(dir.file("other.txt")), "to file\r\n") << name;
    EXPECT_EQ(readFile(dir.file("console.txt")), "to six\r\n") << name;
    EXPECT_FALSE(testing_support::fileExists(dir.file("TEST.REZ"))) << name;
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

TEST_F(Units, TrappedFloatingPointFaultsEndTheRun) {
  struct Case {
    double (*compute)(double);
    std::string line;
  };
  const Case cases[] = {
      {[](double v) { return 1.0 / v; }, "*ERR* FP-01 floating-point division by zero\r\n"},
      {[](double v) { return DBL_MAX * (v + 2.0); }, "*ERR* FP-02 floating-point overflow\r\n"},
      {[](double v) { return v / v; }, "*ERR* FP-03 floating-point invalid operation\r\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run([&] {
      writeRecord(defaultUnit, "before");
      volatile double zero = 0.0;
      volatile double result = c.compute(zero);
      (void)result;
      writeRecord(defaultUnit, "not reached");
      endRun();
    });
    expectFailure(r, "before\r\n" + c.line);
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
