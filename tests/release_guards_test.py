#!/usr/bin/env python3
"""The guards of the release and of the program's checks, each given the bad
input it exists for: a report that differs in one record, a platform whose
build fails, the same programs packed again after they were touched, a
package's Installed-Size, a preset's name given to test_platforms.py, a
program that holds a fused multiply-add, a RUNNING.txt without the digest,
lortest-time's table with a wrong heading. Beside each bad input its good
twin passes, so that a guard failing for another reason shows.

The scripts run by their command lines in a copy of the tree (a sandbox)
whose cmake, ctest and runners are stand-ins that do no build: they install
a prepared tree, keep a prepared report, or fail where a case says. The
CMake checks run as CTest runs them, with real programs or small ones made
here.

Run by CTest (test scripts.release_guards), or on its own:
  OBJDUMP=objdump CXX=g++ python3 tests/release_guards_test.py
"""
import hashlib
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FIXTURE = ROOT / "tests" / "fixtures" / "report.txt"
REAL_CMAKE = shutil.which("cmake")

# The commands under test, from the top of a tree.
CHECK_REPRODUCIBLE = [sys.executable, "scripts/check_reproducible.py"]
RELEASE = [sys.executable, "scripts/release.py"]
DEBIAN_PACKAGE = [sys.executable, "scripts/debian_package.py"]
TEST_PLATFORMS = [sys.executable, "scripts/test_platforms.py"]

# How long a command of these tests may run, in seconds, before it is stopped
# and the test fails naming it.
LIMIT = 900


def run_with_limit(command, **options):
    """subprocess.run, stopped past LIMIT seconds, and the test failed."""
    try:
        return subprocess.run(command, timeout=LIMIT, **options)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{' '.join(map(str, command))} ran past the limit of {LIMIT} s "
                             "and was stopped") from None


TIMER = b" TIMER =            0.01 SEC\r\n"  # an elapsed time as a run writes it
ZERO_TIMER = b" TIMER =            0.00 SEC\r\n"  # as REFERENCE.REZ holds it


def good_report():
    return FIXTURE.read_bytes() + TIMER


def report_differing_in_one_record():
    """The fixture's report with one digit of the ERROR record changed."""
    records = FIXTURE.read_bytes().split(b"\r\n")
    at = next(i for i, r in enumerate(records) if b"ERROR" in r)
    record = bytearray(records[at])
    last = len(record) - 1
    while not chr(record[last]).isdigit():
        last -= 1
    last -= 4  # a digit of the significand, away from the exponent
    record[last] = ord("1") if record[last] != ord("1") else ord("2")
    records[at] = bytes(record)
    return b"\r\n".join(records) + TIMER


