#!/usr/bin/env bash
# A runner for the end-to-end test (LORTEST_RUNNER) that starts the program
# it is given only after a delay, as a slow emulator on a loaded machine
# does, or never ("never": it sleeps instead, and the test's time limit must
# end the wait). Run by bash, which passes on the variables whose names are
# no shell names ("TEST.REZ", "6"), as an emulator does; dash drops them.
#
# Usage: tests/delayed_runner.sh SECONDS|never PROGRAM [ARGUMENT...]
delay=$1
shift
if [ "$delay" = never ]; then
  exec sleep 100000
fi
sleep "$delay"
exec "$@"
