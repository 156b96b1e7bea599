"""What the Python scripts share: the tree, the report fixture, a command run
from the tree with its output in a log, a build's CMake cache, and the check
of a report against the fixture (cmake/CheckReport.cmake). Imported by
check-reproducible.py and release.py; not run on its own."""
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "tests" / "fixtures" / "report.txt"


def run_to_log(command, log):
    """Runs command from the tree, no input, its output in log; returns its
    exit status."""
    with open(log, "w") as out:
        return subprocess.run(command, cwd=ROOT, stdout=out, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL).returncode


def cache_entries(build):
    """The entries of the build's CMakeCache.txt by name, without their
    types; empty when the build has no cache."""
    entries = {}
    cache = build / "CMakeCache.txt"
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
    return subprocess.run(command, capture_output=True, text=True)
