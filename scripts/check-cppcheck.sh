#!/usr/bin/env bash
# Runs cppcheck (warning, performance and portability checks) over every
# source in the compilation database of a build, by default build/test as
# test.sh makes it. Findings that are answered are suppressed, with the reason,
# in .cppcheck-suppressions; any other finding fails.
#
# Usage: scripts/check-cppcheck.sh [BUILD_DIR]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
use_compile_database "$@"
cd "$root"
cppcheck --project="$build/compile_commands.json" --quiet -j 2 \
  --enable=warning,performance,portability --library=posix --library=googletest \
  --suppressions-list="$root/.cppcheck-suppressions" --inline-suppr --error-exitcode=1 \
  --template='{file}:{line}: {severity}: {message} [{id}]'
echo "cppcheck: no findings in $(grep -c '"file"' "$build/compile_commands.json") sources"