def write_script(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("#!/bin/sh\n" + textwrap.dedent(text))
    path.chmod(0o755)


def fake_program(path, report, data):
    """A stand-in for lortest: writes report, kept in the file data, as
    TEST.REZ where it runs."""
    data.parent.mkdir(parents=True, exist_ok=True)
    data.write_bytes(report)
    write_script(path, f"""\
        cp '{data}' TEST.REZ
        """)


class Sandbox:
    """A copy of the scripts, the CMake files, the presets, the fixture and
    the packaging files, with stand-ins on PATH for cmake and ctest:
      cmake --install B --prefix S  copies the tree trees/<name of B> to S,
                                     times kept
      cmake --preset P              logs its arguments to cmake.log; fails
                                     for P in FAKE_FAILING
      cmake -P ...                  the real cmake
      other cmake commands          log and succeed
      ctest --preset P              copies FAKE_REPORT, when set, to
                                     build/P/program-run/TEST.REZ
    and scripts/deps.sh (nothing to install) and the Windows runner (runs its
    program directly) replaced."""

    def __init__(self, base):
        self.root = Path(base) / "tree"
        for folder in ("scripts", "cmake", "packaging", "tests/fixtures"):
            shutil.copytree(ROOT / folder, self.root / folder)
        for file in ("CMakeLists.txt", "CMakePresets.json", "README.md"):
            shutil.copy(ROOT / file, self.root / file)
        write_script(self.root / "scripts" / "deps.sh", "exit 0\n")
        write_script(self.root / "scripts" / "wine-emulator.sh", 'exec "$@"\n')
        # A git checkout of one commit, whose tracked files the release packs
        # as its source archive.
        committer = {"GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.org",
                     "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@example.org",
                     "GIT_AUTHOR_DATE": "@1000000000 +0000",
                     "GIT_COMMITTER_DATE": "@1000000000 +0000"}
        for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "tree"]):
            run_with_limit(["git", "-C", str(self.root), *command], check=True,
                           env={**os.environ, **committer}, capture_output=True)
        self.trees = Path(base) / "trees"
        self.bin = Path(base) / "bin"
        self.log = Path(base) / "cmake.log"
        write_script(self.bin / "cmake", f"""\
            case "$1" in
              -P|-D*) exec '{REAL_CMAKE}' "$@" ;;
            esac
            echo "$*" >>'{self.log}'
            case "$1" in
              --preset)
                for failing in $FAKE_FAILING; do
                  [ "$failing" != "$2" ] || {{ echo "build failed" >&2; exit 1; }}
                done ;;
              --install) cp -Rp '{self.trees}'/"$(basename "$2")"/. "$4" ;;
            esac
            """)
        write_script(self.bin / "ctest", """\
            dir="build/$2"
            [ -n "${FAKE_REPORT:-}" ] || exit 0
            mkdir -p "$dir/program-run"
            cp "$FAKE_REPORT" "$dir/program-run/TEST.REZ"
            """)
        for runner in ("qemu-aarch64",):
            write_script(self.bin / runner, 'exec "$@"\n')

    def install_tree(self, preset, windows, when):
        """The tree that cmake --install writes for the build of preset: the two
        programs (lortest writes the fixture's report), the documents and,
        but for Windows, the manual pages; every file timed when."""
        tree = self.trees / preset
        shutil.rmtree(tree, ignore_errors=True)
        suffix = ".exe" if windows else ""
        fake_program(tree / "bin" / f"lortest{suffix}", good_report(),
                     self.trees / f"{preset}.report")
        write_script(tree / "bin" / f"lortest-time{suffix}", "exit 0\n")
        docs = tree / "share" / "doc" / "lortest"
        docs.mkdir(parents=True)
        shutil.copy(ROOT / "README.md", docs)
        shutil.copy(ROOT / "packaging" / "RUNNING.txt", docs)
        (docs / "REFERENCE.REZ").write_bytes(FIXTURE.read_bytes() + ZERO_TIMER)
        if not windows:
            pages = tree / "share" / "man" / "man1"
            pages.mkdir(parents=True)
            for page in ("lortest.1", "lortest-time.1"):
                shutil.copy(ROOT / "packaging" / page, pages)
        for path in tree.rglob("*"):
            os.utime(path, (when, when))

    def run(self, command, **environment):
        env = dict(os.environ, PATH=f"{self.bin}:{os.environ['PATH']}", **environment)
        env.pop("CI", None)
        return run_with_limit(command, cwd=self.root, env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)


def described(result):
    return f"exit status {result.returncode}\n{result.stdout}{result.stderr}"


class CheckReproducible(unittest.TestCase):
    """A report that differs from the fixture in one record fails the check,
    whether a build of the matrix kept it or it was given as another
    platform's."""

    def test_one_differing_record_fails(self):
        cases = [
            # (what, the report the build keeps, the given report, exit status)
            ("both reports the fixture's", good_report(), good_report(), 0),
            ("the given report differs", good_report(), report_differing_in_one_record(), 1),
            ("the build's report differs", report_differing_in_one_record(), good_report(), 1),
        ]
        for what, kept, given, status in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as base:
                sandbox = Sandbox(base)
                (Path(base) / "kept.rez").write_bytes(kept)
                (Path(base) / "given.rez").write_bytes(given)
                result = sandbox.run(
                    CHECK_REPRODUCIBLE + ["--extra-rez", f"other={base}/given.rez", "gcc-O2"],
                    FAKE_REPORT=f"{base}/kept.rez")
                self.assertEqual(result.returncode, status, described(result))


class Release(unittest.TestCase):
    PLATFORMS = ["--platforms", "linux-x86_64,windows-x86_64"]

    def sandbox(self, base, when):
        sandbox = Sandbox(base)
        sandbox.install_tree("release", False, when)
        sandbox.install_tree("windows", True, when)
        return sandbox

    def test_a_failing_platform_fails_the_release_and_writes_no_sums(self):
        with tempfile.TemporaryDirectory() as base:
            sandbox = self.sandbox(base, 1000000000)
            out = Path(base) / "dist"
            out.mkdir()
            (out / "SHA256SUMS").write_text("left from an earlier release\n")
            result = sandbox.run(RELEASE + self.PLATFORMS + [str(out)],
                                 FAKE_FAILING="windows")
            self.assertEqual(result.returncode, 1, described(result))
            self.assertFalse((out / "SHA256SUMS").exists(), described(result))
            # The platform that passed was packed, so the failure is the other's.
            self.assertTrue((out / "lortest-1.0.0-linux-x86_64.tar.gz").exists(),
                            described(result))

    def test_the_same_programs_touched_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as base:
            sandbox = self.sandbox(base, 1000000000)
            first = sandbox.run(RELEASE + self.PLATFORMS + [f"{base}/first"])
            self.assertEqual(first.returncode, 0, described(first))
            sandbox.install_tree("release", False, 1600000000)
            sandbox.install_tree("windows", True, 1600000000)
            second = sandbox.run(RELEASE + self.PLATFORMS + [f"{base}/second"])
            self.assertEqual(second.returncode, 0, described(second))
            names = sorted(p.name for p in Path(base, "first").iterdir())
            self.assertEqual(names, ["SHA256SUMS", "lortest-1.0.0-linux-x86_64.tar.gz",
                                     "lortest-1.0.0-windows-x86_64.zip", "lortest-1.0.0.tar.gz",
                                     "lortest_1.0.0_amd64.deb"])
            for name in sorted(names, key=lambda n: n == "SHA256SUMS"):  # the sums last
                self.assertEqual(Path(base, "first", name).read_bytes(),
                                 Path(base, "second", name).read_bytes(), name)


