#!/usr/bin/env bash
# scripts/deps.sh while another process holds the package manager's locks:
# it says that it is waiting, waits, and installs once the lock is released;
# held past the time it waits, it gives up naming the package to install by
# hand.
#
# Nothing on the machine changes: the real apt-get runs with a configuration
# of its own (APT_CONFIG) whose package lists, dpkg status and locks are in a
# temporary directory, with no sources and none of the machine's apt
# configuration. The package asked for, lortest-lock-probe, is missing from
# the machine's dpkg database, so deps.sh calls apt-get for it, and installed
# in the temporary status, so apt-get install has nothing to do once it has
# the lock. The lock is held as apt and dpkg hold theirs, by fcntl, from a
# Python process.
#
# Needs root (deps.sh calls apt-get through sudo otherwise, which drops
# APT_CONFIG): exits with 77, skipped, when not run as root.
#
# Usage: tests/deps_lock_test.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "deps_lock_test: SKIPPED: needs root"
  exit 77
fi
temp=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true; rm -rf "$temp"' EXIT

mkdir -p "$temp/lists/partial" "$temp/dpkg/updates" "$temp/dpkg/info" \
  "$temp/cache/archives/partial" "$temp/etc/apt.conf.d" "$temp/etc/sources.list.d" \
  "$temp/etc/preferences.d" "$temp/log"
: >"$temp/etc/apt.conf"
: >"$temp/etc/sources.list"
cat >"$temp/dpkg/status" <<'EOF'
Package: lortest-lock-probe
Status: install ok installed
Priority: optional
Section: misc
Maintainer: nobody <nobody@example.org>
Architecture: all
Version: 1.0
Description: a package that only this test's dpkg status holds
EOF
cat >"$temp/apt.conf" <<EOF
Dir::Etc::Parts "$temp/etc/apt.conf.d";
Dir::Etc::main "$temp/etc/apt.conf";
Dir::Etc::SourceList "$temp/etc/sources.list";
Dir::Etc::SourceParts "$temp/etc/sources.list.d";
Dir::Etc::Preferences "$temp/etc/preferences";
Dir::Etc::PreferencesParts "$temp/etc/preferences.d";
Dir::State "$temp";
Dir::State::Lists "$temp/lists";
Dir::State::status "$temp/dpkg/status";
Dir::Cache "$temp/cache";
Dir::Log "$temp/log";
EOF
export APT_CONFIG="$temp/apt.conf"
if dpkg-query -W lortest-lock-probe >/dev/null 2>&1; then
  echo "deps_lock_test: FAILED: lortest-lock-probe is known to this machine's dpkg" >&2
  exit 1
fi

fail() {
  echo "deps_lock_test: FAILED: $*" >&2
  exit 1
}

# hold LOCK SECONDS: takes LOCK in a background process, returns once it is
# held, and releases it after SECONDS, writing the file released just before
# (outside the lists' folder, which apt-get update tidies).
hold() {
  rm -f "$temp/held" "$temp/released"
  python3 -c '
import fcntl, sys, time
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[3]))
open(sys.argv[4], "w").close()
' "$1" "$temp/held" "$2" "$temp/released" &
  holder=$!
  while [ ! -e "$temp/held" ]; do
    kill -0 "$holder" 2>/dev/null || fail "the process that holds $1 ended"
    sleep 0.1
  done
}

# Each lock held for a few seconds when deps.sh starts: it waits, then
# installs. Without the wait apt-get fails at once with "Could not get lock".
for lock in lists/lock dpkg/lock-frontend; do
  hold "$temp/$lock" 3
  LORTEST_APT_LOCK_TIMEOUT=120 "$root/scripts/deps.sh" lortest-lock-probe \
    >"$temp/out" 2>&1 || fail "$lock held for 3 s: deps.sh failed: $(cat "$temp/out")"
  wait "$holder"
  holder=""
  [ -e "$temp/released" ] || fail "$lock was never released"
  grep -q "^Another package manager holds its lock (held by process [0-9]* (python3)): waiting" \
    "$temp/out" || fail "$lock held: deps.sh did not say that it waits: $(cat "$temp/out")"
  grep -q "Could not get lock" "$temp/out" &&
    fail "$lock held: apt-get gave up: $(cat "$temp/out")"
  echo "deps_lock_test: $lock held for 3 s: deps.sh said so, waited and installed"
done

# Held longer than deps.sh waits: it gives up, naming what to install.
hold "$temp/dpkg/lock-frontend" 30
if LORTEST_APT_LOCK_TIMEOUT=2 "$root/scripts/deps.sh" lortest-lock-probe >"$temp/out" 2>&1; then
  fail "deps.sh installed while the lock was held: $(cat "$temp/out")"
fi
kill "$holder"
holder=""
[ ! -e "$temp/released" ] || fail "the lock was released too early"
if ! grep -q "install these packages by hand: lortest-lock-probe" "$temp/out" ||
  ! grep -qx "  sudo apt-get install lortest-lock-probe" "$temp/out"; then
  fail "deps.sh gave up without naming the package: $(cat "$temp/out")"
fi
echo "deps_lock_test: a lock held past the wait: deps.sh gave up, naming the package"
