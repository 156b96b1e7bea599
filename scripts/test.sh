#!/usr/bin/env bash
# Builds the program and every test with warnings as errors and runs them all.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake ninja-build libgtest-dev libfaketime
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORTEST_WERROR=ON >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j2

# The Windows build under Wine (skips with a message when it cannot be set up).
"$root/scripts/test-windows.sh"