class DebianPackage(unittest.TestCase):
    def test_installed_size_is_the_unpacked_trees_kibibytes(self):
        with tempfile.TemporaryDirectory() as base:
            sandbox = Sandbox(base)
            sandbox.install_tree("release", False, 1000000000)
            stage = sandbox.trees / "release"
            # Programs of sizes that a rounding of the sum, not of each file, or
            # bytes for kibibytes would miss: 1 byte, and 3 KiB and one byte.
            (stage / "bin" / "lortest-time").write_bytes(b"\0")
            (stage / "bin" / "lortest").write_bytes(b"\0" * 3073)
            out = Path(base) / "out"
            result = run_with_limit(DEBIAN_PACKAGE + [str(stage), "1.0.0", "amd64", str(out)],
                                    cwd=ROOT, capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, described(result))
            package = out / "lortest_1.0.0_amd64.deb"
            field = run_with_limit(["dpkg-deb", "--field", str(package), "Installed-Size"],
                                   capture_output=True, text=True, check=True).stdout
            unpacked = Path(base) / "unpacked"
            run_with_limit(["dpkg-deb", "--extract", str(package), str(unpacked)], check=True)
            # As dpkg counts: every file rounded up to a whole KiB, one for each
            # folder (the top one, which the package does not own, aside).
            kibibytes = sum(1 if p.is_dir() else -(-p.stat().st_size // 1024)
                            for p in unpacked.rglob("*"))
            self.assertEqual(int(field), kibibytes)


class TestPlatforms(unittest.TestCase):
    """test_platforms.py takes a platform by its name or by its preset's,
    as its usage line says: both build the preset; a native platform or an
    unknown name is a usage error."""

    def test_platform_and_test_preset_names(self):
        for name in ("linux-aarch64", "aarch64"):
            with self.subTest(name), tempfile.TemporaryDirectory() as base:
                sandbox = Sandbox(base)
                # The stand-in fails the platform's configure: the script stops there.
                result = sandbox.run(TEST_PLATFORMS + [name], FAKE_FAILING="aarch64")
                self.assertNotEqual(result.returncode, 2, described(result))
                log = sandbox.log.read_text() if sandbox.log.exists() else ""
                self.assertIn("--preset aarch64\n", log, described(result))
        for name in ("no-such-platform", "linux-x86_64"):
            with self.subTest(name), tempfile.TemporaryDirectory() as base:
                result = Sandbox(base).run(TEST_PLATFORMS + [name])
                self.assertEqual(result.returncode, 2, described(result))


class SkipOrFail(unittest.TestCase):
    """A check whose tools cannot be had skips with status 0, but under CI,
    which always runs it, fails: CI=true, as CI services set it, or CI=1.
    CI=false, CI=0 or an empty CI is no CI."""

    def test_ci_is_told_by_its_value(self):
        cases = [("true", 1), ("1", 1), ("TRUE", 1), ("yes", 1),
                 ("false", 0), ("0", 0), ("", 0), (None, 0)]
        for value, status in cases:
            with self.subTest(CI=value):
                env = {k: v for k, v in os.environ.items() if k != "CI"}
                if value is not None:
                    env["CI"] = value
                result = run_with_limit(
                    [sys.executable, "-c",
                     "import project; project.skip_or_fail('tag', 'no runner for x')"],
                    cwd=ROOT / "scripts", env=env, capture_output=True, text=True,
                    stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, status, described(result))
                said = "FAILED" if status else "SKIPPED"
                self.assertEqual(result.stderr, f"tag: {said}: no runner for x\n")


def run_check(script, **defines):
    command = [REAL_CMAKE] + [f"-D{k}={v}" for k, v in defines.items()]
    command += ["-P", str(ROOT / "cmake" / script)]
    return run_with_limit(command, capture_output=True, text=True)


@unittest.skipUnless(platform.machine() == "x86_64" and os.environ.get("CXX")
                     and os.environ.get("OBJDUMP"), "an x86-64 compiler and objdump (CXX, OBJDUMP)")
class NoFusedMultiplyAdd(unittest.TestCase):
    """Programs of one function each, c - a*b in one of its fused forms, or
    rounded twice; the check must name each fused one."""

    def test_fused_negated_forms_are_found(self):
        cases = [
            # (instruction, whether it fuses)
            ("vfnmadd231sd %2, %1, %0", True),  # c - a*b
            ("vfnmsub231sd %2, %1, %0", True),  # -(a*b) - c
            ("vfmadd231sd %2, %1, %0", True),
            ("vmulsd %2, %1, %1\n\tvsubsd %1, %0, %0", False),  # the product rounded first
        ]
        for instruction, fused in cases:
            with self.subTest(instruction), tempfile.TemporaryDirectory() as base:
                source = Path(base) / "fused.cpp"
                text = instruction.replace("\n", "\\n").replace("\t", "\\t")
                source.write_text(textwrap.dedent(f"""\
                    double combine(double c, double a, double b) {{
                      asm("{text}" : "+x"(c), "+x"(a) : "x"(b));
                      return c;
                    }}
                    int main(int argc, char**) {{ return combine(argc, 2.0, 3.0) > 0.0; }}
                    """))
                program = Path(base) / "fused"
                run_with_limit([os.environ["CXX"], "-O1", "-mavx2", "-mfma", "-o", str(program),
                                str(source)], check=True)
                result = run_check("CheckNoFusedMultiplyAdd.cmake", OBJDUMP=os.environ["OBJDUMP"],
                                   PROGRAM=program, PROCESSOR="x86", COUNT_FILE=f"{base}/count")
                mnemonic = instruction.split()[0]
                if fused:
                    self.assertNotEqual(result.returncode, 0, described(result))
                    self.assertIn(mnemonic, result.stderr)
                else:
                    self.assertEqual(result.returncode, 0, described(result))


class CheckReference(unittest.TestCase):
    def test_running_txt_must_give_the_digest(self):
        running = (ROOT / "packaging" / "RUNNING.txt").read_text()
        digest = hashlib.sha256(FIXTURE.read_bytes()).hexdigest()
        self.assertIn(digest, running)
        cases = [
            ("RUNNING.txt as it is", running, 0),
            ("without the digest", running.replace(digest, ""), 1),
            ("with another digest", running.replace(digest, digest[::-1]), 1),
        ]
        for what, text, status in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as base:
                program = Path(base) / "lortest"
                fake_program(program, good_report(), Path(base) / "report")
                (Path(base) / "RUNNING.txt").write_text(text)
                (Path(base) / "REFERENCE.REZ").write_bytes(FIXTURE.read_bytes() + ZERO_TIMER)
                result = run_check("CheckReference.cmake", PROGRAM=program,
                                   WORK_DIR=f"{base}/run", REFERENCE=f"{base}/REFERENCE.REZ",
                                   FIXTURE=FIXTURE, RUNNING=f"{base}/RUNNING.txt")
                self.assertEqual(result.returncode != 0, status != 0, described(result))


class CheckTimeOutput(unittest.TestCase):
    TITLE = "lortest-time: the report's solve, median time of one solve"
    HEADING = "path        ms/solve    solves    sweeps  speed-up"
    ROWS = ["plain           21.4        47      2262      1.00",
            "scalar          5.12       196      2262      4.18",
            "the program runs scalar"]

    def test_table_shape(self):
        cases = [
            ("the table", [self.TITLE, self.HEADING] + self.ROWS, 0),
            ("a wrong heading", [self.TITLE, self.HEADING.replace("speed-up", "speedup ")]
             + self.ROWS, 1),
            ("a heading missing", [self.TITLE] + self.ROWS, 1),
            ("a wrong title", [self.TITLE.replace("median", "mean"), self.HEADING] + self.ROWS, 1),
        ]
        for what, lines, status in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as base:
                table = Path(base) / "table.txt"
                table.write_bytes("".join(line + "\r\n" for line in lines).encode())
                program = Path(base) / "lortest-time"
                write_script(program, f"cat '{table}'\n")
                result = run_check("CheckTimeOutput.cmake", PROGRAM=program,
                                   WORK_DIR=f"{base}/work")
                self.assertEqual(result.returncode != 0, status != 0, described(result))


if __name__ == "__main__":
    unittest.main(verbosity=2)
