"""What every script of the tree shares, each answered here once.

- The tree (ROOT), the version of the tree (version(), from
  scripts/version.py: git's tags or the source archive's VERSION), the time
  of every file of a release (source_date()) and the project's home and bug
  address of CMakeLists.txt (homepage()).
- The table of platforms, cmake/platforms.txt (its opening comment describes
  the columns), read once: platforms(), platform(NAME). A Platform answers
  which preset builds it (the one of its name; "release" for this machine's)
  and where, which runner runs its programs and how
  that reads, its programs' suffix, its archive kind and its packages.
- Packages: install(PACKAGES), nothing asked of a package manager when
  their commands are on PATH; else through scripts/deps.sh (which also
  installs Python for the entry commands) where apt-get is, or the missing
  ones named.
- Presets, read once: presets(), configure_presets(); and run one way:
  run_preset(NAME) configures, builds and tests by the configure, build and
  test presets of that name (CMakePresets.json), each step's output in
  build/NAME/STEP.log.
- One Wine server for the Windows programs of a run: wine_server().
- A program's report: check_program_report(...) runs it once and checks
  its report with report_check.py, as CTest's program.lortest.report does.
- skip_or_fail(TAG, REASON): a check that cannot get its tools skips; under
  CI, which always runs it, that is a failure. under_ci() says which.
- Every wait for a process has an end: run_limited(COMMAND, LIMIT, WHAT)
  runs a command and stops it, with what it started, once it has run past
  LIMIT seconds, raising Failure that names WHAT and the limit; wait_limited
  waits so for processes already started (start_limited). PROGRAM_LIMIT is
  one program's run, STEP_LIMIT a step of builds and tests.

Imported by the scripts beside it; not run on its own.
"""
import argparse
import contextlib
import functools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

import report_check
import version as version_module

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
PLATFORMS_TABLE = ROOT / "cmake" / "platforms.txt"
PRESETS_FILE = ROOT / "CMakePresets.json"
DEPS = ROOT / "scripts" / "deps.sh"
WINE_RUNNER = ROOT / "scripts" / "wine-emulator.sh"


class Failure(Exception):
    """A step that failed; its message says which and why, and step names
    the step of a preset that failed, where one did."""

    def __init__(self, message, step=None):
        super().__init__(message)
        self.step = step


@dataclass(frozen=True)
class Platform:
    """A row of cmake/platforms.txt."""
    name: str          # linux-x86_64, windows-x86_64, ...
    debian: str        # Debian architecture, or "-"
    archive: str       # tar.gz or zip
    packages: tuple    # Debian packages that build and run the program
    runner: tuple      # the runner's words, empty when native; a path made absolute

    @property
    def preset(self):
        """Its configure, build and test preset, built in build/<preset>: the
        one of its name, or "release" for the platform that runs natively."""
        return self.name if self.runner else "release"

    @property
    def build(self):
        return BUILD / self.preset

    @property
    def suffix(self):
        """The programs' file name suffix: .exe on Windows."""
        return ".exe" if self.name.startswith("windows-") else ""

    @property
    def is_windows(self):
        return self.name.startswith("windows-")

    @property
    def how(self):
        """How its programs run: "natively", "under Wine", "under qemu-s390x"."""
        if not self.runner:
            return "natively"
        first = Path(self.runner[0]).name
        if first.startswith("wine"):
            return "under Wine"
        return "under " + " ".join((first,) + self.runner[1:])

    def program(self, name="lortest", folder=None):
        """The program NAME of the platform's build (in the folder of its
        name), or of FOLDER."""
        base = folder if folder is not None else self.build / name
        return Path(base) / (name + self.suffix)

    def command(self, program, *arguments):
        """The command that runs PROGRAM with ARGUMENTS through the runner."""
        return [*self.runner, str(program), *arguments]


@functools.lru_cache(maxsize=None)
def platforms():
    """The rows of cmake/platforms.txt, in table order, read once."""
    rows = []
    for line in PLATFORMS_TABLE.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        # The processor, triplet and flags are the toolchain's columns
        # (cmake/platform-row.cmake).
        name, debian, archive, packages, _, _, _, runner = line.split(None, 7)
        words = [] if runner.strip() == "-" else runner.split()
        if words and "/" in words[0]:
            words[0] = str(ROOT / words[0])
        rows.append(Platform(name, debian, archive, tuple(packages.split(",")), tuple(words)))
    return tuple(rows)


