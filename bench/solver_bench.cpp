// Benchmarks: the plain solver and every solver path this processor runs on
// the fixed problem, the dependency chain that bounds any solve of it, the
// processor's division throughput at each width the paths divide at, and the
// whole program run as a process beside an empty one. After the usual table
// it prints, from the medians when repetitions are asked for, each path's
// time as a multiple of the chain, as a multiple of its bound (the chain or
// its divisions, whichever takes longer) and its speed-up over the plain
// solver; each path's bounds; the path the program runs beside the fastest;
// and the whole program's time as a multiple of the empty program's.
//
//   lortest_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bench/division_throughput.h"
#include "numerics/grid_problem.h"
#include "numerics/lane_solver.h"
#include "numerics/line_relaxation.h"
#include "numerics/path_table.h"

namespace {

GridProblem problem;

void setFixedProblem() {
  setProblemParameters(problem);
  assembleProblem(problem);
}

// One solve of the fixed problem per iteration; the assembly is not timed.
// per_update: time per point update (sweeps times points).
template <class Solve> void benchSolve(benchmark::State& state, Solve solve) {
  int sweeps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    setFixedProblem();
    state.ResumeTiming();
    solve();
    sweeps = problem.iterations;
    benchmark::DoNotOptimize(problem.x);
  }
  state.counters["sweeps"] = sweeps;
  state.counters["per_update"] = benchmark::Counter(static_cast<double>(sweeps) * problem.NN,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The lower bound of every solve of the fixed problem: its dependency chain.
// Line j of sweep s needs line j-1 of sweep s and line j+1 of sweep s-1, and a
// line's elimination starts only once the line before has been solved back to
// its first point, so line solves follow one another on the critical path:
// 2*(sweeps-1) + M of them. Each one here is the plain solver's chain of one
// line: 50 forward steps (multiply, subtract, divide), the first of them
// taking the line before's result, and 49 back steps (multiply, subtract), on
// the problem's own pivots, ratios and couplings and right-hand sides from
// its solution, so every value stays a normal number.
struct ChainLine {
  double rhs[kLineLength];         // line right-hand side at the solution; at position 1
                                   // without the line before's term, which the chain carries
  double alongBefore[kLineLength]; // along(k-1); at position 1 the coupling to the line before
  double pivot[kLineLength];       // the plain solver's pivots
  double ratio[kLineLength];       // the plain solver's forward-elimination ratios
};
ChainLine chainLines[kLineLength];
int chainSweeps = 0; // the plain solve's sweeps, as the chain counts them

int prepareChain() {
  setFixedProblem();
  solveLineRelaxationPlain(problem);
  const int n = problem.N;
  const int m = problem.M;
  for (int j = 0; j < m; ++j) {
    ChainLine& line = chainLines[j];
    for (int i = 0; i < n; ++i) {
      const int k = n * j + i;
      double lineRhs = problem.rhs[k];
      if (j > 0) lineRhs = lineRhs - problem.across[k - n] * problem.x[k - n];
      if (j + 1 < m) lineRhs = lineRhs - problem.across[k] * problem.x[k + n];
      line.pivot[i] =
          i == 0 ? problem.diag[k] : problem.diag[k] - problem.along[k - 1] * line.ratio[i - 1];
      line.ratio[i] = problem.along[k] / line.pivot[i];
      line.alongBefore[i] = i == 0 ? (j > 0 ? problem.across[k - n] : 1.0) : problem.along[k - 1];
      // Position 1 takes the line before's result in place of its own value.
      line.rhs[i] = i == 0 && j > 0 ? lineRhs + problem.across[k - n] * problem.x[k - n] : lineRhs;
    }
  }
  chainSweeps = problem.iterations;
  return 2 * (problem.iterations - 1) + m;
}

void benchChainBound(benchmark::State& state) {
  const int solves = prepareChain();
  const int n = problem.N;
  const int m = problem.M;
  double partial[kLineLength];
  for (auto _ : state) {
    double carried = problem.x[0]; // the result of the line before on the path
    for (int s = 0; s < solves; ++s) {
      const ChainLine& line = chainLines[s % m];
      benchmark::DoNotOptimize(&line); // the coefficients stay unknown to the compiler
      double value = carried;
      for (int i = 0; i < n; ++i) {
        value = (line.rhs[i] - line.alongBefore[i] * value) / line.pivot[i];
        partial[i] = value;
      }
      for (int i = n - 2; i >= 0; --i) {
        value = partial[i] - line.ratio[i] * value;
        partial[i] = value;
      }
      carried = value;
    }
    benchmark::DoNotOptimize(carried);
  }
  state.counters["line_solves"] = solves;
  state.counters["per_solve"] = benchmark::Counter(
      solves, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Division throughput: kDivisionRounds rounds of independent divisions in
// registers per iteration (bench/division_throughput.h).
constexpr std::int64_t kDivisionRounds = 4096;
constexpr double kDivisionsPerIteration =
    static_cast<double>(kDivisionRounds) * division_throughput::kIndependentDivisions;

void benchDivision(benchmark::State& state, const division_throughput::Width& width) {
  for (auto _ : state) width.divide(kDivisionRounds);
  state.counters["per_division"] =
      benchmark::Counter(kDivisionsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// Doubles per division instruction of each path: its kernel's vector width;
// the lanes of a row past its last whole vector divide one at a time.
int widthOfPath(SolverPath path) { return lane_solver::kernelOf(path).vectorWidth; }

#if !defined(_WIN32)
// A program from start to exit, in a directory of its own, console output
// discarded.
void benchProgram(benchmark::State& state, const char* program) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lortest-bench-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary directory");
    return;
  }
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      if (chdir(dir.data()) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not exit with status 0");
      break;
    }
  }
  const std::string report = std::string(dir.data()) + "/TEST.REZ";
  unlink(report.c_str());
  rmdir(dir.data());
}
#endif

// The console table, then each solve beside the chain and the plain solver,
// and the whole program beside the empty one.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      // A solve or a division loop runs in this process: its processor time
      // leaves out the time other programs on the machine take from it. A
      // program runs in a child, so only the wall-clock time counts it.
      const bool inProcess = name.rfind("solve/", 0) == 0 || name.rfind("divide/", 0) == 0;
      const double time = inProcess ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_[name] = time;
      } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        median_[name] = time;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const double plain = find("solve/plain");
    const double chain = find("solve/chain_bound");
    std::printf("\n%-18s %10s %14s %10s %14s\n", "median", "cpu ms", "x chain_bound", "x bound",
                "plain / this");
    for (const auto& [name, time] : median_) {
      if (name.rfind("solve/", 0) != 0) continue;
      const std::string path = shortName(name);
      std::printf("%-18s %10.3f", path.c_str(), time);
      printRatio(time, chain);
      const double division = divisionBound(path);
      if (path == "solve/chain_bound" || division <= 0.0 || chain <= 0.0) {
        std::printf(" %10s", "-");
      } else {
        std::printf(" %9.2fx", time / std::max(chain, division));
      }
      printRatio(plain, time);
      std::printf("\n");
    }
    printBounds(chain);
    printChosenPath();
    const double program = find("program/lortest");
    const double empty = find("program/empty");
    if (program > 0.0) {
      std::printf("\n%-18s %10s %14s\n", "", "wall ms", "x empty");
      std::printf("%-18s %10.3f\n", "program/empty", empty);
      std::printf("%-18s %10.3f", "program/lortest", program);
      printRatio(program, empty);
      std::printf("\n");
    }
    std::fflush(stdout);
  }

private:
  // Nanoseconds per division instruction of `lanes` doubles, from its
  // benchmark, or 0 when it did not run.
  double nanosecondsPerDivision(int lanes) const {
    const division_throughput::Width* width = division_throughput::widthOf(lanes);
    if (width == nullptr) return 0.0;
    return find(std::string("divide/") + width->name) * 1.0e3 / kDivisionsPerIteration; // us
  }

