/*
 * Times the plain solver and each supported solver path on the fixed problem, and writes the
 * result as a text table of records on defaultUnit. timeSolverPaths runs rounds in which each path
 * still short of its budget does one solve, keeps every time in the static solveTimes, and then
 * derives each path's median, fastest and slowest times. Each table line is built by its own
 * function, padded to the column widths, and runTiming writes them in order.
 */
#include "driver/time_paths.h"

#include "numerics/grid_problem.h"
#include "platform/platform.h"
#include "report/render_significant.h"
#include "report/units.h"

namespace {

GridProblem timedProblem;                                 // the problem of every timed solve
std::int64_t solveTimes[kMaxTimedPaths][kMaxTimedSolves]; // per path, the time of each solve

// Column widths of the table after the path's name, which is left-justified.
constexpr int kNameWidth = 8;
constexpr int kMillisecondsWidth = 12;
constexpr int kSolvesWidth = 10;
constexpr int kSweepsWidth = 10;
constexpr int kSpeedUpWidth = 10;

// Twice a median in nanoseconds over this is milliseconds.
constexpr std::uint64_t kTwiceNanosecondsPerMillisecond = 2000000u;

// Index 0 is the plain solver, and index i above it is entry i - 1 of the supported paths,
// matching the order in which timeSolverPaths names the timings.
void solveOn(int path, const SolverPaths& paths) {
  if (path == 0) {
    solveLineRelaxationPlain(timedProblem);
  } else {
    solveLineRelaxationOn(timedProblem, paths.path[path - 1]);
  }
}

// Pads text with spaces on the right (addLeft) or on the left (addRight) so that the field spans
// width characters.
void addLeft(TableLine& line, std::string_view text, int width) {
  line.append(text);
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

void writeLine(const TableLine& line) { writeRecord(defaultUnit, line.view()); }

} // namespace

PathTimings timeSolverPaths(const TimingBudget& budget, NanosecondClock clock) {
  const SolverPaths paths = supportedSolverPaths();
  PathTimings timings{};
  timings.count = 1 + paths.count;
  timings.path[0].name = "plain";
  for (int p = 0; p < paths.count; ++p) timings.path[p + 1].name = solverPathName(paths.path[p]);

  prepareLineRelaxation(); // no page faults inside the first timed solve
  bool anySolved = true;
  // Each pass is one round in which every path still short of its budget gets one solve; the loop
  // ends after the first round in which no path solved.
  while (anySolved) {
    anySolved = false;
    for (int p = 0; p < timings.count; ++p) {
      PathTiming& timing = timings.path[p];
      if (!moreSolvesNeeded(timing.solves, timing.spentNanoseconds, budget)) continue;
      setProblemParameters(timedProblem);
      assembleProblem(timedProblem);
      platform::checkFloatingPointFlags();
      const std::int64_t start = clock();
      solveOn(p, paths);
      const std::int64_t stop = clock();
      platform::checkFloatingPointFlags();
      const std::int64_t taken = stop > start ? stop - start : 0; // a clock never goes back
      solveTimes[p][timing.solves++] = taken;
      timing.spentNanoseconds += taken;
      timing.sweeps = timedProblem.iterations;
      anySolved = true;
    }
  }
  for (int p = 0; p < timings.count; ++p) {
    PathTiming& timing = timings.path[p];
    if (timing.solves == 0) continue;
    // twiceMedian sorts the times in place, so the first and last entries are then read as the
    // fastest and slowest. A path with no solves keeps the zeros of its value-initialised timing.
    timing.twiceMedianNanoseconds = twiceMedian(solveTimes[p], timing.solves); // sorts them
    timing.fastestNanoseconds = solveTimes[p][0];
    timing.slowestNanoseconds = solveTimes[p][timing.solves - 1];
  }
  return timings;
}

// Splits on CR LF and writes each piece as one record without its line end: "a\r\nb" gives the
// records "a" and "b", and a trailing CR LF adds no empty record.
void writeTimingText(std::string_view text) {
  constexpr std::string_view kLineEnd = "\r\n";
  while (!text.empty()) {
    const std::size_t end = text.find(kLineEnd);
    writeRecord(defaultUnit, text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + kLineEnd.size());
  }
}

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

TableLine timingRow(const PathTiming& path, const PathTiming& plain) {
  TableLine line;
  addLeft(line, path.name, kNameWidth);
  // Dividing the twice-median by 2,000,000 gives milliseconds: a 21.4 ms median is stored as
  // 42,800,000 and renders as 21.4.
  const auto twiceMedian = static_cast<std::uint64_t>(path.twiceMedianNanoseconds);
  addRight(line, renderSignificant(twiceMedian, kTwiceNanosecondsPerMillisecond).view(),
           kMillisecondsWidth);
  addCount(line, path.solves, kSolvesWidth);
  addCount(line, path.sweeps, kSweepsWidth);
  if (twiceMedian == 0) {
    addRight(line, "-", kSpeedUpWidth); // a clock too coarse to see the solve
  } else {
    // Both values are doubled, so their ratio is the ratio of the medians: 42,800,000 over
    // 10,240,000 renders as 4.18. The plain row, taken against itself, gives 1.00.
    const auto plainTwiceMedian = static_cast<std::uint64_t>(plain.twiceMedianNanoseconds);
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

void runTiming() {
  // The title and heading are written before the timing starts, and path[0], the plain solver, is
  // the reference for every row's speed-up.
  writeLine(timingTitle());
  writeLine(timingHeading());
  const PathTimings timings = timeSolverPaths(kTimingBudget, platform::monotonicNanoseconds);
  for (int p = 0; p < timings.count; ++p) writeLine(timingRow(timings.path[p], timings.path[0]));
  writeLine(timingChosenPath());
}
