#!/usr/bin/env bash
# Builds the benchmarks (preset "bench", release) and runs them: the plain
# solver and every solver path this processor runs on the fixed problem, the
# solve's dependency chain, and the whole program and an empty program linked
# as it is, as processes; medians of repetitions, then each path's time as a
# multiple of the chain and its speed-up over the plain solver, and the whole
# program's time as a multiple of the empty one's. Extra arguments go to
# Google Benchmark (for example --benchmark_repetitions=20 or
# --benchmark_filter=solve).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake ninja-build libbenchmark-dev
build="$root/build/bench"
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null)
# Repetitions of the benchmarks interleave in random order, so that a load
# from other programs weighs on all of them alike.
exec "$build/bench/lortest_bench" --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
