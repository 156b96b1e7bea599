#!/usr/bin/env bash
# Release archives for every platform of cmake/platforms.txt, each program
# checked before it is packed, and SHA256SUMS. See scripts/release.py (--help).
#
# Usage: scripts/release.sh [--platforms NAME,...] [--source-only] [OUTDIR]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$root/scripts/deps.sh" python3
# The Windows programs run under one Wine server (common.sh).
trap stop_wine_server EXIT
keep_wine_server
python3 "$root/scripts/release.py" "$@"
