#!/usr/bin/env bash
# Runs a Windows program under Wine: the runner of the Windows platforms in
# cmake/platforms.txt, and so the emulator of their builds. With a prefix of
# its own, build/wineprefix unless WINEPREFIX names another, created on first
# use; no debug chatter, no display, no Mono or Gecko, no menu entries written
# into the home directory. Wine gives Linux files and the environment to
# Windows programs in the locale's character set: a UTF-8 locale (C.UTF-8
# unless LC_ALL names another), so that every Windows name has a Linux name
# and a folder named in any script is a folder under Wine.
#
# Usage: scripts/wine-emulator.sh PROGRAM.exe [ARGS...]
#        scripts/wine-emulator.sh --where   the loader and the server it runs
#                                           programs with, a line each
set -euo pipefail
case "${1-}" in
-h | --help) sed -n '2,/^set/s/^# \{0,1\}//p' "$0" && exit 0 ;;
esac
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The 64-bit loader and server of Debian's wine64, or what PATH offers.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver64 || command -v wineserver || true)
if [ -z "$wine" ] || [ -z "$wineserver" ]; then
  echo "wine-emulator: no Wine loader or server (Debian package wine64)" >&2
  exit 127
fi
if [ "${1:-}" = "--where" ]; then
  printf '%s\n%s\n' "$wine" "$wineserver"
  exit 0
fi

export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINESERVER="$wineserver"
case "${LC_ALL:-}" in
*.UTF-8 | *.utf8) ;;
*) export LC_ALL=C.UTF-8 ;;
esac
unset DISPLAY WAYLAND_DISPLAY

# Tests may start several programs at once: one of them creates the prefix.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine-emulator: creating the Wine prefix $WINEPREFIX" >&2
      "$wine" wineboot -i </dev/null >/dev/null 2>&1
      "$wineserver" -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
