/*
 * Builds lortest-time's table as fixed-size TableLine buffers: a title, a heading, one row per
 * path and the chosen path. Each row's text is left-justified and its numbers are right-justified
 * to fixed widths. writeTableLine puts each line with its "\n" through a TextSink and flushes it.
 */
#include "lortest-time/table.h"

#include "report/render_significant.h"

namespace {

// Column widths of the table after the path's name, which is left-justified.
constexpr int kNameWidth = 8;
constexpr int kMillisecondsWidth = 12;
constexpr int kSolvesWidth = 10;
constexpr int kSweepsWidth = 10;
constexpr int kSpeedUpWidth = 10;

// Twice a median in nanoseconds over this is milliseconds.
constexpr std::uint64_t kTwiceNanosecondsPerMillisecond = 2000000u;

void addLeft(TableLine& line, std::string_view text, int width) {
  line.append(text);
  // Pads with width minus the text's length, so a name of 6 characters in width 8 gets two spaces.
  line.appendRepeated(' ', width - static_cast<int>(text.size()));
}

void addRight(TableLine& line, std::string_view text, int width) {
  line.appendRepeated(' ', width - static_cast<int>(text.size()));
  line.append(text);
}

void addCount(TableLine& line, std::int64_t count, int width) {
  TextBuffer<20> digits;
  digits.appendInteger(count);
  addRight(line, digits.view(), width);
}

} // namespace

TableLine timingTitle() {
  TableLine line;
  line.append("lortest-time: the report's solve, median time of one solve");
  return line;
}

TableLine timingHeading() {
  TableLine line;
  addLeft(line, "path", kNameWidth);
  addRight(line, "ms/solve", kMillisecondsWidth);
  addRight(line, "solves", kSolvesWidth);
  addRight(line, "sweeps", kSweepsWidth);
  addRight(line, "speed-up", kSpeedUpWidth);
  return line;
}

TableLine timingRow(const PathTiming& path, const PathTiming* plain) {
  TableLine line;
  addLeft(line, path.name, kNameWidth);
  const auto twiceMedian = static_cast<std::uint64_t>(path.twiceMedianNanoseconds);
  // Dividing twice the median in nanoseconds by 2000000 gives milliseconds: 42800000 becomes 21.4.
  addRight(line, renderSignificant(twiceMedian, kTwiceNanosecondsPerMillisecond).view(),
           kMillisecondsWidth);
  addCount(line, path.solves, kSolvesWidth);
  addCount(line, path.sweeps, kSweepsWidth);
  // A median of 0 would be a zero divisor for the speed-up, so a dash is shown instead.
  if (twiceMedian == 0 || plain == nullptr) {
    addRight(line, "-", kSpeedUpWidth); // a clock too coarse to see the solve, or no plain
  } else {
    const auto plainTwiceMedian = static_cast<std::uint64_t>(plain->twiceMedianNanoseconds);
    // Both values are twice medians, so the factors of two cancel: 42800000 over 10240000 gives
    // 4.18.
    addRight(line, renderSignificant(plainTwiceMedian, twiceMedian).view(), kSpeedUpWidth);
  }
  return line;
}

TableLine timingChosenPath() {
  TableLine line;
  line.append("the program runs ");
  line.append(solverPathName(fastestSolverPath()));
  return line;
}

void writeTableLine(TextSink& out, const TableLine& line) {
  out.put(line.view());
  out.put("\n");
  // Flushing each line hands it on at once instead of waiting for the sink's buffer to fill.
  out.flush();
}