# What builds any platform's preset, its tests included, besides the
# platform's own packages.
BUILD_PACKAGES = ("cmake", "ninja-build", "g++", "binutils", "libgtest-dev", "googletest")


def packages_of(rows):
    """The packages that build and run the programs and tests of ROWS."""
    return [*BUILD_PACKAGES, *(package for row in rows for package in row.packages)]


def platform(name):
    """The row whose platform or preset is NAME; KeyError when none is."""
    for row in platforms():
        if name in (row.name, row.preset):
            return row
    raise KeyError(name)


def argument_parser(doc):
    """A parser whose help is the script's docstring DOC: its first
    paragraph, then the rest as written."""
    return argparse.ArgumentParser(description=doc.split("\n\n")[0],
                                   formatter_class=argparse.RawDescriptionHelpFormatter,
                                   epilog="\n".join(doc.split("\n")[2:]))


def answer_help(doc):
    """For a script whose arguments go on to another program: with -h or
    --help as its first argument, prints its docstring DOC and exits with
    status 0 before doing anything else."""
    if sys.argv[1:2] in (["-h"], ["--help"]):
        print(doc.strip())
        sys.exit(0)


@functools.lru_cache(maxsize=None)
def version():
    """The tree's version.Version (scripts/version.py): .version for the
    programs and archives, .debian for the packages, .epoch and .date of
    the commit; found once."""
    try:
        return version_module.describe(ROOT)
    except version_module.VersionError as error:
        raise Failure(f"no version: {error}") from None


def source_date():
    """The time of every file in the archives and packages, and of the
    programs' headers where a format holds one (a Windows program's, which
    strip would set to the present): SOURCE_DATE_EPOCH, or the commit's time
    (version()); never before 1980, which a zip cannot hold."""
    given = os.environ.get("SOURCE_DATE_EPOCH")
    return max(int(given) if given else version().epoch, 315532800 + 86400)


def homepage():
    """(home, bug address) as CMakeLists.txt sets them; a home under the
    reserved domain .invalid is a placeholder: there is none yet."""
    text = (ROOT / "CMakeLists.txt").read_text()
    found = [re.search(rf'set\({name} "([^"]*)"\)', text) for name in
             ("LORTEST_HOMEPAGE", "LORTEST_BUG_ADDRESS")]
    if not all(found):
        raise Failure("CMakeLists.txt sets no LORTEST_HOMEPAGE or LORTEST_BUG_ADDRESS")
    return tuple(match.group(1) for match in found)


def is_placeholder(address):
    """True for an address under .invalid: no real home yet."""
    return re.match(r"^[a-z]+://[^/]*\.invalid(/|$)", address) is not None


def under_ci():
    """True under CI: CI set to anything but empty, 0, false or no (CI=true,
    as CI services set it, or CI=1)."""
    return os.environ.get("CI", "").strip().lower() not in ("", "0", "false", "no")


def skip_or_fail(tag, reason):
    """Ends the script: skipped (status 0), or failed under CI."""
    if under_ci():
        print(f"{tag}: FAILED: {reason}", file=sys.stderr)
        sys.exit(1)
    print(f"{tag}: SKIPPED: {reason}", file=sys.stderr)
    sys.exit(0)


# How long a script waits for a process it started, in seconds, before it
# stops it and fails naming it. Generous: an emulated i686 or armel program,
# or a preset's build and tests under an emulator, on a loaded two-core
# machine. LORTEST_TIME_LIMIT_FACTOR (a whole number, 1 by default) multiplies
# both for a slower machine.
def _limit_factor():
    value = os.environ.get("LORTEST_TIME_LIMIT_FACTOR", "1")
    if not value.isdigit() or int(value) < 1:
        raise SystemExit(f"LORTEST_TIME_LIMIT_FACTOR={value!r} is not a whole number from 1 up")
    return int(value)


PROGRAM_LIMIT = 900 * _limit_factor()   # one run of a program, an install, a git command
STEP_LIMIT = 4 * 3600 * _limit_factor()  # a preset's configure, build or tests, a release


def command_text(command):
    return " ".join(map(str, command))


