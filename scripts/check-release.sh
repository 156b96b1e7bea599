#!/usr/bin/env bash
# Checks release archives as a user gets them: SHA256SUMS matches, every
# archive unpacks with tar or unzip, and every unpacked program, run in a
# fresh directory (natively, under Wine or under qemu), writes the fixture's
# report (cmake/CheckReport.cmake). Without DIR, first writes the archives
# into a temporary directory with scripts/release.sh.
#
# Usage: scripts/check-release.sh [DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
dist="${1:-}"
if [ -z "$dist" ]; then
  dist="$temp/dist"
  "$root/scripts/release.sh" "$dist"
fi
(cd "$dist" && sha256sum --check --strict SHA256SUMS)

unpacked="$temp/unpacked"
mkdir -p "$unpacked"
count=0
while read -r _ archive; do
  case "$archive" in
  *.tar.gz) tar -xzf "$dist/$archive" -C "$unpacked" ;;
  *.zip) unzip -q "$dist/$archive" -d "$unpacked" ;;
  *) echo "check-release: FAILED: $archive is neither .tar.gz nor .zip" >&2 && exit 1 ;;
  esac
  top="$unpacked/${archive%%.[tz]*}"
  case "$archive" in
  *windows*) program="$top/lortest.exe" runner="$root/scripts/wine-emulator.sh" how="under Wine" ;;
  *aarch64*) program="$top/lortest" runner=qemu-aarch64 how="under qemu-aarch64" ;;
  *s390x*) program="$top/lortest" runner=qemu-s390x how="under qemu-s390x" ;;
  *) program="$top/lortest" runner="" how="natively" ;;
  esac
  for file in "$program" "$top/README.md" "$top/RUNNING.txt"; do
    [ -f "$file" ] || { echo "check-release: FAILED: $archive holds no ${file#"$top"/}" >&2 && exit 1; }
  done
  cmake -DPROGRAM="$program" -DEMULATOR="$runner" -DWORK_DIR="$temp/run" \
    -DFIXTURE="$root/tests/fixtures/report.txt" -P "$root/cmake/CheckReport.cmake" >/dev/null
  echo "check-release: $archive unpacks; its program, run $how, gives the fixture's report"
  count=$((count + 1))
done <"$dist/SHA256SUMS"
echo "check-release: $count archives"
