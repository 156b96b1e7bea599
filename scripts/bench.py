#!/usr/bin/env python3
"""Builds the benchmarks (preset "bench", release) and runs them: the plain
solver and every solver path this processor runs on the fixed problem, the
solve's dependency chain, this processor's division throughput at each vector
width, and the whole program and an empty program linked as it is, as
processes; medians of repetitions, then each path's time as a multiple of
the chain and of the solve's bound, its speed-up over the plain solver, and
the whole program's time as a multiple of the empty one's.

Repetitions interleave in random order, so that a load from other programs
weighs on all of them alike. Extra arguments go to Google Benchmark (for
example --benchmark_repetitions=20 or --benchmark_filter=solve).

Usage: scripts/bench.py [GOOGLE BENCHMARK OPTIONS...]
"""
import os
import sys

import project


def main():
    project.answer_help(__doc__)
    if not project.install(["g++", "cmake", "ninja-build", "libbenchmark-dev"]):
        return 1
    try:
        project.run_preset("bench", steps=("configure", "build"))
    except project.Failure as failure:
        print(f"bench: FAILED: {failure}", file=sys.stderr)
        return 1
    program = str(project.BUILD / "bench" / "bench" / "lortest_bench")
    os.execv(program, [program, "--benchmark_repetitions=10",
                       "--benchmark_enable_random_interleaving=true",
                       "--benchmark_report_aggregates_only=true", *sys.argv[1:]])


if __name__ == "__main__":
    sys.exit(main())
