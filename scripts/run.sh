#!/usr/bin/env bash
# Builds the program (preset "release": optimised, linked statically) and runs
# it in the current directory; the report goes to ./TEST.REZ and to the
# console.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake ninja-build
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
exec "$root/build/release/driver/lortest"
