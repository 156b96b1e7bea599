#!/usr/bin/env bash
# Builds the program (preset "release": optimised, linked statically) and runs
# it in the current folder: the report goes to ./TEST.REZ and to the console.
# Installs Python first; scripts/run.py does the rest.
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
"$here/deps.sh" python3
exec python3 "$here/run.py"
