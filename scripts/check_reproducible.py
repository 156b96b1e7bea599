#!/usr/bin/env python3
"""The same report however the program is built.

Runs every preset of the reproducibility matrix in CMakePresets.json (the
presets that inherit "matrix": g++ and clang++ at -O0, -O2 and -O3
-march=native, and with AddressSanitizer and UndefinedBehaviorSanitizer):
configure, build, and the preset's tests. Each
build's tests compare the report of its end-to-end runs with the reference,
run the program once in a fresh directory (test program.lortest.report,
which keeps the directory) and look for fused multiply-adds in the program
(test program.lortest.no_fused_multiply_add). The kept report must be
tests/fixtures/REFERENCE.REZ but for the time (scripts/report_check.py).
Prints a table of builds and results, with the digest of each report's
fixed records, and shows how a differing report differs.

A build passes when its configure, build and test steps exit with status 0
and its report passes that check; reports given with --extra-rez must pass
it too. Exits non-zero when any does not.

Usage: scripts/check_reproducible.py [options] [PRESET...]
  PRESET...             only these presets (any configure preset)
  --extra-rez NAME=FILE also check FILE, a TEST.REZ written elsewhere
                        (another platform's program under its runner,
                        another machine), shown as NAME; may be repeated
  --negative-control    add the presets that inherit "negative-control":
                        -O3 -march=native without -ffp-contract=off, so that
                        each compiler fuses multiplies and adds as it does by
                        default, and the i686 program with the x87 at 64-bit
                        significands. Each must be caught, by failing tests (its
                        fused multiply-adds, or a report that differs from the
                        fixture) or by its kept report; the script fails if
                        one is not. Not run by CI.

Builds go to build/<preset>, logs of each step to build/<preset>/STEP.log,
the kept reports to build/reproducible/.
"""
import difflib
import hashlib
import re
import shutil
import sys
from pathlib import Path

import project
import report_check
from project import BUILD, Failure, cache_entries

RESULTS = BUILD / "reproducible"


def report_matches(report):
    """True when report is the reference's but for the time."""
    try:
        report_check.time_of(report.read_bytes())
    except report_check.Mismatch:
        return False
    return True


def report_digest(report):
    """The SHA-256 of the report's fixed records, as RUNNING.txt gives the
    reference's; of the whole report when it has no time record."""
    try:
        return report_check.fixed_digest(report)
    except report_check.Mismatch:
        return hashlib.sha256(report.read_bytes()).hexdigest()


def describe(build, control):
    """Compiler and version, build type and its flags, from the build's cache."""
    cache = cache_entries(build)
    compiler = cache.get("CMAKE_CXX_COMPILER", "?")
    version = "?"
    for found in build.glob("CMakeFiles/*/CMakeCXXCompiler.cmake"):
        match = re.search(r'CMAKE_CXX_COMPILER_VERSION "([^"]*)"', found.read_text())
        version = match.group(1) if match else version
    build_type = cache.get("CMAKE_BUILD_TYPE", "")
    flags = " ".join(f for f in (cache.get("CMAKE_CXX_FLAGS", ""),
                                 cache.get(f"CMAKE_CXX_FLAGS_{build_type.upper()}", "")) if f)
    if control:
        flags += " (no -ffp-contract=off)"
    name = Path(compiler).name
    return f"{name} {version}", f"{build_type}: {flags}"


class Row:
    def __init__(self, name, report, control=False):
        self.name = name
        self.report = report  # the kept TEST.REZ, or None
        self.control = control
        self.compiler = "-"
        self.flags = ""
        self.tests = "(given)"
        self.tests_pass = True
        self.fused = "-"
        self.report_ok = False
        self.digest = "-"

    def judge_report(self):
        if self.report is None or not self.report.exists():
            self.report = None
            return
        self.report_ok = report_matches(self.report)
        self.digest = report_digest(self.report)[:12]

    @property
    def passed(self):
        return self.tests_pass and self.report_ok

    @property
    def compared(self):
        if self.report is None:
            return "NO REPORT"
        return "= fixture" if self.report_ok else "DIFFERS"


