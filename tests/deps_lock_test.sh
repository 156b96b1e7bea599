#!/usr/bin/env bash
# scripts/deps.sh while another process holds the package manager's locks:
# it says that it is waiting, waits, and installs once the lock is released,
# whatever language apt speaks; held past the time it waits, dpkg's lock or
# the package lists', it gives up after that time naming the package to
# install by hand. A time that is not a whole number is refused in one line
# before it is used, and never runs what it holds.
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

# deps TIMEOUT [VARIABLE=VALUE...]: scripts/deps.sh for the probe package
# with LORTEST_APT_LOCK_TIMEOUT=TIMEOUT and the variables given, in the
# folder $temp/work, its output in $temp/out and its errors in $temp/errors
# as well; stopped, and the test failed, if it still runs after four minutes.
# Returns its exit status.
deps() {
  local status=0
  mkdir -p "$temp/work"
  (cd "$temp/work" && exec env LORTEST_APT_LOCK_TIMEOUT="$1" "${@:2}" \
    timeout --kill-after=10 240 "$root/scripts/deps.sh" lortest-lock-probe) \
    >"$temp/out" 2>"$temp/errors" || status=$?
  cat "$temp/errors" >>"$temp/out"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "deps.sh still ran after 240 s: $(cat "$temp/out")"
  fi
  return "$status"
}

# apt in German, as a user whose apt speaks it runs it: LANGUAGE=de under a
# locale other than C. Where apt's German messages are not installed, a
# stand-in apt-get first on PATH translates the real one's lock message as
# they would, under the same settings.
german=(LANG=C.UTF-8 LANGUAGE=de LC_ALL=)
if ! env "${german[@]}" apt-get -s install lortest-lock-probe 2>&1 | grep -q "Paket"; then
  mkdir -p "$temp/bin"
  real=$(command -v apt-get)
  cat >"$temp/bin/apt-get" <<EOF
#!/bin/sh
case "\${LANGUAGE:-}:\${LC_ALL:-}" in
  de*: | de*:C.UTF-8) ;;
  *) exec '$real' "\$@" ;;
esac
status=0
'$real' "\$@" 2>'$temp/german' || status=\$?
sed 's/Could not get lock/Sperre konnte nicht erlangt werden/' '$temp/german' >&2
exit \$status
EOF
  chmod +x "$temp/bin/apt-get"
  german+=("PATH=$temp/bin:$PATH")
  echo "deps_lock_test: apt's German messages are not installed: a stand-in translates"
fi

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
# installs, with apt in English and in German. Without the wait apt-get fails
# at once with "Could not get lock" (or its translation).
for language in English German; do
  speaking=()
  [ "$language" = English ] || speaking=("${german[@]}")
  for lock in lists/lock dpkg/lock-frontend; do
    hold "$temp/$lock" 3
    deps 120 "${speaking[@]}" ||
      fail "$lock held for 3 s, apt in $language: deps.sh failed: $(cat "$temp/out")"
    wait "$holder"
    holder=""
    [ -e "$temp/released" ] || fail "$lock was never released"
    grep -q "^Another package manager holds its lock (held by process [0-9]* (python3)): waiting" \
      "$temp/out" ||
      fail "$lock held, apt in $language: deps.sh did not say that it waits: $(cat "$temp/out")"
    grep -q "Could not get lock\|Sperre" "$temp/out" &&
      fail "$lock held, apt in $language: apt-get gave up: $(cat "$temp/out")"
    echo "deps_lock_test: $lock held for 3 s, apt in $language: deps.sh said so, waited and" \
      "installed"
  done
done

# Held longer than deps.sh waits, dpkg's lock or the package lists': it gives
# up once the time allowed has passed, naming what to install.
for lock in dpkg/lock-frontend lists/lock; do
  hold "$temp/$lock" 120
  started=$SECONDS
  if deps 2; then
    fail "$lock held: deps.sh installed while the lock was held: $(cat "$temp/out")"
  fi
  took=$((SECONDS - started))
  kill "$holder"
  holder=""
  [ ! -e "$temp/released" ] || fail "$lock: the lock was released too early"
  if ! grep -q "install these packages by hand: lortest-lock-probe" "$temp/out" ||
    ! grep -qx "  sudo apt-get install lortest-lock-probe" "$temp/out"; then
    fail "$lock held: deps.sh gave up without naming the package: $(cat "$temp/out")"
  fi
  [ "$took" -ge 2 ] || fail "$lock held: deps.sh gave up after ${took} s, before the 2 s allowed"
  [ "$took" -le 30 ] || fail "$lock held: deps.sh gave up after ${took} s, not after the 2 s"
  echo "deps_lock_test: $lock held past the wait: deps.sh gave up after ${took} s, naming the" \
    "package"
done

# A time that is not a whole number of seconds: refused in one line that
# names the variable, its value and the package, before any arithmetic, so
# that the command a value holds never runs.
# shellcheck disable=SC2016 # the value is the text that must not run
for value in 'BASH_VERSINFO[$(touch pwned)]' 5s 1e3 -1; do
  rm -rf "$temp/work"
  if deps "$value"; then
    fail "LORTEST_APT_LOCK_TIMEOUT=$value: deps.sh went on: $(cat "$temp/out")"
  fi
  [ ! -e "$temp/work/pwned" ] || fail "LORTEST_APT_LOCK_TIMEOUT=$value ran a command"
  [ "$(wc -l <"$temp/errors")" -eq 1 ] ||
    fail "LORTEST_APT_LOCK_TIMEOUT=$value: not one line: $(cat "$temp/errors")"
  if ! grep -qF "LORTEST_APT_LOCK_TIMEOUT='$value' is not a whole number" "$temp/errors" ||
    ! grep -q "by hand: lortest-lock-probe$" "$temp/errors"; then
    fail "LORTEST_APT_LOCK_TIMEOUT=$value: $(cat "$temp/errors")"
  fi
  echo "deps_lock_test: LORTEST_APT_LOCK_TIMEOUT=$value refused in one line"
done
