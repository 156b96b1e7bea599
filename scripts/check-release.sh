#!/usr/bin/env bash
# Checks release archives as a user gets them: SHA256SUMS matches, every
# archive unpacks with tar or unzip, and every unpacked program, run in a
# fresh directory by its platform's runner in cmake/platforms.txt (natively,
# under Wine or under qemu), writes the fixture's report
# (cmake/CheckReport.cmake). Without DIR, first writes the archives into a
# temporary directory with scripts/release.sh.
#
# Usage: scripts/check-release.sh [DIR]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
dist="${1:-}"
if [ -z "$dist" ]; then
  dist="$temp/dist"
  "$root/scripts/release.sh" "$dist"
fi
(cd "$dist" && sha256sum --check --strict SHA256SUMS)

fail() { echo "check-release: FAILED: $1" >&2 && exit 1; }
unpacked="$temp/unpacked"
mkdir -p "$unpacked"
count=0
while read -r _ file; do
  # lortest-VERSION-PLATFORM.KIND, of a platform of cmake/platforms.txt.
  top="${file%%.[tz]*}"
  read_platform "${top#lortest-*-}" || fail "$file is of no platform in cmake/platforms.txt"
  [ "$file" = "$top.$archive" ] || fail "$file is not a .$archive archive, as $platform's are"
  case "$archive" in
  tar.gz) tar -xzf "$dist/$file" -C "$unpacked" ;;
  zip) unzip -q "$dist/$file" -d "$unpacked" ;;
  *) fail "$platform's archives are of an unknown kind, $archive" ;;
  esac
  program="$unpacked/$top/lortest"
  [[ $platform != windows-* ]] || program+=.exe
  for member in "$program" "$unpacked/$top/README.md" "$unpacked/$top/RUNNING.txt"; do
    [ -f "$member" ] || fail "$file holds no ${member#"$unpacked/$top"/}"
  done
  cmake -DPROGRAM="$program" -DEMULATOR="${runner[*]}" -DWORK_DIR="$temp/run" \
    -DFIXTURE="$root/tests/fixtures/report.txt" -P "$root/cmake/CheckReport.cmake" >/dev/null
  echo "check-release: $file unpacks; its program, run $how, gives the fixture's report"
  count=$((count + 1))
done <"$dist/SHA256SUMS"
echo "check-release: $count archives"
