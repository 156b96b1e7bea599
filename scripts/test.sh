#!/usr/bin/env bash
# Builds the program and every test with warnings as errors (preset "test")
# and runs them all: checks the formatting and runs clang-tidy and cppcheck
# over the sources; runs the Windows build under Wine; checks that every
# compiler and flag set of the matrix, and the Windows build, give the same
# report (check-reproducible.sh); writes the release archives into a
# temporary directory and checks that they unpack and that their programs
# give the report (check-release.sh); and last runs the native tests, whose
# CTest summary closes the output.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ clang libclang-rt-dev binutils cmake ninja-build libgtest-dev \
  libfaketime clang-format clang-tidy cppcheck python3
build="$root/build/test"
cd "$root"
cmake --preset test >/dev/null
cmake --build --preset test
"$root/scripts/check-format.sh"
"$root/scripts/check-tidy.sh" "$build"
"$root/scripts/check-cppcheck.sh" "$build"

# The Windows build under Wine (outside CI it skips with a message when the
# cross compiler or Wine cannot be installed); its report joins the matrix.
windowsRez="$root/build/windows/run/TEST.REZ"
rm -f "$windowsRez"
"$root/scripts/test-windows.sh"
if [ -f "$windowsRez" ]; then
  "$root/scripts/check-reproducible.sh" --windows-rez "$windowsRez"
else
  "$root/scripts/check-reproducible.sh"
fi

"$root/scripts/check-release.sh"

ctest --preset test
