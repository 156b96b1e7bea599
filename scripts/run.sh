#!/bin/sh
# The run command: builds the program and runs it in the current folder
# (scripts/run.py --help says what it builds, where and which log to read).
# Installs Python first where it is missing; scripts/run.py does the rest.
# POSIX sh, so that "sh scripts/run.sh" runs as "./scripts/run.sh" does.
set -eu
here=$(dirname "$0")
case "${1-}" in
-h | --help)
  if command -v python3 >/dev/null; then exec python3 "$here/run.py" --help; fi
  sed -n '2,/^set/s/^# \{0,1\}//p' "$0"
  exit 0
  ;;
esac
command -v python3 >/dev/null || "$here/deps.sh" python3
exec python3 "$here/run.py" "$@"
