#!/usr/bin/env bash
# What bounds the step kernel's loop on each processor model, by llvm-mca:
# configures the preset "bench" (release flags), compiles the AVX2 and
# AVX-512 kernels to assembly and runs scripts/mca.py on their elimination
# loop for Sapphire Rapids, Ice Lake and Skylake servers and Zen 3, 4 and 5,
# or the models given as arguments (llvm-mca-19 -mcpu=help lists them).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# LLVM 19: the first of Debian's LLVMs that knows Zen 4 and Zen 5.
"$root/scripts/deps.sh" g++ cmake ninja-build libbenchmark-dev python3 llvm-19
(cd "$root" && cmake --preset bench >/dev/null)
exec python3 "$root/scripts/mca.py" "$root/build/bench" llvm-mca-19 "$@"
