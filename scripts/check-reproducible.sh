#!/usr/bin/env bash
# The same report however the program is built.
#
# Builds the program with g++ and clang++, each at -O0, -O2 and
# -O3 -march=native, and with each compiler once with AddressSanitizer and
# UndefinedBehaviorSanitizer; every build has -ffp-contract=off and the other
# settings of cmake/CompilerSettings.cmake and warnings as errors. Each build
# runs its end-to-end tests (the sanitizer builds run every test), then runs
# the program once in a fresh directory and keeps its TEST.REZ. The kept
# reports must be byte-identical apart from the elapsed-time record, the last
# one (" TIMER = ... SEC"). The program of every build must also hold no
# fused multiply-add instruction. Prints a table of builds and results; exits
# non-zero when any build fails, any test fails, any report differs or a
# multiply-add is found.
#
# Usage: scripts/check-reproducible.sh [options] [BUILD...]
#   BUILD...              only the named builds (see the table below)
#   --windows-rez FILE    also compare FILE, a TEST.REZ written by the Windows
#                         build (as scripts/test-windows.sh makes it); the
#                         variable LORTEST_WINDOWS_REZ does the same
#   --extra-rez NAME=FILE also compare FILE, a TEST.REZ written elsewhere (such
#                         as under emulation by scripts/test-cross.sh), in a
#                         row named NAME; may be repeated
#   --negative-control    add the builds "gcc-O3-native-contract" and
#                         "clang-O3-native-contract": -O3 -march=native without
#                         -ffp-contract=off, so that each compiler fuses
#                         multiplies and adds as it does by default. Each must
#                         be caught, by a differing report or by the fused
#                         multiply-adds in its program (which fail a regular
#                         build); the script fails if one is not, or if any
#                         regular build fails. Not run by CI.
#
# Builds go to build/<name>, the kept reports to build/reproducible/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
results="$root/build/reproducible"
jobs=2

# name | compiler | compile and link flags (all of them: the CMake build type
# "Matrix" adds none) | what to build and run
#   e2e: the program and end_to_end_test, which is run
#   all: everything, and every test runs under CTest
native="-O3 -march=native -mprefer-vector-width=512 -DNDEBUG" # AVX-512 where the machine has it
sanitize="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
builds=(
  "gcc-O0|g++|-O0 -g|e2e"
  "gcc-O2|g++|-O2 -DNDEBUG|e2e"
  "gcc-O3-native|g++|$native|e2e"
  "clang-O0|clang++|-O0 -g|e2e"
  "clang-O2|clang++|-O2 -DNDEBUG|e2e"
  "clang-O3-native|clang++|$native|e2e"
  "asan-ubsan-gcc|g++|$sanitize|all"
  "asan-ubsan-clang|clang++|$sanitize|all"
)
controls=("gcc-O3-native-contract|g++|$native|e2e"
  "clang-O3-native-contract|clang++|$native|e2e")

windowsRez="${LORTEST_WINDOWS_REZ:-}"
extraRez=() # NAME=FILE of every report given
negativeControl=0
selected=()
while [ $# -gt 0 ]; do
  case "$1" in
  --windows-rez)
    windowsRez="${2:?--windows-rez needs a file}"
    shift 2
    ;;
  --extra-rez)
    [[ ${2:-} =~ ^[A-Za-z0-9_.-]+=.+$ ]] || {
      echo "--extra-rez needs NAME=FILE" >&2
      exit 2
    }
    extraRez+=("$2")
    shift 2
    ;;
  --negative-control)
    negativeControl=1
    shift
    ;;
  -h | --help)
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
    exit 0
    ;;
  -*)
    echo "unknown option: $1" >&2
    exit 2
    ;;
  *)
    selected+=("$1")
    shift
    ;;
  esac
done
[ -z "$windowsRez" ] || extraRez=("windows=$windowsRez" "${extraRez[@]}")
for entry in "${extraRez[@]}"; do
  if [ ! -f "${entry#*=}" ]; then
    echo "error: no ${entry%%=*} report at ${entry#*=}" >&2
    exit 2
  fi
done
if [ "$negativeControl" -eq 1 ]; then
  builds+=("${controls[@]}")
fi

# Sanitizer reports end the process with a non-zero status; the end-to-end
# tests hand these settings on to the program they run.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# The report without its last record, which must be the elapsed time and end
# in CR LF. Fails when it is not.
withoutTimer() {
  local file="$1"
  [ -s "$file" ] || return 1
  [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\n' ] || return 1
  tail -n 1 "$file" | grep -Eq $'^ TIMER = [ 0-9.-]{15} SEC\r$' || return 1
  head -n -1 "$file"
}

isControl() { [[ $1 == *-contract ]]; }

isSelected() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  isControl "$1"
}

