#!/usr/bin/env bash
# The test command: installs Python, then runs scripts/test.py, which builds
# and checks everything (its --help says what, in order).
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
"$here/deps.sh" python3
exec python3 "$here/test.py" "$@"
