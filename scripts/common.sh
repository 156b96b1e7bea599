# shellcheck shell=bash
# Shell functions shared by the scripts beside this file; sourced, never run:
#   . "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Sets root, the top of the tree.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# skip_or_fail NAME REASON: a test script that cannot get its tools skips,
# with exit status 0; under CI, which always runs it, that is a failure.
skip_or_fail() {
  if [ -n "${CI:-}" ]; then
    echo "$1: FAILED: $2" >&2
    exit 1
  fi
  echo "$1: SKIPPED: $2" >&2
  exit 0
}

# use_compile_database [BUILD_DIR]: sets build to BUILD_DIR, by default
# build/test as test.sh makes it, and stops with status 2 when that build has
# no compilation database for the static checks to read.
use_compile_database() {
  build="${1:-$root/build/test}"
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "error: no compile_commands.json in $build; configure that build first" >&2
    exit 2
  fi
}

# find_wine: sets wine and wineserver to the 64-bit loader and server of
# Debian's wine64, or to what PATH offers; each empty when there is none.
find_wine() {
  wine=/usr/lib/wine/wine64
  wineserver=/usr/lib/wine/wineserver64
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
  [ -x "$wineserver" ] || wineserver=$(command -v wineserver64 || command -v wineserver || true)
}

# check_program_run TAG RUNNER PROGRAM WORK HOST [HOW]: runs PROGRAM once
# through RUNNER in the fresh directory WORK (its report stays there as
# WORK/TEST.REZ), fails unless it exits with status 0, then runs the end-to-end
# test of the host build HOST against it. TAG starts every line; HOW (for
# example " under qemu-s390x") ends the lines that name the program.
check_program_run() {
  local tag=$1 runner=$2 program=$3 work=$4 host=$5 how=${6:-}
  local name status=0
  name=$(basename "$program")
  echo "$tag: $name"
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && "$runner" "$program" </dev/null >console.txt) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$tag: FAILED: $name exited with status $status$how" >&2
    exit 1
  fi
  echo "$tag: $name exited with status 0 ($(wc -l <"$work/console.txt") console lines)"
  echo "$tag: end-to-end test of $name$how"
  LORTEST_RUNNER="$runner" LORTEST_PROGRAM="$program" "$host/tests/end_to_end_test" </dev/null
}
