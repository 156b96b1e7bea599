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

# The table of platforms, cmake/platforms.txt (its opening comment describes
# the columns).
platforms_table="$root/cmake/platforms.txt"

# platform_names: the platforms of the table, one a line, in table order.
platform_names() {
  awk '!/^#/ && NF { print $1 }' "$platforms_table"
}

# read_platform NAME: reads the row whose platform or test preset is NAME
# into platform, debian, test_preset, release_preset and archive, the array
# packages, the array runner (empty for a native platform; a path from the top
# of the tree made absolute) and how ("natively", "under Wine", "under
# qemu-s390x"); returns 1 when there is no such row. The processor, triplet
# and flags columns are the toolchain files' (cmake/platform-row.cmake).
read_platform() {
  local row package_list runner_words
  row=$(awk -v name="$1" '!/^#/ && NF && ($1 == name || $3 == name) { print; exit }' \
    "$platforms_table")
  [ -n "$row" ] || return 1
  # shellcheck disable=SC2034 # set for the caller
  read -r platform debian test_preset release_preset archive package_list _ _ _ runner_words \
    <<<"$row"
  # shellcheck disable=SC2034 # set for the caller
  IFS=, read -ra packages <<<"$package_list"
  read -ra runner <<<"$runner_words"
  how="under $runner_words"
  if [ "$runner_words" = - ]; then
    runner=()
    how=natively
  elif [[ ${runner[0]} == */* ]]; then
    runner[0]="$root/${runner[0]}"
  fi
  [[ $(basename "${runner[0]:-}") != wine* ]] || how="under Wine"
}

# A platform's presets are configure presets alone: its build is
# build/<preset>, and its tests run there with the options of the test
# presets' "base-test" in CMakePresets.json.
ctest_options=(--output-on-failure --parallel 2 --timeout 300 --no-tests=error)

# build_preset PRESET: configures the preset PRESET and builds it in
# build/PRESET.
build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build "$root/build/$1"
}

# test_build PRESET: runs the tests of build/PRESET through CTest.
test_build() {
  ctest --test-dir "$root/build/$1" "${ctest_options[@]}" </dev/null
}

# keep_wine_server: where Wine is installed, starts one Wine server for the
# prefix of scripts/wine-emulator.sh and keeps it until stop_wine_server, which
# the caller's EXIT trap runs. A server left to quit a moment after each
# program races the start of the next one, which then dies at its start with
# an empty output. The server and the services that the first program starts
# get none of our standard streams, so that nothing that waits for the end of
# a program's output waits for them. The first run also creates the prefix.
# A script started by one that keeps a server uses that server.
keep_wine_server() {
  find_wine
  [ -n "$wine" ] && [ -n "$wineserver" ] || return 0
  [ -z "${LORTEST_WINE_SERVER_KEPT:-}" ] || return 0
  export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
  export LORTEST_WINE_SERVER_KEPT=1
  wine_server_kept_here=1
  "$root/scripts/wine-emulator.sh" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  "$wineserver" -w
  "$wineserver" -p </dev/null >/dev/null 2>&1
  "$root/scripts/wine-emulator.sh" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

# stop_wine_server: ends the server that keep_wine_server started here.
stop_wine_server() {
  [ -n "${wine_server_kept_here:-}" ] || return 0
  "$wineserver" -k >/dev/null 2>&1 || true
}

# check_program_run TAG PROGRAM WORK HOST [SHARDS]: runs PROGRAM once through
# the runner of the platform last read by read_platform, in the fresh
# directory WORK (its report stays there as WORK/TEST.REZ), fails unless it
# exits with status 0, then runs the end-to-end test of the host build HOST
# against it, split into SHARDS parts (1 by default) run side by side, so that
# the cores share an emulator's slow runs; each part's output follows when
# all have ended. TAG starts every line.
check_program_run() {
  local tag=$1 program=$2 work=$3 host=$4 shards=${5:-1}
  local name status=0 shard pids=()
  name=$(basename "$program")
  echo "$tag: $name $how"
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && "${runner[@]}" "$program" </dev/null >console.txt) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$tag: FAILED: $name exited with status $status $how" >&2
    exit 1
  fi
  echo "$tag: $name exited with status 0 ($(wc -l <"$work/console.txt") console lines)"
  echo "$tag: end-to-end test of $name $how"
  if [ "$shards" -eq 1 ]; then
    LORTEST_RUNNER="${runner[*]}" LORTEST_PROGRAM="$program" "$host/tests/end_to_end_test" </dev/null
    return
  fi
  for ((shard = 0; shard < shards; shard++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard LORTEST_RUNNER="${runner[*]}" \
      LORTEST_PROGRAM="$program" "$host/tests/end_to_end_test" </dev/null \
      >"$work/end-to-end-$shard.log" 2>&1 &
    pids+=($!)
  done
  for ((shard = 0; shard < shards; shard++)); do
    wait "${pids[$shard]}" || status=$?
    cat "$work/end-to-end-$shard.log"
  done
  if [ "$status" -ne 0 ]; then
    echo "$tag: FAILED: the end-to-end test of $name $how" >&2
    exit 1
  fi
}
