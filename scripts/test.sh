#!/usr/bin/env bash
# Builds the program and every test with warnings as errors and runs them all;
# checks the formatting and runs clang-tidy and cppcheck over the sources;
# then checks that every compiler and flag set of the matrix gives the same
# report (check-reproducible.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ clang libclang-rt-dev binutils cmake ninja-build libgtest-dev \
  libfaketime clang-format clang-tidy cppcheck
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORTEST_WERROR=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300
"$root/scripts/check-format.sh"
"$root/scripts/check-tidy.sh" "$build"
"$root/scripts/check-cppcheck.sh" "$build"
"$root/scripts/check-reproducible.sh"
