#!/usr/bin/env bash
# Cross-builds the program and its tests for Linux on other processors,
# warnings as errors and linked statically, into build/cross-<processor>, and
# runs them under qemu-user: the unit tests through CTest, the program itself,
# which must exit with status 0 and leaves its report in
# build/cross-<processor>/run/TEST.REZ, and the host build's end-to-end test
# run against the emulated program (exact bytes of the report on the console
# and in TEST.REZ).
#
# Usage: scripts/test-cross.sh [aarch64|s390x ...]   (both when none is named)
#
# Skips, with exit status 0, when a cross compiler or qemu cannot be had; under
# CI=true that is a failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
processors=("$@")
[ ${#processors[@]} -gt 0 ] || processors=(aarch64 s390x)

# CI always runs these tests: there a missing tool is a failure, not a skip.
skip() {
  if [ -n "${CI:-}" ]; then
    echo "test-cross: FAILED: $1" >&2
    exit 1
  fi
  echo "test-cross: SKIPPED: $1" >&2
  exit 0
}

packages=(cmake ninja-build g++ libgtest-dev googletest qemu-user)
for processor in "${processors[@]}"; do
  case "$processor" in
  aarch64 | s390x) packages+=("g++-$processor-linux-gnu") ;;
  *)
    echo "test-cross: unknown processor $processor (aarch64 or s390x)" >&2
    exit 2
    ;;
  esac
done
if ! "$root/scripts/deps.sh" "${packages[@]}"; then
  skip "the cross compilers or qemu-user could not be installed"
fi
for processor in "${processors[@]}"; do
  command -v "$processor-linux-gnu-g++" >/dev/null || skip "no $processor-linux-gnu-g++"
  command -v "qemu-$processor" >/dev/null || skip "no qemu-$processor"
done

# The host build's end-to-end test, run against each emulated program.
host="$root/build/cross-host"
cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORTEST_WERROR=ON >/dev/null
cmake --build "$host" --target end_to_end_test

for processor in "${processors[@]}"; do
  build="$root/build/cross-$processor"
  qemu=$(command -v "qemu-$processor")
  echo "test-cross: $processor: build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORTEST_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$processor-linux-gnu.cmake" >/dev/null
  cmake --build "$build"
  program="$build/driver/lortest"
  if readelf -l "$program" | grep -q 'INTERP'; then
    echo "test-cross: FAILED: $program is not linked statically" >&2
    exit 1
  fi

  echo "test-cross: $processor: unit tests under qemu-$processor"
  ctest --test-dir "$build" --output-on-failure -j2 </dev/null

  echo "test-cross: $processor: lortest"
  work="$build/run"
  rm -rf "$work"
  mkdir -p "$work"
  status=0
  (cd "$work" && "$qemu" "$program" </dev/null >console.txt) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "test-cross: FAILED: lortest exited with status $status under qemu-$processor" >&2
    exit 1
  fi
  echo "test-cross: $processor: lortest exited with status 0 ($(wc -l <"$work/console.txt") console lines)"

  echo "test-cross: $processor: end-to-end test of lortest under qemu-$processor"
  LORTEST_RUNNER="$qemu" LORTEST_PROGRAM="$program" "$host/tests/end_to_end_test" </dev/null
done
