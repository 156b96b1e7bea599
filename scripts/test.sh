#!/usr/bin/env bash
# Builds the program and every test with warnings as errors and runs them all:
# checks the formatting and runs clang-tidy and cppcheck over the sources; runs
# the Windows build under Wine; checks that every compiler and flag set of the
# matrix, and the Windows build, give the same report (check-reproducible.sh);
# and last runs the native tests, whose CTest summary closes the output.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ clang libclang-rt-dev binutils cmake ninja-build libgtest-dev \
  libfaketime strace clang-format clang-tidy cppcheck
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORTEST_WERROR=ON >/dev/null
cmake --build "$build"
"$root/scripts/check-format.sh"
"$root/scripts/check-tidy.sh" "$build"
"$root/scripts/check-cppcheck.sh" "$build"

# The Windows build under Wine (outside CI it skips with a message when the
# cross compiler or Wine cannot be installed); its report joins the matrix.
windowsRez="$root/build/windows/run/TEST.REZ"
rm -f "$windowsRez"
"$root/scripts/test-windows.sh"
if [ -f "$windowsRez" ]; then
  LORTEST_WINDOWS_REZ="$windowsRez" "$root/scripts/check-reproducible.sh"
else
  "$root/scripts/check-reproducible.sh"
fi

ctest --test-dir "$build" --output-on-failure -j2 --timeout 300
