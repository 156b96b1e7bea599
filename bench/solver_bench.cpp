// Benchmarks: the plain solver and every solver path this processor runs on
// the fixed problem, the dependency chain that bounds any solve of it, and
// the whole program run as a process beside an empty one. After the usual
// table it prints each path's time as a multiple of the chain and its
// speed-up over the plain solver, and the whole program's time as a multiple
// of the empty program's, from the medians when repetitions are asked for.
//
//   lortest_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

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

#include "driver/run.h"
#include "numerics/grid_problem.h"
#include "numerics/line_relaxation.h"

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
      // A solve runs in this process: its processor time leaves out the
      // time other programs on the machine take from it. A program runs in a
      // child, so only the wall-clock time counts it.
      const double time =
          name.rfind("solve/", 0) == 0 ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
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
    std::printf("\n%-18s %10s %14s %14s\n", "median", "cpu ms", "x chain_bound", "plain / this");
    for (const auto& [name, time] : median_) {
      if (name.rfind("solve/", 0) != 0) continue;
      std::printf("%-18s %10.3f", shortName(name).c_str(), time);
      printRatio(time, chain);
      printRatio(plain, time);
      std::printf("\n");
    }
    const double program = find("program/lortest");
    const double empty = find("program/empty");
    if (program > 0.0) {
      std::printf("%-18s %10s %14s\n", "", "wall ms", "x empty");
      std::printf("%-18s %10.3f\n", "program/empty", empty);
      std::printf("%-18s %10.3f", "program/lortest", program);
      printRatio(program, empty);
      std::printf("\n");
    }
    std::fflush(stdout);
  }

private:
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