def run_preset(name, control):
    build = BUILD / name
    kept = build / "program-run" / "TEST.REZ"
    kept.unlink(missing_ok=True)
    (build / "fused-operations.txt").unlink(missing_ok=True)
    build.mkdir(parents=True, exist_ok=True)
    print(f"== {name}", flush=True)
    row = Row(name, None, control)
    try:
        project.run_preset(name, show=not control)
        row.tests = "pass"
    except Failure as failure:
        row.tests_pass = False
        row.tests = "FAILED" if failure.step == "test" else f"{failure.step.upper()} FAILED"
        if not control:
            print(failure)
    row.compiler, row.flags = describe(build, control)
    count = build / "fused-operations.txt"
    if count.exists():
        found = count.read_text().strip()
        row.fused = "none" if found == "0" else found
    if kept.exists():
        row.report = RESULTS / f"{name}.REZ"
        shutil.copyfile(kept, row.report)
    row.judge_report()
    return row


def print_table(rows):
    header = ("build", "compiler", "tests", "fused", "report", "compared", "flags")
    lines = [header] + [(r.name, r.compiler, r.tests, r.fused, r.digest, r.compared, r.flags)
                        for r in rows]
    widths = [max(len(line[i]) for line in lines) for i in range(len(header) - 1)]
    print()
    for line in lines:
        print("  ".join([cell.ljust(width) for cell, width in zip(line, widths)] + [line[-1]]))


def show_differences(rows):
    expected = report_check.REFERENCE.read_bytes().split(b"\r\n")
    for row in rows:
        if row.report is not None and not row.report_ok:
            got = row.report.read_bytes().split(b"\r\n")
            print(f"\n{row.name} against the reference (the time differs by right):")
            diff = difflib.unified_diff([r.decode("latin-1") for r in expected],
                                        [r.decode("latin-1") for r in got],
                                        "REFERENCE.REZ", row.name, n=0, lineterm="")
            print("\n".join(list(diff)[:40]))


def main(argv=None):
    parser = project.argument_parser(__doc__)
    parser.add_argument("presets", nargs="*", metavar="PRESET")
    parser.add_argument("--extra-rez", metavar="NAME=FILE", action="append", default=[])
    parser.add_argument("--negative-control", action="store_true")
    args = parser.parse_args(argv)

    extra = []
    for item in args.extra_rez:
        name, sep, file = item.partition("=")
        if not sep or not name or not file:
            parser.error(f"--extra-rez needs NAME=FILE, not {item!r}")
        extra.append((name, file))
    for name, file in extra:
        if not Path(file).is_file():
            print(f"error: no {name} report at {file}", file=sys.stderr)
            return 2

    presets = project.configure_presets()
    for name in args.presets:
        if name not in presets:
            print(f"error: no configure preset named {name} (cmake --list-presets)",
                  file=sys.stderr)
            return 2
    selected = args.presets or [n for n, parents in presets.items() if "matrix" in parents]
    controls = [n for n, parents in presets.items() if "negative-control" in parents]
    if args.negative_control:
        selected += [n for n in controls if n not in selected]

    shutil.rmtree(RESULTS, ignore_errors=True)
    RESULTS.mkdir(parents=True)
    rows = [run_preset(name, name in controls) for name in selected]
    for name, file in extra:
        row = Row(name, RESULTS / f"{name}.REZ")
        shutil.copyfile(file, row.report)
        row.flags = file
        row.judge_report()
        rows.append(row)

    print_table(rows)
    show_differences(rows)

    regular = [r for r in rows if not r.control]
    failed = [r for r in regular if not r.passed]
    print()
    for row in (r for r in rows if r.control):
        ways = []
        if row.tests == "FAILED":
            held = ""
            if row.fused not in ("none", "-"):
                held = f", it holds {row.fused} fused multiply-adds"
            ways.append(f"its tests fail{held}")
        if row.report is not None and not row.report_ok:
            ways.append("its report differs from the fixture")
        if ways:
            print(f"negative control: {row.name} is caught: {' and '.join(ways)}")
        else:
            print(f"negative control FAILED: {row.name} passes every check:"
                  " the check did not see it")
            failed.append(row)
    print(f"reproducible: {len([r for r in regular if r.passed])} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
