#!/usr/bin/env bash
# Release archives for every platform, each program checked before it is
# packed, and SHA256SUMS. See scripts/release.py (--help).
#
# Usage: scripts/release.sh [--platforms NAME,...] [OUTDIR]
set -euo pipefail
"$(dirname "${BASH_SOURCE[0]}")/deps.sh" python3 cmake ninja-build g++ binutils \
  g++-mingw-w64-x86-64 wine64 g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user
exec python3 "$(dirname "${BASH_SOURCE[0]}")/release.py" "$@"
