#!/usr/bin/env bash
# Builds the program and every test with warnings as errors and runs them all:
# the Windows build under Wine first, then the native tests, whose CTest
# summary closes the output.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake ninja-build libgtest-dev libfaketime
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORTEST_WERROR=ON >/dev/null
cmake --build "$build"

# The Windows build under Wine (outside CI it skips with a message when the
# cross compiler or Wine cannot be installed).
"$root/scripts/test-windows.sh"

ctest --test-dir "$build" --output-on-failure -j2
