#!/usr/bin/env python3
"""lortest's report against tests/fixtures/REFERENCE.REZ: equal to it but for
the characters of the time.

REFERENCE.REZ is the report exactly as a run with a zero time writes it,
every record ended by CR LF. A run's report has the same bytes everywhere
but in the field of the time, the last record's 15 characters before " SEC",
which may hold blanks, digits, a point and a minus. This file says that
once; every check of a report (the build's tests, the release's,
check_reproducible.py and the release guards) asks it.

Usage: report_check.py REPORT...
       report_check.py --run PROGRAM --work-dir DIR [--emulator "COMMAND ARGS"]
       report_check.py --running RUNNING.txt

  REPORT       a report to check; prints the characters of its time
  --run        runs PROGRAM (through the emulator's command, when given) once
               in DIR, made afresh and kept for a look, without the variables
               that redirect its output, and checks the TEST.REZ it writes
               there (its console output in console.txt)
  --running    checks the reference itself: its time reads 0.00, and
               RUNNING.txt gives the SHA-256 of its fixed records (all but
               the time's record, CR LF included)
  --reference  another reference file in place of REFERENCE.REZ

Exit status 0 when every check passes, 1 with the reason otherwise.
"""
import argparse
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

REFERENCE = Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "REFERENCE.REZ"

# The time record's field: its last characters before the record's end.
TIME_END = b" SEC\r\n"
TIME_WIDTH = 15
TIME_CHARACTERS = frozenset(b" 0123456789.-")
ZERO_TIME = b"0.00".rjust(TIME_WIDTH)

# How long a run may take, an emulated one on a loaded machine included.
RUN_SECONDS = 600


LINE_END = b"\r\n"


class Mismatch(Exception):
    """A report, or the reference, that breaks the rule; says how."""


def record_at(data, at):
    """The record of the bytes DATA that holds the byte at AT."""
    start = data.rfind(LINE_END, 0, at)
    start = 0 if start < 0 else start + len(LINE_END)
    end = data.find(LINE_END, at)
    return data[start:] if end < 0 else data[start:end]


def reference_bytes(reference=None):
    return Path(reference or REFERENCE).read_bytes()


def time_span(reference):
    """Where the time's characters lie in the bytes REFERENCE (a slice)."""
    if not reference.endswith(TIME_END) or len(reference) < len(TIME_END) + TIME_WIDTH:
        raise Mismatch("the reference does not end with its time record")
    end = len(reference) - len(TIME_END)
    return slice(end - TIME_WIDTH, end)


def time_of(report, reference=None):
    """The characters of the time in REPORT (bytes) when it equals the
    reference but for them; raises Mismatch otherwise."""
    expected = reference_bytes(reference)
    span = time_span(expected)
    if len(report) != len(expected):
        raise Mismatch(f"{len(report)} bytes, the reference {len(expected)}")
    before, after = report[:span.start], report[span.stop:]
    if before != expected[:span.start]:
        at = next(i for i, (a, b) in enumerate(zip(before, expected)) if a != b)
        raise Mismatch(f"differs from the reference in record {expected.count(LINE_END, 0, at) + 1}"
                       f": {record_at(report, at)!r}, not {record_at(expected, at)!r}")
    time = report[span]
    if after != expected[span.stop:] or not set(time) <= TIME_CHARACTERS:
        raise Mismatch("the last record is not the reference's time record with a time: "
                       f"{record_at(report, span.start)!r}")
    return time.decode("ascii")


def with_time(time, reference=None):
    """The reference with TIME (text) in its time's field, as a run that
    took it writes the report."""
    expected = reference_bytes(reference)
    span = time_span(expected)
    return expected[:span.start] + time.encode("ascii").rjust(TIME_WIDTH) + expected[span.stop:]


def fixed_records(reference=None):
    """The reference's records before the time's record, CR LF included:
    those every run gives byte for byte."""
    expected = reference_bytes(reference)
    return expected[:expected.rfind(LINE_END, 0, time_span(expected).start) + 2]


def fixed_digest(reference=None):
    """The SHA-256 of the fixed records, as RUNNING.txt gives it."""
    return hashlib.sha256(fixed_records(reference)).hexdigest()


def check_reference(running, reference=None):
    """The reference's time is zero, and the text RUNNING gives the digest of
    its fixed records; raises Mismatch otherwise."""
    expected = reference_bytes(reference)
    if expected[time_span(expected)] != ZERO_TIME:
        raise Mismatch(f"the reference's time is not {ZERO_TIME.decode()!r}")
    if fixed_digest(reference) not in running:
        raise Mismatch(f"RUNNING.txt does not give {fixed_digest(reference)}, the SHA-256 of "
                       "the reference's fixed records")


def run_program(program, work_dir, emulator=()):
    """Runs PROGRAM once in WORK_DIR, made afresh, without the variables that
    redirect its output (any letter case) and with no input; returns the
    bytes of the TEST.REZ it writes. Raises Mismatch when it fails, ends
    with a status but 0 or writes no report."""
    work = Path(work_dir)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    environment = {name: value for name, value in os.environ.items()
                   if name.upper() not in ("TEST.REZ", "6")}
    command = [*emulator, os.path.abspath(program)]
    with open(work / "console.txt", "wb") as console, open(work / "errors.txt", "wb") as errors:
        try:
            status = subprocess.run(command, cwd=work, env=environment, stdin=subprocess.DEVNULL,
                                    stdout=console, stderr=errors, timeout=RUN_SECONDS).returncode
        except subprocess.TimeoutExpired:
            raise Mismatch(f"{' '.join(command)} did not end within {RUN_SECONDS} s") from None
    if status != 0:
        shown = b"".join((work / name).read_bytes()[:2000]
                         for name in ("console.txt", "errors.txt"))
        raise Mismatch(f"{' '.join(command)} ended with status {status}:\n"
                       f"{shown.decode('latin-1')}")
    report = work / "TEST.REZ"
    if not report.is_file():
        raise Mismatch(f"no report at {report}")
    return report.read_bytes()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n".join(__doc__.split("\n")[2:]))
    parser.add_argument("reports", nargs="*", metavar="REPORT")
    parser.add_argument("--run", metavar="PROGRAM")
    parser.add_argument("--work-dir", metavar="DIR")
    parser.add_argument("--emulator", default="", metavar='"COMMAND ARGS"')
    parser.add_argument("--running", metavar="RUNNING.txt")
    parser.add_argument("--reference", metavar="FILE")
    args = parser.parse_args(argv)
    if args.run and not args.work_dir:
        parser.error("--run needs --work-dir")
    if not (args.reports or args.run or args.running):
        parser.error("nothing to check: REPORT, --run or --running")
    try:
        if args.running:
            check_reference(Path(args.running).read_text(), args.reference)
            print(f"{args.reference or REFERENCE}: a zero time; {args.running} gives the digest "
                  "of its fixed records")
        if args.run:
            report = run_program(args.run, args.work_dir, shlex.split(args.emulator))
            time = time_of(report, args.reference)
            print(f"{Path(args.work_dir) / 'TEST.REZ'}: the reference's report, "
                  f"time {time.strip()}")
        for name in args.reports:
            print(time_of(Path(name).read_bytes(), args.reference))
    except (Mismatch, OSError) as failure:
        print(f"report_check: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
