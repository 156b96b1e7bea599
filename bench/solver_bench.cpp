// Benchmarks: the plain solver and every solver path this processor runs on
// the fixed problem, and the whole program run as a process. After the usual
// table it prints each path's speed-up over the plain solver, from the
// medians when repetitions are asked for.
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

#if !defined(_WIN32)
// The program from start to exit, in a directory of its own, console output
// discarded.
void benchProgram(benchmark::State& state) {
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
      execl(LORTEST_PROGRAM, LORTEST_PROGRAM, static_cast<char*>(nullptr));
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

// The console table, then the speed-ups over solve/plain.
class SpeedupReporter : public benchmark::ConsoleReporter {
public:
  SpeedupReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        median_[name] = run.GetAdjustedRealTime();
      } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
        median_[name] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto plain = median_.find("solve/plain/real_time");
    if (plain == median_.end()) return;
    std::printf("\nSpeed-up over the plain solver (median times):\n");
    for (const auto& [name, time] : median_) {
      if (name.rfind("solve/", 0) != 0 || name == plain->first) continue;
      std::printf("  %-26s %6.1fx\n", name.c_str(), plain->second / time);
    }
    std::fflush(stdout);
  }

private:
  std::map<std::string, double> median_; // run name -> median real time per iteration
};

} // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark(
      "solve/plain",
      [](benchmark::State& state) { benchSolve(state, [] { solveLineRelaxationPlain(problem); }); })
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
  benchmark::RegisterBenchmark("program/lortest", benchProgram)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
#endif

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SpeedupReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
