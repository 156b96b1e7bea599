#!/usr/bin/env bash
# Installs the Debian packages named as arguments when any is missing.
# Used by the entry commands run.sh and test.sh, which install Python with it,
# and by scripts/project.py for every other package; needs root (or sudo)
# only when something is missing.
#
# Another package manager may hold the package manager's locks meanwhile (the
# daily upgrade of a freshly booted machine does): apt-get update takes the
# lock of the package lists, apt-get install dpkg's. The script then says that
# it is waiting and waits for them, up to LORTEST_APT_LOCK_TIMEOUT seconds
# (default 300, a whole number) in all: apt-get install waits by itself
# (-o DPkg::Lock::Timeout), and apt-get update, which does not wait for the
# lists' lock in every version of apt, is tried again every few seconds. When
# the time is up, or apt-get fails otherwise, it names the packages to
# install by hand and exits with status 1. apt-get runs in the C locale, so
# that a held lock reads the same whatever language the user's apt speaks.
#
# Usage: scripts/deps.sh PACKAGE...
set -euo pipefail
case "${1-}" in
-h | --help) sed -n '2,/^set/s/^# \{0,1\}//p' "$0" && exit 0 ;;
esac
missing=()
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
give_up() {
  echo "error: $1; install these packages by hand: ${missing[*]}" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
}
if ! command -v apt-get >/dev/null; then
  give_up "apt-get is not available"
fi
export DEBIAN_FRONTEND=noninteractive

# The setting is data: digits only, checked before bash does any arithmetic
# with it (which would run a command substitution in it).
timeout=${LORTEST_APT_LOCK_TIMEOUT:-300}
if ! [[ $timeout =~ ^[0-9]{1,9}$ ]]; then
  echo "error: LORTEST_APT_LOCK_TIMEOUT='${timeout//[[:cntrl:]]/?}' is not a whole number of" \
    "seconds (such as 300); install these packages by hand: ${missing[*]}" >&2
  exit 1
fi
timeout=$((10#$timeout))
deadline=$((SECONDS + timeout))
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# apt_get ARGS...: runs apt-get ARGS, and while it fails because another
# process holds a lock, says so once and runs it again, waiting, until the
# deadline.
apt_get() {
  local wait=0 said=""
  while true; do
    if $sudo env -u LANGUAGE LC_ALL=C apt-get -o "DPkg::Lock::Timeout=$wait" "$@" \
      </dev/null 2>"$errors"; then
      cat "$errors" >&2
      return 0
    fi
    wait=$((deadline - SECONDS))
    if ! grep -q 'Could not get lock' "$errors" || [ "$wait" -le 0 ]; then
      cat "$errors" >&2
      give_up "apt-get $1 failed (see above)"
    fi
    if [ -z "$said" ]; then
      echo "Another package manager holds its lock ($(grep -m1 -o 'held by process .*' "$errors" ||
        echo 'a lock of apt or dpkg')): waiting up to ${wait}s for it to finish..."
      said=yes
    fi
    [ "$1" != update ] || sleep 3 # apt-get install waits by itself
  done
}
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
