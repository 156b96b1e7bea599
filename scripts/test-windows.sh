#!/usr/bin/env bash
# Cross-builds the program and its tests for Windows with MinGW-w64, warnings
# as errors, and runs them under Wine: every windows-* platform of
# cmake/platforms.txt (windows-x86_64: preset "windows", in build/windows).
# Runs the unit tests, the Windows backend's tests and the program's own
# checks through CTest, lortest.exe itself, which must exit with status 0 and
# leaves its report in build/windows/run/TEST.REZ, and the host build's
# end-to-end test (build/test, preset "test") run against lortest.exe (exact
# bytes of the report on the console and in TEST.REZ).
# Wine gets a private prefix in build/wineprefix and needs no display.
# Skips, with exit status 0, when the cross compiler or Wine cannot be had;
# under CI=true that is a failure.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

skip() { skip_or_fail test-windows "$1"; }

mapfile -t chosen < <(platform_names | grep '^windows-')
needed=(cmake ninja-build g++ libgtest-dev googletest)
for name in "${chosen[@]}"; do
  read_platform "$name"
  needed+=("${packages[@]}")
done
if ! "$root/scripts/deps.sh" "${needed[@]}"; then
  skip "the MinGW-w64 cross compiler or Wine could not be installed"
fi

# Programs run through scripts/wine-emulator.sh, the platforms' runner.
find_wine
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  skip "no Wine loader or server found after installing wine64"
fi

# The host's end-to-end test (preset "test"), run against each lortest.exe.
cd "$root"
host="$root/build/test"
cmake --preset test >/dev/null
cmake --build --preset test --target end_to_end_test

# Wine's prefix (build/wineprefix) is shared by every Windows build; one
# server serves every program of this script.
export WINEPREFIX="$root/build/wineprefix"
trap stop_wine_server EXIT
keep_wine_server

for name in "${chosen[@]}"; do
  read_platform "$name"
  build="$root/build/$test_preset"
  echo "test-windows: $platform: build (preset $test_preset)"
  build_preset "$test_preset"

  echo "test-windows: $platform: unit tests and the Windows backend's tests $how"
  test_build "$test_preset" </dev/null

  work="$build/run"
  rm -rf "$work"
  mkdir -p "$work"

  check_program_run "test-windows: $platform" "$build/driver/lortest.exe" "$work" "$host"
done