def start_limited(command, group=True, **options):
    """Starts COMMAND (subprocess.Popen's options; no input unless given) for
    wait_limited. With group, in a process group of its own, so that what it
    starts is stopped with it; without, it keeps the terminal's group (sudo
    asking for a password)."""
    options.setdefault("stdin", subprocess.DEVNULL)
    if group:
        options["process_group"] = 0
    return subprocess.Popen(command, **options)


def stop(process):
    """Kills PROCESS, with its process group where it leads one, and reaps it."""
    try:
        if os.getpgid(process.pid) == process.pid:
            os.killpg(process.pid, signal.SIGKILL)
        else:
            process.kill()
    except ProcessLookupError:
        pass
    process.wait()


def wait_limited(processes, limit, what):
    """Waits for PROCESSES (from start_limited), up to LIMIT seconds for
    all; past that stops them all and raises Failure naming WHAT(i) for the
    first that ran over. Returns their exit statuses. Any other end of the
    wait (an interrupt) stops them as well."""
    deadline = time.monotonic() + limit
    try:
        for index, process in enumerate(processes):
            try:
                process.wait(timeout=max(deadline - time.monotonic(), 0))
            except subprocess.TimeoutExpired:
                raise Failure(f"{what(index)} ran past its limit of {limit} s and was "
                              "stopped") from None
    finally:
        for process in processes:
            if process.returncode is None:
                stop(process)
    return [process.returncode for process in processes]


def run_limited(command, limit=PROGRAM_LIMIT, what=None, input=None, group=True, **options):
    """subprocess.run(COMMAND, input=INPUT, **OPTIONS), but stopped, with
    what it started, past LIMIT seconds: then Failure names WHAT (the
    command by default) and the limit. No input unless INPUT is given."""
    if input is not None:
        options["stdin"] = subprocess.PIPE
    if options.pop("capture_output", False):
        options["stdout"] = options["stderr"] = subprocess.PIPE
    with start_limited(command, group, **options) as process:
        try:
            out, err = process.communicate(input, timeout=limit)
        except subprocess.TimeoutExpired:
            stop(process)
            raise Failure(f"{what or command_text(command)} ran past its limit of {limit} s and "
                          "was stopped") from None
        except BaseException:
            stop(process)
            raise
    return subprocess.CompletedProcess(command, process.returncode, out, err)


# The command that each package of the entry commands gives: where every
# package wanted gives a command that is on PATH, whatever installed it, no
# package manager is asked.
PACKAGE_COMMANDS = {"g++": "g++", "cmake": "cmake", "ninja-build": "ninja",
                    "python3": "python3", "git": "git"}


def install(packages):
    """Installs the Debian packages that are missing (scripts/deps.sh);
    True when all are there afterwards. When each package's command is on
    PATH already, asks no package manager. Where there is no apt-get (a
    system other than Debian or Ubuntu) names what is missing and returns
    False. deps.sh waits for another package manager's lock for a time of
    its own (LORTEST_APT_LOCK_TIMEOUT) before it downloads; it keeps the
    terminal, where sudo may ask for a password."""
    wanted = list(dict.fromkeys(packages))
    missing = [p for p in wanted
               if p not in PACKAGE_COMMANDS or not shutil.which(PACKAGE_COMMANDS[p])]
    if not missing:
        return True
    if not shutil.which("apt-get"):
        named = ", ".join(f"{p} (the command {PACKAGE_COMMANDS[p]})" if p in PACKAGE_COMMANDS
                          else p for p in missing)
        print(f"install: no apt-get here to install what is missing; install these, named as "
              f"Debian names them, with this system's package manager: {named}",
              file=sys.stderr)
        return False
    return run_limited([str(DEPS), *wanted], STEP_LIMIT, "scripts/deps.sh",
                       group=False).returncode == 0


def run(command, log=None, cwd=ROOT, env=None, limit=STEP_LIMIT):
    """Runs command with no input, its output in log (or through), for
    LIMIT seconds at most (Failure past that); returns its exit status."""
    if log is None:
        return run_limited(command, limit, cwd=cwd, env=env).returncode
    Path(log).parent.mkdir(parents=True, exist_ok=True)
    with open(log, "w") as out:
        return run_limited(command, limit, f"{command_text(command)} (output in {log})", cwd=cwd,
                           env=env, stdout=out, stderr=subprocess.STDOUT).returncode


def log_tail(log, lines=30):
    return "".join(Path(log).read_text(errors="replace").splitlines(True)[-lines:])


