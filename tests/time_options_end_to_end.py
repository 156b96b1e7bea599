#!/usr/bin/env python3
"""lortest-time's options, end to end: runs the real program (through an
emulator for another system's build) in a fresh, empty directory for each
command line and compares its standard output, standard error and exit
status with what they must be, byte for byte; the output of --json, whose
times vary, is read as JSON and checked for its keys, its kinds of value and
the relations that hold whatever the times are. No file may be left.

Usage: time_options_end_to_end.py --program PATH [--emulator "COMMAND ARGS"]
                                  --version VERSION
"""
import argparse
import json
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

USAGE = b"usage: lortest-time [--json | --version | --help]\r\n"
HELP = (USAGE +
        b"Times the solve of lortest's report on the plain solver and on every\r\n"
        b"solver path this processor runs, and prints the median time of one solve.\r\n"
        b"\r\n"
        b"  (none)     a table: per path the median milliseconds, solves, sweeps\r\n"
        b"             and the speed-up over the plain solver\r\n"
        b"  --json     the same timings as one JSON object\r\n"
        b"  --version  the version, then exits\r\n"
        b"  --help     this text, then exits\r\n")


def usage_error(what):
    return b"lortest-time: " + what + b"; " + USAGE


class Failed(Exception):
    pass


def run(command, arguments):
    with tempfile.TemporaryDirectory(prefix="lortest-time-") as directory:
        result = subprocess.run(command + arguments, cwd=directory, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=900)
        left = sorted(p.name for p in Path(directory).iterdir())
    if left:
        raise Failed(f"{arguments}: files left behind: {left}")
    return result


def check_exact(command, arguments, status, stdout, stderr):
    result = run(command, arguments)
    got = (result.returncode, result.stdout, result.stderr)
    if got != (status, stdout, stderr):
        raise Failed(f"{arguments}: status, output and errors\n  {got}\nnot\n  "
                     f"{(status, stdout, stderr)}")


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def check_json(command, version):
    result = run(command, ["--json"])
    text = result.stdout
    if result.returncode != 0 or result.stderr:
        raise Failed(f"--json: status {result.returncode}, errors {result.stderr!r}")
    lines = text.split(b"\r\n")
    if lines[-1] != b"" or any(b"\n" in line or b"\r" in line for line in lines):
        raise Failed(f"--json: not lines each ended by CR LF: {text!r}")
    found = json.loads(text.decode("ascii"))
    members = ["paths", "processor_paths", "program", "program_path", "version"]
    if not isinstance(found, dict) or sorted(found) != members:
        raise Failed("--json: not the object of program, version, processor_paths, program_path,"
                     f" paths: {found}")
    if found["program"] != "lortest-time" or found["version"] != version:
        raise Failed(f"--json: program or version: {found}")
    names = [path.get("path") for path in found["paths"]]
    if found["program_path"] not in found["processor_paths"]:
        raise Failed(f"--json: program_path {found['program_path']!r} not a processor path")
    if names[:2] != ["plain", "scalar"] or found["processor_paths"] != names[1:] or \
            len(set(names)) != len(names):
        raise Failed(f"--json: paths {names}, processor paths {found['processor_paths']}")
    keys = ["max_ms", "median_ms", "min_ms", "path", "solves", "speed_up", "sweeps"]
    for path in found["paths"]:
        if sorted(path) != keys:
            raise Failed(f"--json: a path's keys are {sorted(path)}, not {keys}")
        times = [path["min_ms"], path["median_ms"], path["max_ms"]]
        if not all(is_number(t) for t in times) or times != sorted(times):
            raise Failed(f"--json: {path['path']}: not minimum <= median <= maximum: {times}")
        if not (isinstance(path["solves"], int) and path["solves"] >= 3
                and path["sweeps"] == 2262):
            raise Failed(f"--json: {path['path']}: solves or sweeps: {path}")
        if not (is_number(path["speed_up"])
                or (path["speed_up"] is None and path["median_ms"] == 0)):
            raise Failed(f"--json: {path['path']}: speed_up: {path}")
    if b'"speed_up": 1.00}' not in lines[6]:
        raise Failed(f"--json: the plain solver's speed-up is not 1.00: {lines[6]!r}")
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    command = shlex.split(args.emulator) + [str(Path(args.program).resolve())]
    version = f"lortest-time {args.version}\r\n".encode()
    try:
        check_exact(command, ["--help"], 0, HELP, b"")
        check_exact(command, ["--version"], 0, version, b"")
        for arguments, what in [
            (["--jsn"], b'unknown argument "--jsn"'),
            (["-h"], b'unknown argument "-h"'),
            ([""], b'unknown argument ""'),
            (["--version="], b'unknown argument "--version="'),
            (["tab\there"], b'unknown argument "tab\\x09here"'),
            (["--json", "--json"], b"one option at most"),
            (["--version", "--help"], b"one option at most"),
        ]:
            check_exact(command, arguments, 2, b"", usage_error(what))
        names = check_json(command, args.version)
    except Failed as failure:
        print(f"{args.program}: {failure}", file=sys.stderr)
        return 1
    print(f"{args.program}: --help, --version, usage errors; --json of {', '.join(names)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
