#!/usr/bin/env bash
# Compiler launcher for the negative control of check_reproducible.py: runs
# the compile command it is given without -ffp-contract=off, so the compiler
# falls back to its own default and may fuse a*b+c into one multiply-add
# (g++ fuses across statements by default, clang++ within an expression).
# Never used by a real build.
set -euo pipefail
args=()
for arg in "$@"; do
  [ "$arg" = -ffp-contract=off ] || args+=("$arg")
done
exec "${args[@]}"
