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
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/windows"

# CI always runs these tests: there a missing tool is a failure, not a skip.
skip() {
  if [ -n "${CI:-}" ]; then
    echo "test-windows: FAILED: $1" >&2
    exit 1
  fi
  echo "test-windows: SKIPPED: $1" >&2
  exit 0
}

if ! "$root/scripts/deps.sh" cmake ninja-build g++ libgtest-dev g++-mingw-w64-x86-64 googletest wine64; then
  skip "the MinGW-w64 cross compiler or Wine could not be installed"
fi

# The 64-bit server of Debian's wine64, or whatever PATH offers; programs run
# through scripts/wine-emulator.sh, the build's emulator.
wine="$root/scripts/wine-emulator.sh"
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver64 || command -v wineserver || true)
if [ -z "$wineserver" ] || ! { [ -x /usr/lib/wine/wine64 ] || command -v wine64 || command -v wine; } >/dev/null; then
  skip "no Wine loader or server found after installing wine64"
fi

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
(cd "$work" && "$wine" "$build/tests/windows/platform_win32_check.exe" </dev/null)

echo "test-windows: unit tests"
ctest --preset windows </dev/null

echo "test-windows: lortest.exe"
status=0
(cd "$work" && "$wine" "$build/driver/lortest.exe" </dev/null >console.txt) || status=$?
if [ "$status" -ne 0 ]; then
  echo "test-windows: FAILED: lortest.exe exited with status $status" >&2
  exit 1
fi
echo "test-windows: lortest.exe exited with status 0 ($(wc -l <"$work/console.txt") console lines)"

echo "test-windows: end-to-end test of lortest.exe"
LORTEST_RUNNER="$wine" LORTEST_PROGRAM="$build/driver/lortest.exe" \
  "$host/tests/end_to_end_test" </dev/null
