#!/bin/sh
# The test command: builds and checks everything (scripts/test.py --help
# says what, in order, and how long it takes). Installs Python first where it
# is missing; scripts/test.py does the rest.
# POSIX sh, so that "sh scripts/test.sh" runs as "./scripts/test.sh" does.
set -eu
here=$(dirname "$0")
case "${1-}" in
-h | --help)
  if command -v python3 >/dev/null; then exec python3 "$here/test.py" --help; fi
  sed -n '2,/^set/s/^# \{0,1\}//p' "$0"
  exit 0
  ;;
esac
command -v python3 >/dev/null || "$here/deps.sh" python3
exec python3 "$here/test.py" "$@"
