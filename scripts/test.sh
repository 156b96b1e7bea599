#!/usr/bin/env bash
# Builds the program and every test with warnings as errors (preset "test")
# and runs them all: checks the formatting and runs clang-tidy and cppcheck
# over the sources; runs the build of every other platform of
# cmake/platforms.txt under its runner (Windows under Wine, Linux on other
# processors under qemu); checks that every compiler and flag set of the
# matrix and every other platform's program give the same report
# (check-reproducible.sh); writes the release archives into a temporary
# directory and checks that they unpack and that their programs give the
# report (check-release.sh); and last runs the native tests, whose CTest
# summary closes the output.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$root/scripts/deps.sh" g++ clang libclang-rt-dev binutils cmake ninja-build libgtest-dev \
  libfaketime strace clang-format clang-tidy cppcheck python3 qemu-user
build="$root/build/test"
cd "$root"
cmake --preset test >/dev/null
cmake --build --preset test
"$root/scripts/check-format.sh"
"$root/scripts/check-tidy.sh" "$build"
"$root/scripts/check-cppcheck.sh" "$build"

# The Windows build under Wine and the Linux builds for other processors
# under qemu (outside CI each skips with a message when its cross compiler or
# runner cannot be installed); the report that each platform's program wrote
# joins the matrix under the platform's name.
reports=()
while read -r name; do
  read_platform "$name"
  [ ${#runner[@]} -eq 0 ] || reports+=("$platform=$root/build/$test_preset/run/TEST.REZ")
done < <(platform_names)
for entry in "${reports[@]}"; do rm -f "${entry#*=}"; done
"$root/scripts/test-windows.sh"
"$root/scripts/test-cross.sh"
given=()
for entry in "${reports[@]}"; do
  [ ! -f "${entry#*=}" ] || given+=(--extra-rez "$entry")
done
"$root/scripts/check-reproducible.sh" "${given[@]}"

"$root/scripts/check-release.sh"

ctest --preset test
