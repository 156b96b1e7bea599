#!/usr/bin/env bash
# Compiler launcher for the negative control of check_reproducible.py: runs
# the compile command it is given without -ffp-contract=off, so the compiler
# falls back to its own default and may fuse a*b+c into one multiply-add
# (g++ fuses across statements by default, clang++ within an expression).
# Never used by a real build.
#
# Usage: scripts/drop-fp-contract-off.sh COMPILER ARGS...
set -euo pipefail
case "${1-}" in
-h | --help) sed -n '2,/^set/s/^# \{0,1\}//p' "$0" && exit 0 ;;
esac
args=()
for arg in "$@"; do
  [ "$arg" = -ffp-contract=off ] || args+=("$arg")
done
exec "${args[@]}"