  // The division bound of a solve in milliseconds: the divisions it issues,
  // one after another at the divider's throughput. The lane solver's steps
  // are the chain's line solves, 2*(sweeps-1) + M; each divides at every
  // position kLineLanes lanes, in whole vectors and single tail lanes. The
  // plain solver divides once per point and sweep. 0 when a division
  // benchmark it needs did not run.
  double divisionBound(const std::string& path) const {
    const double scalar = nanosecondsPerDivision(1);
    if (chainSweeps == 0 || scalar <= 0.0) return 0.0;
    if (path == "solve/plain") return chainSweeps * static_cast<double>(kGridPoints) * scalar / 1e6;
    const SolverPaths paths = supportedSolverPaths();
    for (int p = 0; p < paths.count; ++p) {
      if (path != std::string("solve/") + solverPathName(paths.path[p])) continue;
      const int lanes = widthOfPath(paths.path[p]);
      const double vector = nanosecondsPerDivision(lanes);
      if (vector <= 0.0) return 0.0;
      const double steps = 2.0 * (chainSweeps - 1) + kLineLength;
      const double perPosition =
          static_cast<double>(lane_solver::kLineLanes / lanes) * vector + // whole vectors
          static_cast<double>(lane_solver::kLineLanes % lanes) * scalar;  // tail lanes
      return steps * kLineLength * perPosition / 1e6;
    }
    return 0.0;
  }

