#!/usr/bin/env bash
# Builds the program (release) and runs it in the current directory; the
# report goes to ./TEST.REZ and to the console.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake ninja-build
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLORTEST_TESTS=OFF >/dev/null
cmake --build "$root/build/release" >/dev/null
exec "$root/build/release/driver/lortest"
