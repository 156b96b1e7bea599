// The formatted and the free-form record writers, through the console unit of
// a child process: the exact records they hand over, and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/format_list.h"
#include "report/free_form.h"
#include "report/units.h"
#include "tests/support/child_process.h"

namespace {

using testing_support::ChildResult;

// With output set to a disk file under a size limit, a write that would go on
// without end fails at the limit instead of filling the disk.
ChildResult runWrites(const std::function<void()>& writes,
                      testing_support::Output output = testing_support::Output::pipe,
                      long fileSizeLimit = -1) {
  testing_support::TempDir dir;
  testing_support::ChildOptions options;
  options.workDir = dir.path();
  options.output = output;
  options.fileSizeLimit = fileSizeLimit;
  return testing_support::runInChild(
      [&] {
        writes();
        endRun();
      },
      options);
}

std::string records(std::initializer_list<std::string> lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

void expectOutput(const ChildResult& r, const std::string& bytes, int status = 0) {
  ASSERT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exitStatus, status);
  EXPECT_EQ(r.output, bytes);
}

// Format lists of the walker's own tests, shaped like the report's: a line of
// literals and two fields, ten repeated fields, a lone record break, and a
// field between two literals.
constexpr FormatItem kParameterLine[] = {
    FormatItem::literal(" PRECISION  "),
    FormatItem::fixed(10, 7),
    FormatItem::literal("  ALFA "),
    FormatItem::fixed(10, 5),
    FormatItem::end(0),
};
constexpr FormatItem kTenFixed[] = {FormatItem::fixed(8, 2, 10), FormatItem::end(0)};
constexpr FormatItem kRecordBreak[] = {FormatItem::recordBreak(), FormatItem::end(0)};
constexpr FormatItem kTimerLine[] = {
    FormatItem::literal(" TIMER = "),
    FormatItem::fixed(15, 2),
    FormatItem::literal(" SEC"),
    FormatItem::end(0),
};

std::vector<double> sequence(int count) {
  std::vector<double> values;
  for (int i = 1; i <= count; ++i) values.push_back(i + 0.25);
  return values;
}

TEST(FormattedRecords, ParameterRecordWidensSinglePrecisionExactly) {
  expectOutput(runWrites([] {
                 const float precision = 1.0e-5F;
                 const float alfa = 1.7F;
                 const double values[] = {precision, alfa};
                 writeFormatted(6, kParameterLine, values);
               }),
               records({" PRECISION   0.0000100  ALFA    1.70000"}));
}

TEST(FormattedRecords, TenFieldsPerRecordAbutting) {
  expectOutput(runWrites([] {
                 const double values[] = {1.0, -0.5,   0.125,    12.3456, -7.005,
                                          0.0, -0.004, 99999.99, 2.675,   -0.006};
                 writeFormatted(6, kTenFixed, values);
               }),
               records({"    1.00   -0.50    0.12   12.35   -7.00    0.00    0.0099999.99    2.68"
                        "   -0.01"}));
}

TEST(FormattedRecords, RestartsGiveOneRecordPerPassAndNoEmptyTail) {
  struct Case {
    int count;
    std::vector<std::size_t> lengths;
  };
  const Case cases[] = {
      {50, {80, 80, 80, 80, 80}},
      {55, {80, 80, 80, 80, 80, 40}},
      {10, {80}},
      {0, {0}},
  };
  for (const Case& c : cases) {
    const ChildResult r = runWrites([&] {
      const std::vector<double> values = sequence(c.count);
      writeFormatted(6, kTenFixed, values);
    });
    std::string expected;
    int value = 1;
    for (std::size_t length : c.lengths) {
      std::string record;
      for (std::size_t field = 0; field < length / 8; ++field, ++value) {
        std::string text = std::to_string(value) + ".25";
        record += std::string(8 - text.size(), ' ') + text;
      }
      expected += record + "\r\n";
    }
    expectOutput(r, expected);
  }
}

TEST(FormattedRecords, RecordBreakListGivesTwoEmptyRecords) {
  expectOutput(runWrites([] { writeFormatted(6, kRecordBreak, {}); }), "\r\n\r\n");
}

TEST(FormattedRecords, TrailingLiteralOnlyWhileNumbersLast) {
  expectOutput(
      runWrites([] {
        const double values[] = {1.54};
        writeFormatted(6, kTimerLine, values);
        writeFormatted(6, kTimerLine, {});
        const double negative[] = {-86398.46};
        writeFormatted(6, kTimerLine, negative);
      }),
      records({" TIMER =            1.54 SEC", " TIMER = ", " TIMER =       -86398.46 SEC"}));
}

TEST(FormattedRecords, RestartIndexSkipsTheLeadingItems) {
  static constexpr FormatItem list[] = {
      FormatItem::literal("<"),
      FormatItem::fixed(4, 1, 2),
      FormatItem::literal(">"),
      FormatItem::end(1),
  };
  expectOutput(runWrites([] {
                 const double values[] = {1.0, 2.0, 3.0, 4.0, 5.0};
                 writeFormatted(6, list, values);
               }),
               records({"< 1.0 2.0>", " 3.0 4.0>", " 5.0"}));
}

// Failures found while walking a format list end the run after the records
// handed over before them, with nothing of the failing item: a field or a
// literal past column 256 (FM-01), numbers for a list without fields (FM-02).
TEST(FormattedRecords, WalkFailuresEndTheRun) {
  static constexpr FormatItem wideField[] = {FormatItem::fixed(200, 0, 2), FormatItem::end(0)};
  static const std::string wide(200, 'w');
  static const FormatItem wideLiterals[] = {FormatItem::literal(wide), FormatItem::literal(wide),
                                            FormatItem::end(0)};
  static constexpr FormatItem noFields[] = {FormatItem::literal("text"), FormatItem::recordBreak(),
                                            FormatItem::end(0)};
  const std::string overflow = "*ERR* FM-01 record longer than 256 characters: formatted record";
  const struct {
    const char* name;
    void (*writes)();
    std::string output;
  } cases[] = {
      {"field overflow",
       [] {
         writeRecord(6, "before");
         const double values[] = {1.0, 2.0};
         writeFormatted(6, wideField, values);
       },
       records({"before", overflow})},
      {"literal overflow", [] { writeFormatted(6, wideLiterals, {}); }, records({overflow})},
      {"numbers without fields",
       [] {
         const double values[] = {1.0};
         writeFormatted(6, noFields, values);
       },
       records({"text", "*ERR* FM-02 format list without fields given numbers"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectOutput(runWrites(c.writes), c.output, 1);
  }
}

// A record may fill all 256 characters, whether a field or a literal ends it;
// one character more ends the run with nothing of the item appended.
TEST(FormattedRecords, RecordsEndingAtColumn256AreAccepted) {
  static const std::string w248(248, 'w');
  static const std::string w250(250, 'w');
  static const FormatItem fieldLast[] = {FormatItem::literal(w248), FormatItem::fixed(8, 2),
                                         FormatItem::end(0)};
  static const FormatItem literalLast[] = {FormatItem::fixed(6, 1), FormatItem::literal(w250),
                                           FormatItem::end(0)};
  static const FormatItem fieldPast[] = {FormatItem::literal(w250), FormatItem::fixed(7, 2),
                                         FormatItem::end(0)};
  static const FormatItem literalPast[] = {FormatItem::fixed(7, 1), FormatItem::literal(w250),
                                           FormatItem::end(0)};
  const std::string overflow = "*ERR* FM-01 record longer than 256 characters: formatted record";
  const struct {
    FormatList list;
    std::string output;
    int status;
  } cases[] = {
      {fieldLast, records({w248 + "    2.50"}), 0},
      {literalLast, records({"   2.5" + w250}), 0},
      {fieldPast, records({overflow}), 1},
      {literalPast, records({overflow}), 1},
  };
  for (const auto& c : cases) {
    const ChildResult r = runWrites([&] {
      const double values[] = {2.5};
      writeFormatted(6, c.list, values);
    });
    expectOutput(r, c.output, c.status);
  }
}

// After a restart the walk must reach a field again before the end item; a
// restart behind the list's only field gives the format error, not a walk
// that restarts for ever. A disk file under a size limit bounds such a walk.
TEST(FormattedRecords, RestartBehindTheOnlyFieldIsAFormatError) {
  static constexpr FormatItem list[] = {FormatItem::literal("<"), FormatItem::fixed(4, 1),
                                        FormatItem::literal(">"), FormatItem::end(2)};
  expectOutput(runWrites(
                   [] {
                     const double values[] = {1.0, 2.0};
                     writeFormatted(6, list, values);
                   },
                   testing_support::Output::diskFile, 4096),
               records({"< 1.0>", "*ERR* FM-02 format list without fields given numbers"}), 1);
}

TEST(FreeFormRecords, TheProgramsRecords) {
  expectOutput(runWrites([] {
                 writeFreeForm(defaultUnit, {textItem(" TEST BEGIN...")});
                 writeFreeForm(6, {textItem("ITERATIONS"), integerItem(7)});
                 writeFreeForm(6, {textItem("ITERATIONS"), integerItem(1000000)});
                 writeFreeForm(6, {textItem("ERROR   "), doubleItem(0.0)});
                 writeFreeForm(6, {textItem("ERROR   "), doubleItem(1.5e-9)});
                 writeFreeForm(6, {textItem("ERROR   "), doubleItem(123.456)});
                 writeFreeForm(6, {textItem(" SOLUTION - CONTROL POINTS")});
               }),
               records({" TEST BEGIN...", "ITERATIONS           7", "ITERATIONS     1000000",
                        "ERROR          0.000000000000000", "ERROR     1.500000000000000D-009",
                        "ERROR        123.456000000000000", " SOLUTION - CONTROL POINTS"}));
}

TEST(FreeFormRecords, LongTextsSplitAndFieldsMoveWhole) {
  const std::string a300(300, 'a');
  const std::string b250(250, 'b');
  const std::string c244(244, 'c');
  expectOutput(runWrites([&] {
                 writeFreeForm(6, {textItem(a300)});
                 writeFreeForm(6, {textItem(b250), integerItem(-5)});
                 writeFreeForm(6, {textItem(c244), integerItem(0)});
                 writeFreeForm(6, {integerItem(1), doubleItem(2.5)});
               }),
               records({std::string(256, 'a'), std::string(44, 'a'), b250, "          -5",
                        c244 + "           0", "           1       2.500000000000000"}));
}

} // namespace
