#!/usr/bin/env python3
"""lortest's command line, end to end: runs the real program (through an
emulator for another system's build) with --help, --version and wrong
arguments, each in a fresh folder, and compares its standard output,
standard error and exit status with what they must be, byte for byte. No
file may be created, and a TEST.REZ that is there already (and a file that
the setting TEST.REZ names) must keep its bytes and its time. With
--trace-opens (a statically linked program run natively, whose loader opens
no library) and where strace is installed, each command line is also traced:
the program may open no file at all.

Usage: program_arguments_test.py --program PATH [--emulator "COMMAND ARGS"]
                                 --version VERSION [--line-end crlf]
                                 [--trace-opens]
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HELP_LINES = [
    b"usage: lortest [--help | --version]",
    b"Solves one fixed linear system (the five-point operator on a 50 by 50",
    b"grid) by successive line over-relaxation, times the solve and writes a",
    b"fixed report to the file TEST.REZ in the current folder and to the",
    b"console. A run takes no argument and reads no input.",
    b"",
    b"  --help     this text, then exits",
    b"  --version  the version, then exits",
    b"",
    b"Settings, as environment variables (%s):",
    b"  TEST.REZ=FILE  the report goes to FILE instead of TEST.REZ",
    b"  6=FILE         the console's copy of the report goes to FILE",
    b"",
    b"An existing report file is emptied when the run opens it. Exit status:",
    b"0 after a normal run, 1 after a failure (one *ERR* line), 2 for a wrong",
    b"argument. The manual: man lortest; the README explains the report.",
]

VERSION_LINES = [
    b"lortest (lortest) %s",
    b"Copyright (c) 2026 the lortest developers",
    b"License MIT: <https://opensource.org/licenses/MIT>",
    b"This is free software: you are free to change and redistribute it.",
    b"There is NO WARRANTY, to the extent permitted by law.",
]

OLD_REPORT = b" an older report\r\n"
OLD_TIME = 1_000_000_000


class Failed(Exception):
    pass


def run(command, arguments, with_old_report):
    """Runs the program in a fresh folder, the settings pointing at files
    there; with_old_report puts an older TEST.REZ and out.txt there first."""
    with tempfile.TemporaryDirectory(prefix="lortest-arguments-") as directory:
        folder = Path(directory)
        kept = ["TEST.REZ", "out.txt"] if with_old_report else []
        for name in kept:
            (folder / name).write_bytes(OLD_REPORT)
            os.utime(folder / name, (OLD_TIME, OLD_TIME))
        env = dict(os.environ)
        if with_old_report:
            env.update({"TEST.REZ": "out.txt", "6": "console.txt"})
        try:
            result = subprocess.run(command + arguments, cwd=folder, env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        except subprocess.TimeoutExpired:
            raise Failed(f"{arguments}: still running after 300 s, killed") from None
        left = sorted(p.name for p in folder.iterdir())
        if left != sorted(kept):
            raise Failed(f"{arguments}: the folder holds {left} afterwards, not {sorted(kept)}")
        for name in kept:
            status = (folder / name).stat()
            if (folder / name).read_bytes() != OLD_REPORT or status.st_mtime != OLD_TIME:
                raise Failed(f"{arguments}: the older {name} was changed")
    return result


def check_opens_nothing(strace, command, arguments):
    """Runs the command line under strace; a Failed when it opens a file."""
    with tempfile.TemporaryDirectory(prefix="lortest-arguments-") as directory:
        trace = Path(directory) / "trace"
        traced = [strace, "-f", "-o", str(trace), "-e", "trace=open,openat,openat2,creat"]
        try:
            subprocess.run(traced + command + arguments, cwd=directory,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
        except subprocess.TimeoutExpired:
            raise Failed(f"{arguments}: still running under strace after 300 s, killed") from None
        opened = [line for line in trace.read_text().splitlines() if "open" in line]
        if opened:
            raise Failed(f"{arguments}: opens files: {opened}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--version", required=True)
    parser.add_argument("--line-end", choices=["lf", "crlf"], default="lf")
    parser.add_argument("--trace-opens", action="store_true")
    args = parser.parse_args()
    command = shlex.split(args.emulator) + [str(Path(args.program).resolve())]
    end = b"\r\n" if args.line_end == "crlf" else b"\n"

    # How a setting is given: in cmd on Windows (whose programs end lines in
    # CR LF), with env elsewhere.
    example = b"in cmd: set TEST.REZ=out.txt" if end == b"\r\n" else b"env TEST.REZ=out.txt lortest"

    def text(lines):
        return b"".join(line.replace(b"%s", example) + end for line in lines)

    usage = HELP_LINES[0] + end
    version = text([line.replace(b"%s", args.version.encode()) for line in VERSION_LINES])
    cases = [
        (["--help"], 0, text(HELP_LINES), b""),
        (["--version"], 0, version, b""),
        (["-x"], 2, b"", usage),
        (["-h"], 2, b"", usage),
        ([""], 2, b"", usage),
        (["--help="], 2, b"", usage),
        (["TEST.REZ"], 2, b"", usage),
        (["--help", "--version"], 2, b"", usage),
        (["--version", "extra"], 2, b"", usage),
    ]
    try:
        for arguments, status, out, err in cases:
            for with_old_report in (False, True):
                result = run(command, arguments, with_old_report)
                got = (result.returncode, result.stdout, result.stderr)
                if got != (status, out, err):
                    raise Failed(f"{arguments}: status, output and errors\n  {got}\nnot\n  "
                                 f"{(status, out, err)}")
        strace = shutil.which("strace")
        if strace and args.trace_opens:
            for arguments, _, _, _ in cases:
                check_opens_nothing(strace, command, arguments)
    except Failed as failure:
        print(f"{args.program}: {failure}", file=sys.stderr)
        return 1
    print(f"{args.program}: --help, --version and {len(cases) - 2} wrong command lines; "
          "no file created or changed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
