#!/usr/bin/env python3
"""lortest-time's output, checked end to end: runs the real program (through
an emulator for another system's build) in a fresh, empty directory for each
command line and checks what it writes, never how fast it was. Exact bytes
where the bytes are fixed (--help, --version, usage errors); the table's
shape; the JSON read by a strict parser (no duplicate key, no NaN or
Infinity) and checked for every key, kind of value and unit and for the
relations that hold whatever the times are. Lines end in LF, or CR LF for a
Windows program (--windows). No file may be left but the one asked for.

Usage: lortest_time_check.py --program PATH [--emulator "COMMAND ARGS"]
                             --version VERSION [--bugs ADDRESS] [--windows] CHECK...
       lortest_time_check.py --list

Each CHECK is one of the names --list prints; CTest runs each as
program.lortest-time.CHECK. Exit status 0 when every check passed, 77 when
a check cannot run here (skipped), 1 otherwise.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

TIMEOUT = 900  # seconds for one run, however slow the emulator
SKIPPED = 77

TITLE = "lortest-time: the report's solve, median time of one solve"
HEADING = "path        ms/solve    solves    sweeps  speed-up"
USAGE = ("usage: lortest-time [--json] [--out FILE] [--paths NAME,...] [--min-time SECONDS]"
         " | --version | --help")
HELP = [
    USAGE,
    "Times the solve of lortest's report on the plain solver and on every",
    "solver path this processor runs, and prints the median time of one solve.",
    "",
    "  (none)              a table: per path the median milliseconds, solves,",
    "                      sweeps and the speed-up over the plain solver",
    "  --json              the timings as JSON instead of the table: the",
    "                      machine, every solve's time and their statistics",
    "  --out FILE          the JSON written to FILE as well",
    "  --paths NAME,...    only these paths (plain, scalar, avx2, avx512)",
    "  --min-time SECONDS  solving time per path (default 1, at least three",
    "                      solves)",
    "  --version           the version, then exits",
    "  --help              this text, then exits",
    "",
    "Report a problem at: <{bugs}>",
]
VERSION = [
    "lortest-time (lortest) {version}",
    "Copyright (c) 2026 the lortest developers",
    "License MIT: <https://opensource.org/licenses/MIT>",
    "This is free software: you are free to change and redistribute it.",
    "There is NO WARRANTY, to the extent permitted by law.",
]
PATH_NAMES = ["plain", "scalar", "avx2", "avx512"]
SWEEPS = 2262  # the report's ITERATIONS
MIN_SOLVES = 3
MAX_SOLVES = 10000
SHORT = "0.02"  # --min-time of the checks that need timings but not a second of each


class Failed(Exception):
    pass


class Skipped(Exception):
    pass


class Program:
    def __init__(self, args):
        self.command = shlex.split(args.emulator) + [str(Path(args.program).resolve())]
        self.version = args.version
        self.bugs = args.bugs
        self.end = b"\r\n" if args.windows else b"\n"
        self.windows = args.windows
        self.emulated = bool(args.emulator)

    def run(self, arguments, keep=(), stdout=subprocess.PIPE):
        """Runs the program in an empty directory; fails on any file left
        there but those named in keep, whose bytes are returned too."""
        with tempfile.TemporaryDirectory(prefix="lortest-time-") as directory:
            try:
                result = subprocess.run(self.command + arguments, cwd=directory,
                                        stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=subprocess.PIPE, timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                raise Failed(f"{arguments}: killed after {TIMEOUT} s") from None
            except OSError as error:
                raise Failed(f"{arguments}: cannot be started: {error}") from None
            left = sorted(p.name for p in Path(directory).iterdir())
            if left != sorted(keep):
                raise Failed(f"{arguments}: files left {left}, not {sorted(keep)}")
            files = {name: (Path(directory) / name).read_bytes() for name in keep}
        return result, files

    def lines(self, what, data):
        """The lines of data, each ended by the line end and printable ASCII."""
        end = self.end
        if not data.endswith(end):
            raise Failed(f"{what}: does not end in {end!r}: {data[-40:]!r}")
        lines = data[:-len(end)].split(end)
        for line in lines:
            if re.search(rb"[^\x20-\x7e]", line):
                raise Failed(f"{what}: not a line of printable ASCII ended by {end!r}: {line!r}")
        return [line.decode("ascii") for line in lines]


def strict_json(what, data, end):
    """The value of data, refused on a duplicate key, NaN or Infinity, or
    bytes that are not UTF-8; its lines must end in end."""
    if not data.endswith(end) or (end == b"\n" and b"\r" in data):
        raise Failed(f"{what}: JSON lines not ended by {end!r}")
    if end == b"\r\n" and b"\n" in data.replace(b"\r\n", b""):
        raise Failed(f"{what}: a bare LF in the JSON")

    def no_duplicates(pairs):
        keys = [key for key, _ in pairs]
        if len(set(keys)) != len(keys):
            raise Failed(f"{what}: duplicate keys in {keys}")
        return dict(pairs)

    def no_constant(name):
        raise Failed(f"{what}: {name} is no JSON number")

    try:
        return json.loads(data.decode("utf-8"), object_pairs_hook=no_duplicates,
                          parse_constant=no_constant)
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        raise Failed(f"{what}: not JSON: {error}") from None


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def is_number(value):
    return (is_int(value) or isinstance(value, float))


def expect(condition, message):
    if not condition:
        raise Failed(message)


# Three significant digits: 123, 1230, 12.3, 1.23, 0.123, 0.00123, ...
SIGNIFICANT = r"(?:[1-9][0-9][0-9]0*|[1-9][0-9]\.[0-9]|[1-9]\.[0-9][0-9]|0\.0*[1-9][0-9][0-9])"
ROW = re.compile(rf"^([a-z0-9]+) +({SIGNIFICANT}|0) +([0-9]+) +([0-9]+) +({SIGNIFICANT}|-)$")


def check_table(lines, expected_paths=None):
    """The table's shape: title, heading, a row per path (plain first with a
    speed-up of 1.00, then scalar, each once, times of three significant
    digits, at least three solves, the report's sweeps), last the path the
    program runs, one of those timed besides plain. Returns the names."""
    shown = "\n".join(lines)
    expect(len(lines) >= 4, f"no title, heading, paths and the path the program runs:\n{shown}")
    expect(lines[0] == TITLE and lines[1] == HEADING, f"unexpected title or heading:\n{shown}")
    chosen = re.fullmatch(r"the program runs ([a-z0-9]+)", lines[-1])
    expect(chosen, f"the last line does not name the path the program runs:\n{shown}")
    names = []
    for at, line in enumerate(lines[2:-1]):
        row = ROW.fullmatch(line)
        expect(row, f'not a path\'s line: "{line}"\n{shown}')
        name, _, solves, sweeps, speed_up = row.groups()
        expect(int(solves) >= MIN_SOLVES, f"{name}: fewer than three solves timed:\n{shown}")
        expect(int(sweeps) == SWEEPS, f"{name}: {sweeps} sweeps, not the report's {SWEEPS}")
        expect(name not in names, f"{name} is timed twice:\n{shown}")
        if name == "plain":
            expect(speed_up == "1.00", f"plain's speed-up is not 1.00:\n{shown}")
        names.append(name)
    if expected_paths is None:
        expect(names[:2] == ["plain", "scalar"] and len(names) >= 2,
               f"not the plain solver first, then scalar:\n{shown}")
        expect(chosen.group(1) != "plain" and chosen.group(1) in names,
               f"the program runs {chosen.group(1)}, not one of the paths timed:\n{shown}")
    else:
        expect(names == expected_paths, f"paths {names}, not {expected_paths}:\n{shown}")
    return names


def check_json(what, found, version, expected_paths=None):
    """Every key, kind and unit of the JSON, and the relations between its
    numbers that hold whatever the times. Returns the benchmarks' names."""
    expect(isinstance(found, dict) and list(found) == ["schema", "context", "benchmarks"],
           f"{what}: not the object of schema, context, benchmarks: {list(found)}")
    expect(found["schema"] == 1 and is_int(found["schema"]), f"{what}: schema {found['schema']}")
    context = found["context"]
    required = ["program", "version", "date", "host_name", "executable", "compiler",
                "compiler_flags", "build_type", "processor_paths", "program_path"]
    optional = ["processor", "num_cpus", "caches", "load_avg"]
    expect(isinstance(context, dict) and all(k in context for k in required)
           and all(k in required or k in optional for k in context),
           f"{what}: context keys {sorted(context)}, not {sorted(required)} and of {optional}")
    expect(context["program"] == "lortest-time" and context["version"] == version,
           f"{what}: program or version: {context['program']} {context['version']}")
    expect(isinstance(context["date"], str)
           and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", context["date"]),
           f"{what}: date {context['date']!r} is not ISO 8601 in UTC")
    for key in ["host_name", "executable", "compiler", "compiler_flags", "build_type",
                "processor"]:
        expect(key not in context or isinstance(context[key], str), f"{what}: {key} not a text")
    expect(context["executable"].replace("\\", "/").rsplit("/", 1)[-1].startswith("lortest-time"),
           f"{what}: executable {context['executable']!r} is not lortest-time")
    expect("-ffp-contract=off" in context["compiler_flags"],
           f"{what}: compiler_flags without -ffp-contract=off: {context['compiler_flags']!r}")
    expect("num_cpus" not in context or (is_int(context["num_cpus"]) and context["num_cpus"] > 0),
           f"{what}: num_cpus {context.get('num_cpus')}")
    for cache in context.get("caches", []):
        expect(isinstance(cache, dict) and list(cache) == ["type", "level", "size", "num_sharing"]
               and cache["type"] in ("Data", "Instruction", "Unified")
               and all(is_int(cache[k]) for k in ("level", "size", "num_sharing"))
               and cache["level"] >= 1 and cache["size"] > 0 and cache["num_sharing"] >= 0,
               f"{what}: a cache {cache}")
    expect("caches" not in context or context["caches"], f"{what}: caches listed but empty")
    load = context.get("load_avg", [0, 0, 0])
    expect(isinstance(load, list) and len(load) == 3
           and all(is_number(x) and x >= 0 for x in load), f"{what}: load_avg {load}")
    paths = context["processor_paths"]
    expect(isinstance(paths, list) and paths[:1] == ["scalar"] and len(set(paths)) == len(paths)
           and all(p in PATH_NAMES[1:] for p in paths),
           f"{what}: processor_paths {paths}")
    expect(context["program_path"] in paths,
           f"{what}: program_path {context['program_path']!r} not a processor path")

    benchmarks = found["benchmarks"]
    expect(isinstance(benchmarks, list), f"{what}: benchmarks is not an array")
    names = [b.get("name") for b in benchmarks]
    if expected_paths is None:
        expect(names == ["plain"] + paths, f"{what}: benchmarks {names}, not plain and {paths}")
    else:
        expect(names == expected_paths, f"{what}: benchmarks {names}, not {expected_paths}")
    keys = ["name", "run_type", "iterations", "sweeps", "time_unit", "median", "mean", "min",
            "max", "stddev", "speed_up", "samples"]
    for b in benchmarks:
        name = b["name"]
        expect(list(b) == keys, f"{what}: {name}'s keys {list(b)}, not {keys}")
        expect(b["run_type"] == "iteration" and b["time_unit"] == "ns",
               f"{what}: {name}: run_type {b['run_type']!r}, time_unit {b['time_unit']!r}")
        samples = b["samples"]
        expect(is_int(b["iterations"]) and MIN_SOLVES <= b["iterations"] <= MAX_SOLVES
               and isinstance(samples, list) and len(samples) == b["iterations"]
               and all(is_int(s) and s >= 0 for s in samples),
               f"{what}: {name}: iterations {b['iterations']} and {len(samples)} samples")
        expect(b["sweeps"] == SWEEPS, f"{what}: {name}: {b['sweeps']} sweeps, not {SWEEPS}")
        expect(all(is_number(b[k]) for k in ("median", "mean", "min", "max", "stddev"))
               and is_int(b["min"]) and is_int(b["max"]),
               f"{what}: {name}: statistics not numbers, min and max not whole: {b}")
        ordered = sorted(samples)
        count = len(ordered)
        median = (ordered[(count - 1) // 2] + ordered[count // 2]) / 2
        mean = sum(samples) / count
        deviation = (sum((s - mean) ** 2 for s in samples) / (count - 1)) ** 0.5
        expect(b["min"] == ordered[0] and b["max"] == ordered[-1] and b["median"] == median,
               f"{what}: {name}: min, median, max not those of the samples")
        # Written to the thousandth of a nanosecond.
        expect(abs(b["mean"] - mean) <= 0.0005 + mean * 1e-15
               and abs(b["stddev"] - deviation) <= 0.0005 + deviation * 1e-9,
               f"{what}: {name}: mean {b['mean']} or stddev {b['stddev']} not the samples' "
               f"{mean}, {deviation}")
        plain = next((p for p in benchmarks if p["name"] == "plain"), None)
        if plain is None or b["median"] == 0:
            expect(b["speed_up"] is None, f"{what}: {name}: speed_up {b['speed_up']}, not null")
        else:
            expect(is_number(b["speed_up"])
                   and abs(b["speed_up"] - plain["median"] / b["median"])
                   <= 0.005 * plain["median"] / b["median"],
                   f"{what}: {name}: speed_up {b['speed_up']} is not the medians' quotient")
        if name == "plain":
            expect(b["speed_up"] == 1.0, f"{what}: the plain solver's speed-up is not 1.00")
    return names


# The checks, each a function of the program.

def check_table_run(program):
    """No option: the table, every path for about a second."""
    result, _ = program.run([])
    expect(result.returncode == 0 and not result.stderr,
           f"status {result.returncode}, errors {result.stderr!r}")
    lines = program.lines("the table", result.stdout)
    names = check_table(lines)
    print("\n".join(f"    {line}" for line in lines))
    return f"the table of {', '.join(names)}, {SWEEPS} sweeps each"


def json_run(program, arguments, expected_paths=None, keep=()):
    result, files = program.run(arguments, keep=keep)
    expect(result.returncode == 0 and not result.stderr,
           f"{arguments}: status {result.returncode}, errors {result.stderr!r}")
    return result, files


def check_json_run(program):
    """--json: the JSON on standard output, and no table."""
    result, _ = json_run(program, ["--json", "--min-time", SHORT])
    expect(b"\"benchmarks\"" in result.stdout and TITLE.encode() not in result.stdout,
           "--json: the table came too")
    found = strict_json("--json", result.stdout, program.end)
    names = check_json("--json", found, program.version)
    return f"--json of {', '.join(names)}"


def check_out(program):
    """--out FILE: the JSON in the file, the table on standard output; with
    --json as well, the JSON in both; a file that cannot be made, status 1."""
    result, files = json_run(program, ["--out", "timings.json", "--min-time", SHORT],
                             keep=["timings.json"])
    names = check_table(program.lines("the table with --out", result.stdout))
    found = strict_json("--out's file", files["timings.json"], program.end)
    expect(check_json("--out's file", found, program.version) == names,
           "--out: the file's paths are not the table's")
    result, files = json_run(program, ["--json", "--out=t.json", f"--min-time={SHORT}"],
                             keep=["t.json"])
    for what, data in [("standard output", result.stdout), ("the file", files["t.json"])]:
        check_json(f"--json --out: {what}", strict_json(what, data, program.end),
                   program.version)
    # A file that cannot be made ends the run at once, before any timing:
    # the failure line that names it, and status 1.
    result, _ = program.run(["--out", "no-such-folder/t.json"])
    expect(result.returncode == 1 and result.stdout.startswith(
        b"*ERR* FI-02 cannot create or open file: no-such-folder/t.json")
        and TITLE.encode() not in result.stdout,
        f"--out no-such-folder/t.json: status {result.returncode}, output {result.stdout!r}")
    return "--out: the table on standard output, the JSON in the file; a file never made"


def check_paths(program):
    """--paths: the paths named, in the table's order, and no speed-up
    without the plain solver."""
    result, _ = json_run(program, ["--paths", "scalar,plain", "--min-time", SHORT])
    check_table(program.lines("--paths scalar,plain", result.stdout), ["plain", "scalar"])
    result, _ = json_run(program, ["--json", "--paths=scalar", "--min-time", SHORT])
    found = strict_json("--paths=scalar", result.stdout, program.end)
    check_json("--paths=scalar", found, program.version, ["scalar"])
    result, _ = json_run(program, ["--paths", "scalar", "--min-time", SHORT])
    lines = program.lines("--paths scalar", result.stdout)
    expect(len(lines) == 4 and lines[2].startswith("scalar ") and lines[2].endswith(" -"),
           f"--paths scalar: not one row without a speed-up: {lines}")
    return "--paths: plain and scalar, scalar alone"


def check_min_time(program):
    """--min-time: each path solved until its samples add up to the time
    asked for (or the room for samples is full), and not one solve longer,
    but at least three solves."""
    for minimum, paths in [("0.001", None), ("0.05", ["scalar"])]:
        chosen = ["--paths", ",".join(paths)] if paths else []
        result, _ = json_run(program, ["--json", "--min-time", minimum] + chosen)
        found = strict_json(f"--min-time {minimum}", result.stdout, program.end)
        check_json(f"--min-time {minimum}", found, program.version, paths)
        wanted = round(float(minimum) * 1e9)
        for b in found["benchmarks"]:
            samples = b["samples"]
            enough = sum(samples) >= wanted or len(samples) == MAX_SOLVES
            one_less = len(samples) <= MIN_SOLVES or sum(samples[:-1]) < wanted
            expect(enough and one_less,
                   f"--min-time {minimum}: {b['name']}: {len(samples)} solves adding up to "
                   f"{sum(samples)} ns do not stop at the first to reach {wanted} ns")
    return "--min-time 0.001 on every path, 0.05 on scalar: each stops at its budget"


def check_version(program):
    """--version in the GNU form, and nothing timed."""
    expected = "".join(line + "\n" for line in VERSION).format(version=program.version)
    exact(program, ["--version"], 0, expected.replace("\n", program.end.decode()).encode(), b"")
    return f"--version: lortest-time (lortest) {program.version}"


def check_help(program):
    """--help: the usage, the options and where to report a problem."""
    expected = "".join(line + "\n" for line in HELP).format(bugs=program.bugs)
    exact(program, ["--help"], 0, expected.replace("\n", program.end.decode()).encode(), b"")
    return "--help"


def exact(program, arguments, status, stdout, stderr):
    result, _ = program.run(arguments)
    got = (result.returncode, result.stdout, result.stderr)
    expect(got == (status, stdout, stderr),
           f"{arguments}: status, output and errors\n  {got}\nnot\n  {(status, stdout, stderr)}")


# Each wrong command line: one line on standard error, status 2, nothing on
# standard output (the table's title is written before any timing, so
# nothing was timed) and no file made (--out's file is opened only after the
# command line is read).
USAGE_ERRORS = [
    (["--jsn"], 'unknown argument "--jsn"'),
    (["-h"], 'unknown argument "-h"'),
    ([""], 'unknown argument ""'),
    (["--version="], 'unknown argument "--version="'),
    (["--json="], 'unknown argument "--json="'),
    (["tab\there"], 'unknown argument "tab\\x09here"'),
    (["--JSON"], 'unknown argument "--JSON"'),
    (["--json", "--json"], '"--json" given twice'),
    (["--version", "--help"], '"--version" stands alone'),
    (["--json", "--help"], '"--help" stands alone'),
    (["--out"], '"--out" needs a value'),
    (["--out", ""], "--out names no file"),
    (["--out", "a.json", "--out", "b.json"], '"--out" given twice'),
    (["--paths", ""], "--paths names no path"),
    (["--paths", "scalar,"], "--paths has an empty name"),
    (["--paths", "fastest"], '--paths: unknown path "fastest"'),
    (["--paths", "Scalar"], '--paths: unknown path "Scalar"'),
    (["--paths", "plain,plain"], '--paths names "plain" twice'),
    (["--paths=scalar", "--paths", "plain"], '"--paths" given twice'),
    (["--out", "x.json", "--paths", "sse"], '--paths: unknown path "sse"'),
    (["--min-time"], '"--min-time" needs a value'),
    (["--min-time", ""], '--min-time "" is not a number of seconds'),
    (["--min-time", "fast"], '--min-time "fast" is not a number of seconds'),
    (["--min-time", "1e3"], '--min-time "1e3" is not a number of seconds'),
    (["--min-time", "1.5.0"], '--min-time "1.5.0" is not a number of seconds'),
    (["--min-time", "."], '--min-time "." is not a number of seconds'),
    (["--min-time", "0.0000000001"], '--min-time "0.0000000001" is not a number of seconds'),
    (["--min-time", "-1"], '--min-time "-1" is below zero'),
    (["--min-time", "0"], '--min-time "0" is not more than 0'),
    (["--min-time=0.000"], '--min-time "0.000" is not more than 0'),
    (["--min-time", "3600.000000001"], '--min-time "3600.000000001" is more than 3600 seconds'),
    (["--min-time", "99999999999999999999"],
     '--min-time "99999999999999999999" is more than 3600 seconds'),
]


def check_usage_errors(program):
    """Each wrong command line refused: status 2, one line, nothing timed."""
    cases = list(USAGE_ERRORS)
    # A path this processor does not run, where there is one.
    result, _ = json_run(program, ["--json", "--paths", "plain", "--min-time", "0.000000001"])
    runs = strict_json("--paths plain", result.stdout, program.end)["context"]["processor_paths"]
    missing = [p for p in PATH_NAMES[1:] if p not in runs]
    if missing:
        cases.append((["--paths", f"plain,{missing[-1]}"],
                      f'--paths: "{missing[-1]}" does not run on this processor'))
    end = program.end.decode()
    for arguments, what in cases:
        exact(program, arguments, 2, b"",
              f"lortest-time: {what}; {USAGE}{end}".encode())
    return f"{len(cases)} usage errors refused"


def check_failed_write(program):
    """A table that cannot be written ends the run with status 1, at its
    first line, instead of timing every path for nothing and reporting
    success: standard output on /dev/full, and on a pipe whose reader has
    gone."""
    if program.windows or not Path("/dev/full").exists():
        raise Skipped("no /dev/full, or a Windows program")
    with open("/dev/full", "wb") as full:
        result, _ = program.run([], stdout=full)
    expect(result.returncode == 1, f"standard output /dev/full: status {result.returncode}")
    reader, writer = os.pipe()
    os.close(reader)
    try:
        result, _ = program.run([], stdout=writer)
    finally:
        os.close(writer)
    expect(result.returncode == 1,
           f"standard output a pipe without reader: status {result.returncode}")
    return "a failed write of the table ends with status 1"


def check_checker(_program):
    """The table check itself, given tables it must refuse."""
    rows = ["plain           21.4        47      2262      1.00",
            "scalar          5.12       196      2262      4.18",
            "the program runs scalar"]
    cases = [
        ("the table", [TITLE, HEADING] + rows, True),
        ("a wrong heading", [TITLE, HEADING.replace("speed-up", "speedup ")] + rows, False),
        ("a heading missing", [TITLE] + rows, False),
        ("a wrong title", [TITLE.replace("median", "mean"), HEADING] + rows, False),
        ("two solves", [TITLE, HEADING, rows[0].replace("  47 ", "   2 ")] + rows[1:], False),
        ("other sweeps", [TITLE, HEADING, rows[0].replace("2262", "2261")] + rows[1:], False),
        ("plain not 1.00", [TITLE, HEADING, rows[0][:-4] + "1.01"] + rows[1:], False),
        ("scalar twice", [TITLE, HEADING] + rows[:2] + rows[1:], False),
        ("the program runs plain", [TITLE, HEADING] + rows[:2] + ["the program runs plain"],
         False),
    ]
    for what, lines, good in cases:
        try:
            check_table(lines)
            passed = True
        except Failed:
            passed = False
        expect(passed == good, f"the table check {'refuses' if good else 'passes'} {what}")
    return f"the table check on {len(cases)} tables"


CHECKS = {
    "table": check_table_run,
    "json": check_json_run,
    "out": check_out,
    "paths": check_paths,
    "min_time": check_min_time,
    "version": check_version,
    "help": check_help,
    "usage_errors": check_usage_errors,
    "failed_write": check_failed_write,
    "checker": check_checker,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--list", action="store_true", help="print the checks' names")
    parser.add_argument("--program")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--version")
    parser.add_argument("--bugs")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("checks", nargs="*", metavar="CHECK")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CHECKS))
        return 0
    if not (args.program and args.version and args.checks):
        parser.error("--program, --version and a check are needed")
    if "help" in args.checks and not args.bugs:
        parser.error("the help check needs --bugs")
    unknown = [name for name in args.checks if name not in CHECKS]
    if unknown:
        parser.error(f"no check {unknown}; the checks: {', '.join(CHECKS)}")
    program = Program(args)
    status = 0
    for name in args.checks:
        try:
            print(f"{args.program}: {name}: {CHECKS[name](program)}", flush=True)
        except Skipped as reason:
            print(f"{args.program}: {name}: skipped: {reason}", flush=True)
            status = status or SKIPPED
        except Failed as failure:
            print(f"{args.program}: {name}: {failure}", file=sys.stderr, flush=True)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
