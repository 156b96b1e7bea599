#!/usr/bin/env bash
# Cross-builds the program and its tests for Linux on other processors, with
# warnings as errors and linked statically, and runs them under their runner
# (qemu-user): every platform of cmake/platforms.txt that is Linux and has a
# runner, or those named (by platform or by test preset). Each is built in
# build/<test preset> (preset "aarch64": build/aarch64), and then run there:
# the unit tests through CTest, the program itself, which must exit with
# status 0 and leaves its report in build/<test preset>/run/TEST.REZ, and the
# host build's end-to-end test (build/test, preset "test") run against the
# emulated program (exact bytes of the report on the console and in
# TEST.REZ).
#
# Usage: scripts/test-cross.sh [PLATFORM ...]   (e.g. linux-aarch64 or aarch64)
#
# Skips, with exit status 0, when a cross compiler or a runner cannot be had;
# under CI=true that is a failure.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"

skip() { skip_or_fail test-cross "$1"; }

named=("$@")
[ ${#named[@]} -gt 0 ] || mapfile -t named < <(platform_names)
chosen=()
needed=(cmake ninja-build g++ libgtest-dev googletest)
for name in "${named[@]}"; do
  if ! read_platform "$name"; then
    echo "test-cross: no platform $name in cmake/platforms.txt" >&2
    exit 2
  fi
  if [[ $platform != linux-* ]] || [ ${#runner[@]} -eq 0 ]; then
    [ $# -eq 0 ] && continue
    echo "test-cross: $name is not Linux on another processor" >&2
    exit 2
  fi
  chosen+=("$platform")
  needed+=("${packages[@]}")
done
if ! "$root/scripts/deps.sh" "${needed[@]}"; then
  skip "the cross compilers or their runners could not be installed"
fi
for name in "${chosen[@]}"; do
  read_platform "$name"
  command -v "${runner[0]}" >/dev/null || skip "no ${runner[0]} for $platform"
done

# The host's end-to-end test (preset "test"), run against each emulated program.
cd "$root"
host="$root/build/test"
cmake --preset test >/dev/null
cmake --build --preset test --target end_to_end_test

for name in "${chosen[@]}"; do
  read_platform "$name"
  build="$root/build/$test_preset"
  echo "test-cross: $platform: build (preset $test_preset)"
  build_preset "$test_preset"
  program="$build/driver/lortest"
  if readelf -l "$program" | grep -q 'INTERP'; then
    echo "test-cross: FAILED: $program is not linked statically" >&2
    exit 1
  fi

  echo "test-cross: $platform: unit tests $how"
  test_build "$test_preset"

  check_program_run "test-cross: $platform" "$program" "$build/run" "$host" 2
done
