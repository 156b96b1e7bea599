#!/usr/bin/env bash
# Checks release archives and Debian packages as a user gets them:
#  - SHA256SUMS matches;
#  - the source archive lortest-VERSION.tar.gz is the one release.sh writes
#    again from the same commit, byte for byte (when DIR's source is of the
#    commit checked out here); it unpacks into an empty folder, holds no .git
#    and no build output, and the rebuild command of RUNNING.txt (unpack,
#    then ./scripts/run.sh) builds the program there and runs it, and its
#    report equals REFERENCE.REZ but for the time;
#  - every archive unpacks with tar or unzip and holds lortest, lortest-time,
#    README.md, LICENSE, copyright, RUNNING.txt and REFERENCE.REZ (the
#    fixture's records and a zero time); its program, run in a fresh directory by its platform's
#    runner in cmake/platforms.txt (natively, under Wine or under qemu),
#    writes the fixture's report (cmake/CheckReport.cmake), which RUNNING.txt's
#    Linux comparison command finds equal to REFERENCE.REZ and whose sixteen
#    records have the SHA-256 that RUNNING.txt gives; its lortest-time
#    prints its table (cmake/CheckTimeOutput.cmake) and, with --version, the
#    version of the archive's name;
#  - every package has the fields and files of its name and architecture,
#    its programs are those of a checked archive, byte for byte, and lintian
#    finds no error or warning in it (the tags of information it prints, and
#    the overridden tags are shown with their reason);
#  - the package of this machine's architecture installs with dpkg into a
#    throwaway root, where the installed lortest writes the fixture's report
#    and man finds and shows its manual page.
# Without DIR, first writes the archives and packages into a temporary
# directory with scripts/release.sh.
#
# Usage: scripts/check-release.sh [DIR]
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$root/scripts/deps.sh" lintian man-db git
temp=$(mktemp -d)
trap 'stop_wine_server; rm -rf "$temp"' EXIT
keep_wine_server # the Windows programs run under one Wine server
dist="${1:-}"
if [ -z "$dist" ]; then
  dist="$temp/dist"
  "$root/scripts/release.sh" "$dist"
fi
(cd "$dist" && sha256sum --check --strict SHA256SUMS)

fail() {
  echo "check-release: FAILED: $*" >&2
  exit 1
}
fixture="$root/tests/fixtures/report.txt"
# REFERENCE.REZ as it must be: the fixture's records and a zero time.
{ cat "$fixture" && printf ' TIMER =            0.00 SEC\r\n'; } >"$temp/REFERENCE.REZ"
digest=$(sha256sum <"$fixture" | cut -d' ' -f1)

