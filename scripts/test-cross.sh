#!/usr/bin/env bash
# Cross-builds the program and its tests for Linux on other processors,
# warnings as errors and linked statically, into build/<processor> (presets
# "aarch64" and "s390x"), and
# runs them under qemu-user: the unit tests through CTest, the program itself,
# which must exit with status 0 and leaves its report in
# build/<processor>/run/TEST.REZ, and the host build's end-to-end test
# run against the emulated program (exact bytes of the report on the console
# and in TEST.REZ).
#
# Usage: scripts/test-cross.sh [aarch64|s390x ...]   (both when none is named)
#
# Skips, with exit status 0, when a cross compiler or qemu cannot be had; under
# CI=true that is a failure.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
processors=("$@")
[ ${#processors[@]} -gt 0 ] || processors=(aarch64 s390x)

skip() { skip_or_fail test-cross "$1"; }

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

# The host's end-to-end test (preset "test"), run against each emulated program.
cd "$root"
host="$root/build/test"
cmake --preset test >/dev/null
cmake --build --preset test --target end_to_end_test

for processor in "${processors[@]}"; do
  build="$root/build/$processor"
  qemu=$(command -v "qemu-$processor")
  echo "test-cross: $processor: build"
  cmake --preset "$processor" >/dev/null
  cmake --build --preset "$processor"
  program="$build/driver/lortest"
  if readelf -l "$program" | grep -q 'INTERP'; then
    echo "test-cross: FAILED: $program is not linked statically" >&2
    exit 1
  fi

  echo "test-cross: $processor: unit tests under qemu-$processor"
  ctest --preset "$processor" </dev/null

  check_program_run "test-cross: $processor" "$qemu" "$program" "$build/run" "$host" \
    " under qemu-$processor"
done