@functools.lru_cache(maxsize=None)
def presets():
    """CMakePresets.json, read once."""
    return json.loads(PRESETS_FILE.read_text())


def configure_presets():
    """The visible configure presets, in file order, each with the set of
    presets it inherits from (directly or not)."""
    by_name = {p["name"]: p for p in presets()["configurePresets"]}

    def ancestors(name):
        parents = by_name[name].get("inherits", [])  # a name or a list of names
        found = set()
        for parent in [parents] if isinstance(parents, str) else parents:
            found |= {parent} | ancestors(parent)
        return found

    return {name: ancestors(name) for name, p in by_name.items() if not p.get("hidden")}


PRESET_STEPS = ("configure", "build", "test")


def preset_command(step, preset, *extra):
    """The command of one step of PRESET: every preset that a script runs
    has a configure, a build and a test preset of the same name."""
    return {"configure": ["cmake", "--preset", preset],
            "build": ["cmake", "--build", "--preset", preset],
            "test": ["ctest", "--preset", preset]}[step] + list(extra)


def run_preset(preset, steps=PRESET_STEPS, show=True):
    """Runs the steps of PRESET, each with its output in
    build/PRESET/STEP.log. On the first that fails raises Failure naming the
    step, with the end of its log when show is true."""
    for step in steps:
        log = BUILD / preset / f"{step}.log"
        status = run(preset_command(step, preset), log)
        if status != 0:
            tail = f":\n{log_tail(log)}" if show else ""
            raise Failure(f"{step} of preset {preset} failed (exit status {status}; {log}){tail}",
                          step)


def cache_entries(build):
    """The entries of BUILD's CMakeCache.txt by name, without their types;
    empty when the build has no cache."""
    entries = {}
    cache = Path(build) / "CMakeCache.txt"
    if cache.exists():
        for line in cache.read_text().splitlines():
            key, sep, value = line.partition("=")
            if sep and not line.startswith(("#", "//")):
                entries[key.split(":")[0]] = value
    return entries


def check_program_report(row, program, work):
    """Runs PROGRAM of platform ROW (None: this machine's) once, through its
    runner, in the fresh folder WORK, and checks its TEST.REZ against the
    reference (report_check.py); raises Failure when it differs."""
    runner, how = (row.runner, row.how) if row is not None else ((), "natively")
    try:
        report_check.time_of(report_check.run_program(program, work, runner))
    except report_check.Mismatch as mismatch:
        raise Failure(f"{Path(program).name}, run {how}, does not give the reference's "
                      f"report: {mismatch}") from None


def find_wine():
    """The Wine loader and server that scripts/wine-emulator.sh runs
    programs with (it finds them); None for both when it finds none."""
    found = subprocess.run([str(WINE_RUNNER), "--where"], capture_output=True, text=True,
                           stdin=subprocess.DEVNULL)
    lines = found.stdout.splitlines()
    if found.returncode != 0 or len(lines) != 2:
        return None, None
    return lines[0], lines[1]


@contextlib.contextmanager
def wine_server(needed=True):
    """Where Wine is installed, one Wine server for the prefix of
    scripts/wine-emulator.sh for as long as the block runs. A server left to
    quit a moment after each program races the start of the next one, which
    then dies at its start with an empty output. The server and the services
    that the first program starts get none of our standard streams, so that
    nothing that waits for the end of a program's output waits for them. The
    first run also creates the prefix. Scripts started inside the block use
    the same server. Nothing when not needed (no Windows program to run)."""
    loader, server = find_wine()
    if not needed or not loader or not server or os.environ.get("LORTEST_WINE_SERVER_KEPT"):
        yield
        return
    os.environ.setdefault("WINEPREFIX", str(BUILD / "wineprefix"))
    os.environ["LORTEST_WINE_SERVER_KEPT"] = "1"
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL}
    try:
        run_limited([str(WINE_RUNNER), "cmd.exe", "/c", "exit"], **quiet)
        run_limited([server, "-w"], **quiet)
        run_limited([server, "-p"], **quiet)
        run_limited([str(WINE_RUNNER), "cmd.exe", "/c", "exit"], **quiet)
        yield
    finally:
        run_limited([server, "-k"], **quiet)
        del os.environ["LORTEST_WINE_SERVER_KEPT"]
