#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (tests/.clang-tidy for the
# tests) over every source in the compilation database of a build, by default
# build/test as test.sh makes it. Any finding fails.
#
# Usage: scripts/check-tidy.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
use_compile_database "$@"
log="$build/clang-tidy.log"
status=0
run-clang-tidy -p "$build" -quiet -j 2 "$root/(driver|numerics|timing|report|platform|tests|bench)/" \
  >"$log" 2>&1 || status=$?
# Only the findings, without the per-file command lines and warning counts.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -vE '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Enabled checks:|Running clang-tidy|$)' || true
if [ "$status" -ne 0 ]; then
  echo "clang-tidy: findings above (full output in $log)"
  exit 1
fi
echo "clang-tidy: no findings in $(grep -c '"file"' "$build/compile_commands.json") sources"
