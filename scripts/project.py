"""What every script of the tree shares, each answered here once.

- The tree (ROOT), the report fixture (FIXTURE) and the version of project()
  in CMakeLists.txt (version()).
- The table of platforms, cmake/platforms.txt (its opening comment describes
  the columns), read once: platforms(), platform(NAME). A Platform answers
  which preset builds it and where, which runner runs its programs and how
  that reads, its programs' suffix, its archive kind and its packages.
- Packages: install(PACKAGES), nothing asked of a package manager when
  their commands are on PATH; else through scripts/deps.sh (which also
  installs Python for the entry commands) where apt-get is, or the missing
  ones named.
- Presets, run one way: run_preset(NAME) configures, builds and tests by the
  configure, build and test presets of that name (CMakePresets.json), each
  step's output in build/NAME/STEP.log.
- One Wine server for the Windows programs of a run: wine_server().
- A program's report against the fixture: check_report(...) runs
  cmake/CheckReport.cmake, as CTest's program.report does.
- skip_or_fail(TAG, REASON): a check that cannot get its tools skips; under
  CI, which always runs it, that is a failure.

Imported by the scripts beside it; not run on its own.
"""
import argparse
import contextlib
import functools
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
FIXTURE = ROOT / "tests" / "fixtures" / "report.txt"
PLATFORMS_TABLE = ROOT / "cmake" / "platforms.txt"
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
    preset: str        # configure, build and test preset, built in build/<preset>
    archive: str       # tar.gz or zip
    packages: tuple    # Debian packages that build and run the program
    runner: tuple      # the runner's words, empty when native; a path made absolute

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
        """The program NAME of the platform's build, or of FOLDER."""
        base = folder if folder is not None else self.build / "driver"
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
        name, debian, preset, archive, packages, _, _, _, runner = line.split(None, 8)
        words = [] if runner.strip() == "-" else runner.split()
        if words and "/" in words[0]:
            words[0] = str(ROOT / words[0])
        rows.append(Platform(name, debian, preset, archive, tuple(packages.split(",")),
                             tuple(words)))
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


def version():
    """The version of project(lortest VERSION ...) in CMakeLists.txt."""
    text = (ROOT / "CMakeLists.txt").read_text()
    match = re.search(r"project\(\s*lortest\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise Failure("no project(lortest VERSION ...) in CMakeLists.txt")
    return match.group(1)


def source_date():
    """The time of every file in the archives and packages, and of the
    programs' headers where a format holds one (a Windows program's, which
    strip would set to the present): SOURCE_DATE_EPOCH, or 2000-01-01
    00:00:00 UTC (a zip cannot hold a time before 1980)."""
    return int(os.environ.get("SOURCE_DATE_EPOCH") or 946684800)


def skip_or_fail(tag, reason):
    """Ends the script: skipped (status 0), or failed under CI."""
    if os.environ.get("CI"):
        print(f"{tag}: FAILED: {reason}", file=sys.stderr)
        sys.exit(1)
    print(f"{tag}: SKIPPED: {reason}", file=sys.stderr)
    sys.exit(0)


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
    False."""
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
    return subprocess.run([str(DEPS), *wanted], stdin=subprocess.DEVNULL).returncode == 0


def run(command, log=None, cwd=ROOT, env=None):
    """Runs command with no input, its output in log (or through); returns
    its exit status."""
    if log is None:
        return subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL).returncode
    Path(log).parent.mkdir(parents=True, exist_ok=True)
    with open(log, "w") as out:
        return subprocess.run(command, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL).returncode


def log_tail(log, lines=30):
    return "".join(Path(log).read_text(errors="replace").splitlines(True)[-lines:])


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


def check_report(**defines):
    """Runs cmake/CheckReport.cmake with the fixture and the given values
    (REPORT=..., or PROGRAM=..., EMULATOR=..., WORK_DIR=...); returns the
    completed process, its output captured."""
    command = ["cmake", f"-DFIXTURE={FIXTURE}"]
    command += [f"-D{name}={value}" for name, value in defines.items()]
    command += ["-P", str(ROOT / "cmake" / "CheckReport.cmake")]
    return subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL)


def check_program_report(row, program, work):
    """Runs PROGRAM of platform ROW once, through its runner, in the fresh
    folder WORK, and checks its TEST.REZ; raises Failure when it differs."""
    result = check_report(PROGRAM=program, EMULATOR=" ".join(row.runner), WORK_DIR=work)
    if result.returncode != 0:
        raise Failure(f"{Path(program).name}, run {row.how}, does not give the fixture's "
                      f"report:\n{result.stdout}{result.stderr}")


def find_wine():
    """The 64-bit Wine loader and server of Debian's wine64, or those on
    PATH; None for each that is missing."""
    loader = "/usr/lib/wine/wine64"
    server = "/usr/lib/wine/wineserver64"
    if not os.access(loader, os.X_OK):
        loader = shutil.which("wine64") or shutil.which("wine")
    if not os.access(server, os.X_OK):
        server = shutil.which("wineserver64") or shutil.which("wineserver")
    return loader, server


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
        subprocess.run([str(WINE_RUNNER), "cmd.exe", "/c", "exit"], **quiet)
        subprocess.run([server, "-w"], **quiet)
        subprocess.run([server, "-p"], **quiet)
        subprocess.run([str(WINE_RUNNER), "cmd.exe", "/c", "exit"], **quiet)
        yield
    finally:
        subprocess.run([server, "-k"], **quiet)
        del os.environ["LORTEST_WINE_SERVER_KEPT"]
