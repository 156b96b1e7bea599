#!/usr/bin/env bash
# The same report however the program is built: the workflow of every preset
# of the reproducibility matrix, a table of builds and results, and the
# negative controls. See scripts/check-reproducible.py (--help).
set -euo pipefail
"$(dirname "${BASH_SOURCE[0]}")/deps.sh" python3
exec python3 "$(dirname "${BASH_SOURCE[0]}")/check-reproducible.py" "$@"