unpacked="$temp/unpacked"
mkdir -p "$unpacked"
archives=0
sources=() # the source archives
debs=() # the .deb files (read_platform sets "packages", a platform's build packages)
expected_packages=0 # the archives of platforms with a Debian architecture
while read -r _ file <&3; do
  case "$file" in
  *.deb) debs+=("$file") && continue ;;
  esac
  if [[ $file =~ ^lortest-[0-9.]+\.tar\.gz$ ]]; then
    sources+=("$file")
    continue
  fi
  # lortest-VERSION-PLATFORM.KIND, of a platform of cmake/platforms.txt.
  name="${file%%.[tz]*}"
  read_platform "${name#lortest-*-}" || fail "$file is of no platform in cmake/platforms.txt"
  [ "$file" = "$name.$archive" ] || fail "$file is not a .$archive archive, as $platform's are"
  case "$archive" in
  tar.gz) tar -xzf "$dist/$file" -C "$unpacked" ;;
  zip) unzip -q "$dist/$file" -d "$unpacked" ;;
  *) fail "$platform's archives are of an unknown kind, $archive" ;;
  esac
  top="$unpacked/$name"
  exe=""
  [[ $platform != windows-* ]] || exe=.exe
  for name in "lortest$exe" "lortest-time$exe" README.md LICENSE copyright RUNNING.txt \
    REFERENCE.REZ; do
    [ -f "$top/$name" ] || fail "$file holds no $name"
  done
  cmp -s "$top/REFERENCE.REZ" "$temp/REFERENCE.REZ" ||
    fail "$file: REFERENCE.REZ is not the fixture's records with a zero time"

  cmake -DPROGRAM="$top/lortest$exe" -DEMULATOR="${runner[*]}" -DWORK_DIR="$temp/run" \
    -DFIXTURE="$fixture" -P "$root/cmake/CheckReport.cmake" >/dev/null
  # RUNNING.txt's own commands on the report: the comparison, and the digest.
  compare=$(sed -n 's/^  Linux: *\(diff .*\)$/\1/p' "$top/RUNNING.txt")
  [ -n "$compare" ] || fail "$file: RUNNING.txt shows no Linux comparison command"
  cp "$top/REFERENCE.REZ" "$temp/run/"
  [ "$(cd "$temp/run" && eval "$compare")" = same ] ||
    fail "$file: '$compare' does not find the report equal to REFERENCE.REZ"
  sed -i 's/^ERROR     7/ERROR     8/' "$temp/run/REFERENCE.REZ"
  if (cd "$temp/run" && eval "$compare" >/dev/null); then
    fail "$file: '$compare' misses a changed ERROR record"
  fi
  grep -q "$digest" "$top/RUNNING.txt" || fail "$file: RUNNING.txt does not give $digest"
  [ "$(head -n 16 "$temp/run/TEST.REZ" | sha256sum | cut -d' ' -f1)" = "$digest" ] ||
    fail "$file: the report's sixteen records do not have the SHA-256 $digest"
  echo "check-release: $file unpacks; its program, run $how, gives REFERENCE.REZ's records"

  cmake -DPROGRAM="$top/lortest-time$exe" -DEMULATOR="${runner[*]}" -DWORK_DIR="$temp/time" \
    -P "$root/cmake/CheckTimeOutput.cmake" >/dev/null
  release_version=${file#lortest-} && release_version=${release_version%%-*}
  [ "$(cd "$temp/time/run" && "${runner[@]}" "$top/lortest-time$exe" --version)" = \
    "lortest-time $release_version"$'\r' ] ||
    fail "$file: lortest-time --version does not print lortest-time $release_version"
  echo "check-release: $file: lortest-time, run $how, prints:"
  tr -d '\r' <"$temp/time/console.txt" | sed 's/^/    /'
  archives=$((archives + 1))
  [ "$debian" = - ] || expected_packages=$((expected_packages + 1))
done 3<"$dist/SHA256SUMS"

# The source archive: the same bytes again from the same commit; unpacked in
# an empty folder, RUNNING.txt's rebuild command builds and runs the program.
[ "${#sources[@]}" -eq 1 ] || fail "${#sources[@]} source archives, not one"
source="${sources[0]}"
source_version=${source#lortest-} && source_version=${source_version%.tar.gz}
gzip -dc "$dist/$source" >"$temp/source.tar"
commit=$(git get-tar-commit-id <"$temp/source.tar") ||
  fail "$source names no commit, as git archive writes it"
if [ "$(git -C "$root" rev-parse HEAD 2>/dev/null)" = "$commit" ]; then
  python3 "$root/scripts/release.py" --source-only "$temp/source-again" >/dev/null
  cmp "$dist/$source" "$temp/source-again/$source" ||
    fail "$source: written again from commit $commit, it is not the same"
  echo "check-release: $source: the same bytes again from commit $commit"
fi
mkdir "$temp/source"
cp "$dist/$source" "$temp/source/"
listing=$(tar -tzf "$dist/$source")
if grep -v "^lortest-$source_version/" <<<"$listing" ||
  grep -E "^lortest-$source_version/(\.git|build)/" <<<"$listing"; then
  fail "$source: the names above are outside lortest-$source_version/, or .git or build"
fi
rebuild=$(sed -n 's/^  Rebuild: *\(tar .*\)$/\1/p' "$root/packaging/RUNNING.txt")
[ -n "$rebuild" ] || fail "RUNNING.txt shows no command that rebuilds from the source"
rebuild=${rebuild//VERSION/$source_version}
(cd "$temp/source" && eval "$rebuild") >"$temp/source-run.log" 2>&1 ||
  fail "'$rebuild' failed: $(tail -n 20 "$temp/source-run.log")"
diff -I '^ TIMER = ' "$temp/source/lortest-$source_version/TEST.REZ" "$temp/REFERENCE.REZ" ||
  fail "the program built from $source does not give REFERENCE.REZ's report"
echo "check-release: $source unpacks into an empty folder; '$rebuild' builds its program," \
  "whose report is REFERENCE.REZ's but for the time"

# The packages, one per archive of a platform with a Debian architecture.
[ "${#debs[@]}" -eq "$expected_packages" ] ||
  fail "${#debs[@]} Debian packages for $expected_packages archives of Debian architectures"
host=$(dpkg --print-architecture)
for file in "${debs[@]}"; do
  deb="$dist/$file"
  [[ "$file" =~ ^lortest_([^_]+)_([^_]+)\.deb$ ]] || fail "$file is not named lortest_VERSION_ARCH.deb"
  version=${BASH_REMATCH[1]} arch=${BASH_REMATCH[2]}
  [ "$(dpkg-deb --field "$deb" Package Version Architecture)" = \
    "$(printf 'Package: lortest\nVersion: %s\nArchitecture: %s' "$version" "$arch")" ] ||
    fail "$file: its Package, Version or Architecture field differs from its name"
  contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  for path in usr/bin/lortest usr/bin/lortest-time \
    usr/share/doc/lortest/{README.md,LICENSE,RUNNING.txt,REFERENCE.REZ,copyright,changelog.gz} \
    usr/share/man/man1/{lortest,lortest-time}.1.gz; do
    grep -qx "./$path" <<<"$contents" || fail "$file holds no /$path"
  done
  extracted="$temp/deb-$arch"
  dpkg-deb --extract "$deb" "$extracted"
  cmp -s "$extracted/usr/share/doc/lortest/REFERENCE.REZ" "$temp/REFERENCE.REZ" ||
    fail "$file: REFERENCE.REZ is not the fixture's records with a zero time"
  same=""
  for top in "$unpacked"/*/; do
    if cmp -s "$top/lortest" "$extracted/usr/bin/lortest" &&
      cmp -s "$top/lortest-time" "$extracted/usr/bin/lortest-time"; then
      same=$(basename "$top")
    fi
  done
  [ -n "$same" ] || fail "$file: its programs are not those of any archive checked above"
  echo "check-release: $file: Architecture $arch, the programs of $same and their documents"
done

if [ "${#debs[@]}" -gt 0 ]; then
  echo "check-release: lintian (errors and warnings fail; info shown):"
  (cd "$dist" && lintian --fail-on error,warning --display-info "${debs[@]}") ||
    fail "lintian found errors or warnings in the packages"
  echo "check-release: lintian: no errors or warnings; overridden, with the reason:"
  sed 's/^/    /' "$extracted/usr/share/lintian/overrides/lortest"
fi

# dpkg -i of this machine's package into a throwaway root: the installed
# program, its reference and its manual page.
for file in "${debs[@]}"; do
  [[ "$file" == *_"$host".deb ]] || continue
  target="$temp/dpkg-root"
  mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
  : >"$target/var/lib/dpkg/status"
  dpkg --root="$target" --install "$dist/$file" >"$temp/dpkg.log" 2>&1 ||
    fail "dpkg --install $file: $(cat "$temp/dpkg.log")"
  dpkg --root="$target" --status lortest | grep -qx 'Status: install ok installed' ||
    fail "$file is not installed after dpkg --install"
  cmake -DPROGRAM="$target/usr/bin/lortest" -DWORK_DIR="$temp/installed-run" \
    -DFIXTURE="$fixture" -P "$root/cmake/CheckReport.cmake" >/dev/null
  page=$(MANPATH="$target/usr/share/man" MANWIDTH=80 man -E ascii -P cat lortest 2>&1) ||
    fail "man lortest finds no page in the installed package: $page"
  grep -q '^NAME' <<<"$page" && grep -q 'lortest-time(1)' <<<"$page" ||
    fail "man lortest does not show the manual page"
  man -E ascii -P cat -l "$target/usr/share/man/man1/lortest-time.1.gz" | grep -q '^NAME' ||
    fail "man -l does not show lortest-time's manual page"
  echo "check-release: $file installs with dpkg; the installed lortest gives the fixture's report;" \
    "man lortest shows its page"
done
echo "check-release: $archives archives, ${#debs[@]} Debian packages"