mkdir -p "$results"
rm -f "$results"/*.REZ "$results"/*.report
rows=()      # name|compiler|flags of every build compared
passed=0
failures=0
goodReport='^(reference|identical)$'
goodTests='^(all pass|e2e pass|\(given\))$'
reference="" # the first report kept; every other is compared with it
declare -A controlVerdict controlFma verdictOf
declare -A testResult reportFile fusedOps

# Fused multiply-add instructions (FMA3 and FMA4) in a program.
countFusedOps() {
  objdump -d --no-show-raw-insn "$1" | grep -cE $'\tv?f(n)?m(add|sub)[a-z0-9]*\s' || true
}

runBuild() {
  local name="$1" compiler="$2" flags="$3" scope="$4"
  local dir="$root/build/$name"
  local log="$dir/check-build.log"
  local launcher=()
  isControl "$name" && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$root/scripts/drop-fp-contract-off.sh")
  mkdir -p "$dir"
  echo "== $name: $compiler $flags"
  testResult[$name]="not run"
  if ! {
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_BUILD_TYPE=Matrix -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
      -DLORTEST_WERROR=ON \
      "${launcher[@]}" &&
      if [ "$scope" = all ]; then
        cmake --build "$dir" -j "$jobs"
      else
        cmake --build "$dir" -j "$jobs" --target lortest end_to_end_test
      fi
  } >"$log" 2>&1; then
    tail -n 40 "$log"
    testResult[$name]="BUILD FAILED"
    return
  fi

  local testLog="$dir/check-tests.log"
  if [ "$scope" = all ]; then
    if ctest --test-dir "$dir" -j "$jobs" --timeout 300 --output-on-failure >"$testLog" 2>&1; then
      testResult[$name]="all pass"
    else
      testResult[$name]="FAILED"
    fi
  else
    if timeout 600 "$dir/tests/end_to_end_test" >"$testLog" 2>&1; then
      testResult[$name]="e2e pass"
    else
      testResult[$name]="e2e FAILED"
    fi
  fi
  if [ "${testResult[$name]}" = "all pass" ] || [ "${testResult[$name]}" = "e2e pass" ]; then
    grep -E '^\[  (PASSED|SKIPPED) |tests passed|\(Skipped\)' "$testLog" || true
  else
    grep -E '^\[  FAILED  \]|ERROR: |runtime error:|SUMMARY: |^[0-9]+ - ' "$testLog" | head -n 30 || true
    isControl "$name" || tail -n 30 "$testLog"
  fi

  if command -v objdump >/dev/null; then
    fusedOps[$name]=$(countFusedOps "$dir/driver/lortest")
  fi

  # One run of the program in a fresh directory, with a clean environment.
  local run
  run=$(mktemp -d)
  if (cd "$run" && timeout 300 env -i PATH="$PATH" ASAN_OPTIONS="$ASAN_OPTIONS" \
    UBSAN_OPTIONS="$UBSAN_OPTIONS" "$dir/driver/lortest" >console.txt 2>&1) &&
    [ -f "$run/TEST.REZ" ]; then
    cp "$run/TEST.REZ" "$results/$name.REZ"
    reportFile[$name]="$results/$name.REZ"
  else
    echo "the program failed:"
    grep -E 'ERROR: |runtime error:|SUMMARY: ' "$run/console.txt" | head -n 10 || true
    tail -n 10 "$run/console.txt" || true
  fi
  rm -rf "$run"
}

for entry in "${builds[@]}"; do
  IFS='|' read -r name compiler flags scope <<<"$entry"
  isSelected "$name" || continue
  runBuild "$name" "$compiler" "$flags" "$scope"
  shown="$flags"
  isControl "$name" && shown+=" (no -ffp-contract=off)"
  rows+=("$name|$compiler $("$compiler" -dumpversion)|$shown")
done
for entry in "${extraRez[@]}"; do
  name="${entry%%=*}"
  cp "${entry#*=}" "$results/$name.REZ"
  reportFile[$name]="$results/$name.REZ"
  testResult[$name]="(given)"
  rows+=("$name|$name build|${entry#*=}")
done
if [ ${#rows[@]} -eq 0 ]; then
  echo "error: no build named ${selected[*]}" >&2
  exit 2
fi

echo
printf '%-26s %-16s %-12s %-6s %-14s %-15s %s\n' build compiler tests fma "TEST.REZ" compared flags
for row in "${rows[@]}"; do
  IFS='|' read -r name compiler flags <<<"$row"
  digest="-"
  verdict=""
  file="${reportFile[$name]:-}"
  if [ -z "$file" ]; then
    verdict="NO REPORT"
  elif ! withoutTimer "$file" >"$results/$name.report"; then
    verdict="BAD LAST RECORD" # not the elapsed time, or no CR LF at its end
  else
    digest=$(sha256sum <"$results/$name.report" | cut -c1-12)
    if [ -z "$reference" ]; then
      reference="$name"
      verdict="reference"
    elif cmp -s "$results/$reference.report" "$results/$name.report"; then
      verdict="identical"
    else
      verdict="DIFFERS"
    fi
  fi
  verdictOf[$name]="$verdict"
  tests="${testResult[$name]}"
  fma="${fusedOps[$name]:--}"
  [ "$fma" = 0 ] && fma=none
  if isControl "$name"; then
    controlVerdict[$name]="$verdict"
    controlFma[$name]="$fma"
  elif [[ $verdict =~ $goodReport && $tests =~ $goodTests && $fma =~ ^(none|-)$ ]]; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
  fi
  printf '%-26s %-16s %-12s %-6s %-14s %-15s %s\n' "$name" "$compiler" "$tests" "$fma" "$digest" \
    "$verdict" "$flags"
done

# Show how every differing report differs, record by record.
for row in "${rows[@]}"; do
  IFS='|' read -r name _ <<<"$row"
  if [ "${verdictOf[$name]}" = DIFFERS ]; then
    echo
    echo "$name against $reference (records without the elapsed time; < $reference, > $name):"
    diff "$results/$reference.report" "$results/$name.report" | tr -d '\r' | head -n 40 || true
  fi
done

echo
for name in "${!controlVerdict[@]}"; do
  if [ "${controlVerdict[$name]}" = DIFFERS ]; then
    echo "negative control: $name writes a different report, as it must"
  elif [[ ! ${controlFma[$name]} =~ ^(none|-)$ ]]; then
    echo "negative control: $name writes the same report but holds ${controlFma[$name]} fused" \
      "multiply-adds, which fail a regular build"
  else
    echo "negative control FAILED: $name gave '${controlVerdict[$name]}': the check did not see it"
    failures=$((failures + 1))
  fi
done
echo "reproducible: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
