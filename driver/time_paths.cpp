#include "driver/time_paths.h"

#include "numerics/grid_problem.h"
#include "platform/platform.h"
#include "report/render_free.h"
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

void solveOn(int path, const SolverPaths& paths) {
  if (path == 0) {
    solveLineRelaxationPlain(timedProblem);
  } else {
    solveLineRelaxationOn(timedProblem, paths.path[path - 1]);
  }
}

void add(TableLine& line, std::string_view text) {
  for (const char c : text) {
    if (line.length < static_cast<int>(line.chars.size())) line.chars[line.length++] = c;
  }
}

void addBlanks(TableLine& line, int count) {
  for (int i = 0; i < count; ++i) add(line, " ");
}

void addLeft(TableLine& line, std::string_view text, int width) {
  add(line, text);
  addBlanks(line, width - static_cast<int>(text.size()));
}

void addRight(TableLine& line, std::string_view text, int width) {
  addBlanks(line, width - static_cast<int>(text.size()));
  add(line, text);
}

// A count without the blanks of its free-form field.
void addCount(TableLine& line, std::int64_t count, int width) {
  const FieldText field = renderFreeInteger(static_cast<std::int32_t>(count));
  std::string_view text = field.view();
  text.remove_prefix(text.find_first_not_of(' '));
  addRight(line, text, width);
}

void writeLine(const TableLine& line) {
  char bytes[sizeof(line.chars) + 2];
  std::size_t count = 0;
  for (const char c : line.view()) bytes[count++] = c;
  bytes[count++] = '\r';
  bytes[count++] = '\n';
  writeTimingOutput({bytes, count});
}

} // namespace

PathTimings timeSolverPaths(const TimingBudget& budget, NanosecondClock clock) {
  const SolverPaths paths = supportedSolverPaths();
  PathTimings timings{};
  timings.count = 1 + paths.count;
  timings.path[0].name = "plain";
  for (int p = 0; p < paths.count; ++p) timings.path[p + 1].name = solverPathName(paths.path[p]);

  prepareLineRelaxation(); // no page faults inside the first timed solve
  bool anySolved = true;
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
    timing.twiceMedianNanoseconds = twiceMedian(solveTimes[p], timing.solves); // sorts them
    timing.fastestNanoseconds = solveTimes[p][0];
    timing.slowestNanoseconds = solveTimes[p][timing.solves - 1];
  }
  return timings;
}

void writeTimingOutput(std::string_view bytes) {
  const platform::WriteResult result = platform::writeStandardOutput(bytes.data(), bytes.size());
  if (result.written == bytes.size()) return;
  if (result.failed) failRun(FailureCause::writeFailed, "standard output", &result.error);
  failRun(FailureCause::diskFull, "standard output");
}

TableLine timingTitle() {
  TableLine line;
  add(line, "lortest-time: the report's solve, median time of one solve");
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
  const auto twiceMedian = static_cast<std::uint64_t>(path.twiceMedianNanoseconds);
  addRight(line, renderSignificant(twiceMedian, kTwiceNanosecondsPerMillisecond).view(),
           kMillisecondsWidth);
  addCount(line, path.solves, kSolvesWidth);
  addCount(line, path.sweeps, kSweepsWidth);
  if (twiceMedian == 0) {
    addRight(line, "-", kSpeedUpWidth); // a clock too coarse to see the solve
  } else {
    const auto plainTwiceMedian = static_cast<std::uint64_t>(plain.twiceMedianNanoseconds);
    addRight(line, renderSignificant(plainTwiceMedian, twiceMedian).view(), kSpeedUpWidth);
  }
  return line;
}

TableLine timingChosenPath() {
  TableLine line;
  add(line, "the program runs ");
  add(line, solverPathName(fastestSolverPath()));
  return line;
}

void runTiming() {
  writeLine(timingTitle());
  writeLine(timingHeading());
  const PathTimings timings = timeSolverPaths(kTimingBudget, platform::monotonicNanoseconds);
  for (int p = 0; p < timings.count; ++p) writeLine(timingRow(timings.path[p], timings.path[0]));
  writeLine(timingChosenPath());
}
