#!/usr/bin/env bash
# Cross-builds the program and its tests for 64-bit Windows with MinGW-w64,
# warnings as errors, into build/windows (preset "windows"), and runs them
# under Wine: the Windows backend's checks, the unit tests and the program's
# own checks through CTest, lortest.exe itself, which must exit with status 0,
# and the host build's end-to-end test run against lortest.exe (exact bytes
# of the report on the console and in TEST.REZ).
# Wine gets a private prefix in build/wineprefix and needs no display.
# Skips, with exit status 0, when the cross compiler or Wine cannot be had.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$root/build/windows"

skip() { skip_or_fail test-windows "$1"; }

if ! "$root/scripts/deps.sh" cmake ninja-build g++ libgtest-dev g++-mingw-w64-x86-64 googletest wine64; then
  skip "the MinGW-w64 cross compiler or Wine could not be installed"
fi

# Programs run through scripts/wine-emulator.sh, the build's emulator.
find_wine
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  skip "no Wine loader or server found after installing wine64"
fi
emulator="$root/scripts/wine-emulator.sh"

cmake --preset windows >/dev/null
cmake --build --preset windows
host="$build/host"
cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORTEST_WERROR=ON >/dev/null
cmake --build "$host" --target end_to_end_test

# Wine's prefix (build/wineprefix) is shared by every Windows build; the
# emulator creates it on first use.
export WINEPREFIX="$root/build/wineprefix"
trap 'WINEPREFIX="$WINEPREFIX" "$wineserver" -k >/dev/null 2>&1 || true' EXIT

echo "test-windows: Windows backend checks"
work="$build/run"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && "$emulator" "$build/tests/windows/platform_win32_check.exe" </dev/null)

echo "test-windows: unit tests"
ctest --preset windows </dev/null

check_program_run test-windows "$emulator" "$build/driver/lortest.exe" "$work" "$host"
