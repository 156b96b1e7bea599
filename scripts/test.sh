#!/usr/bin/env bash
# Builds the program and every test with warnings as errors and runs them all:
# checks the formatting and runs clang-tidy and cppcheck over the sources; runs
# the Windows build under Wine and the aarch64 and s390x Linux builds under
# qemu; checks that every compiler and flag set of the matrix, the Windows
# build and the emulated builds give the same report (check-reproducible.sh);
# and last runs the native tests, whose CTest summary closes the output.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" g++ clang libclang-rt-dev binutils cmake ninja-build libgtest-dev \
  libfaketime strace clang-format clang-tidy cppcheck
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLORTEST_WERROR=ON >/dev/null
cmake --build "$build"
"$root/scripts/check-format.sh"
"$root/scripts/check-tidy.sh" "$build"
"$root/scripts/check-cppcheck.sh" "$build"

# The Windows build under Wine and the Linux builds for aarch64 and s390x
# under qemu (outside CI each skips with a message when its cross compiler or
# emulator cannot be installed); their reports join the matrix.
given=()
reports=(windows="$root/build/windows/run/TEST.REZ"
  aarch64="$root/build/cross-aarch64/run/TEST.REZ"
  s390x="$root/build/cross-s390x/run/TEST.REZ")
for entry in "${reports[@]}"; do rm -f "${entry#*=}"; done
"$root/scripts/test-windows.sh"
"$root/scripts/test-cross.sh"
for entry in "${reports[@]}"; do
  [ ! -f "${entry#*=}" ] || given+=(--extra-rez "$entry")
done
"$root/scripts/check-reproducible.sh" "${given[@]}"

ctest --test-dir "$build" --output-on-failure -j2 --timeout 300
