#!/usr/bin/env bash
# Checks that every C++ source and header is formatted as .clang-format says.
# Prints the places that differ; fix them with clang-format -i FILE.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.h' '*.cpp')
else
  mapfile -t files < <(find driver numerics timing report platform tests bench \
    \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
fi
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "clang-format: ${#files[@]} files formatted"
else
  echo "clang-format: the files above are not formatted (clang-format -i FILE)"
  exit 1
fi
