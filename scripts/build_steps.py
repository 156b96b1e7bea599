"""What the Python scripts share: the tree, the report fixture, the table of
platforms, the steps of a platform's preset, a command run from the tree with
its output in a log, a build's CMake cache, and the check of a report against
the fixture (cmake/CheckReport.cmake). Imported by check-reproducible.py and
release.py; not run on its own."""
import subprocess
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "tests" / "fixtures" / "report.txt"
PLATFORMS_TABLE = ROOT / "cmake" / "platforms.txt"


@dataclass
class Platform:
    """A row of cmake/platforms.txt (its opening comment describes the
    columns)."""
    name: str            # linux-x86_64, windows-x86_64, ...
    debian: str          # Debian architecture, or "-"
    test_preset: str
    release_preset: str
    archive: str         # tar.gz or zip
    packages: list       # Debian packages that build and run the program
    runner: list         # the command's words, empty when native; a path made absolute

    @property
    def how(self):
        """How the program runs: "natively", "under Wine", "under qemu-s390x"."""
        if not self.runner:
            return "natively"
        if Path(self.runner[0]).name.startswith("wine"):
            return "under Wine"
        return "under " + " ".join([Path(self.runner[0]).name] + self.runner[1:])


def platforms():
    """The rows of cmake/platforms.txt, in table order."""
    rows = []
    for line in PLATFORMS_TABLE.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        # The processor, triplet and flags are the toolchain files' columns.
        name, debian, test, release, archive, packages, _, _, _, runner = line.split(None, 9)
        words = [] if runner.strip() == "-" else runner.split()
        if words and "/" in words[0]:
            words[0] = str(ROOT / words[0])
        rows.append(Platform(name, debian, test, release, archive, packages.split(","), words))
    return rows


# A platform's presets are configure presets alone: its build is
# build/<preset>, and its tests run there with the options of the test
# presets' "base-test" in CMakePresets.json.
CTEST_OPTIONS = ["--output-on-failure", "--parallel", "2", "--timeout", "300",
                 "--no-tests=error"]


def preset_steps(preset):
    """(step, command) pairs that configure the preset, build it in
    build/<preset> and run its tests there."""
    build = str(ROOT / "build" / preset)
    return [("configure", ["cmake", "--preset", preset]),
            ("build", ["cmake", "--build", build]),
            ("tests", ["ctest", "--test-dir", build] + CTEST_OPTIONS)]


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