  // Each division width's time per instruction, and each path's bounds.
  void printBounds(double chain) const {
    std::printf("\n%-18s %10s %14s\n", "division", "ns/div", "ns/double");
    for (const division_throughput::Width& width : division_throughput::kWidths) {
      const double ns = nanosecondsPerDivision(width.lanes);
      if (ns <= 0.0) continue;
      std::printf("%-18s %10.3f %14.3f\n", (std::string("divide/") + width.name).c_str(), ns,
                  ns / width.lanes);
    }
    std::printf("\n%-18s %10s %14s %10s\n", "bound", "chain ms", "division ms", "x chain");
    for (const auto& [name, time] : median_) {
      const std::string path = shortName(name);
      const double division = divisionBound(path);
      if (division <= 0.0) continue;
      std::printf("%-18s %10.3f %14.3f", path.c_str(), chain, division);
      printRatio(division, chain);
      std::printf("\n");
    }
  }

  // The path the program runs, and its time beside the fastest path's.
  void printChosenPath() const {
    const std::string chosen = std::string("solve/") + solverPathName(fastestSolverPath());
    double fastest = 0.0;
    std::string fastestName;
    const SolverPaths paths = supportedSolverPaths();
    for (int p = 0; p < paths.count; ++p) {
      const std::string name = std::string("solve/") + solverPathName(paths.path[p]);
      const double time = find(name);
      if (time > 0.0 && (fastest <= 0.0 || time < fastest)) {
        fastest = time;
        fastestName = name;
      }
    }
    std::printf("\nthe program runs %s", chosen.c_str());
    const double time = find(chosen);
    if (time > 0.0 && fastest > 0.0) {
      std::printf(": %.2fx the fastest path's median (%s)", time / fastest, fastestName.c_str());
    }
    std::printf("\n");
  }

  // Median of a benchmark by its name, or 0 when it did not run.
  double find(const std::string& name) const {
    const auto found = median_.find(name + "/real_time");
    return found == median_.end() ? 0.0 : found->second;
  }
  static std::string shortName(const std::string& name) {
    return name.substr(0, name.rfind("/real_time"));
  }
  static void printRatio(double numerator, double denominator) {
    if (numerator > 0.0 && denominator > 0.0) {
      std::printf(" %13.2fx", numerator / denominator);
    } else {
      std::printf(" %14s", "-");
    }
  }

  std::map<std::string, double> median_; // run name -> median real time per iteration
};

} // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark(
      "solve/plain",
      [](benchmark::State& state) { benchSolve(state, [] { solveLineRelaxationPlain(problem); }); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("solve/chain_bound", benchChainBound)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  const SolverPaths paths = supportedSolverPaths();
  for (int p = 0; p < paths.count; ++p) {
    const SolverPath path = paths.path[p];
    const std::string name = std::string("solve/") + solverPathName(path);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [path](benchmark::State& state) {
                                   benchSolve(state,
                                              [path] { solveLineRelaxationOn(problem, path); });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const division_throughput::Width& width : division_throughput::kWidths) {
    if (!width.runsHere()) continue;
    benchmark::RegisterBenchmark((std::string("divide/") + width.name).c_str(),
                                 [&width](benchmark::State& state) { benchDivision(state, width); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }
#if !defined(_WIN32)
  benchmark::RegisterBenchmark(
      "program/lortest", [](benchmark::State& state) { benchProgram(state, LORTEST_PROGRAM); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(
      "program/empty", [](benchmark::State& state) { benchProgram(state, LORTEST_EMPTY_PROGRAM); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#endif

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
