#!/usr/bin/env bash
# Release archives for every platform of cmake/platforms.txt, each program
# checked before it is packed, and SHA256SUMS. See scripts/release.py (--help).
#
# Usage: scripts/release.sh [--platforms NAME,...] [OUTDIR]
set -euo pipefail
"$(dirname "${BASH_SOURCE[0]}")/deps.sh" python3
exec python3 "$(dirname "${BASH_SOURCE[0]}")/release.py" "$@"
