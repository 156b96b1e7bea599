#!/usr/bin/env python3
"""The guards of the release and of the program's checks, each given the bad
input it exists for: a report that differs in one record, a platform whose
build fails, the same programs packed again after they were touched, a
package's Installed-Size, a later commit's package installed over an earlier
one's, a preset's name given to test_platforms.py, a program that holds a
fused multiply-add, a RUNNING.txt without the digest, a report that differs
from the reference outside its time (the checker of reports,
scripts/report_check.py). (lortest-time's table check is given its bad
tables by its own harness, tests/program/lortest_time_check.py checker.)
Beside each bad input its good twin passes, so that a guard failing for
another reason shows.

The release scripts run by their command lines in a copy of the tree (a
sandbox) whose cmake, ctest and runners are stand-ins that do no build: they install
a prepared tree, keep a prepared report, or fail where a case says. The
program checks run as CTest runs them, with real programs or small ones
made here.

Run by CTest (tests scripts.<guard>), or on its own:
  OBJDUMP=objdump CXX=g++ python3 tests/release_guards_test.py
"""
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
sys.path.insert(0, str(ROOT / "scripts"))
import report_check  # noqa: E402  (the checker of reports, beside the scripts)

REAL_CMAKE = shutil.which("cmake")

# The commands under test, from the top of a tree.
CHECK_REPRODUCIBLE = [sys.executable, "scripts/check_reproducible.py"]
RELEASE = [sys.executable, "scripts/release.py"]
DEBIAN_PACKAGE = [sys.executable, "scripts/debian_package.py"]
TEST_PLATFORMS = [sys.executable, "scripts/test_platforms.py"]

REPORT_CHECK = [sys.executable, str(ROOT / "scripts" / "report_check.py")]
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


def good_report():
    """The reference's report with a time, as a run writes it."""
    return report_check.with_time("0.01")


def report_differing_in_one_record():
    """A good report with one digit of the ERROR record changed."""
    records = good_report().split(b"\r\n")
    at = next(i for i, r in enumerate(records) if b"ERROR" in r)
    record = bytearray(records[at])
    last = len(record) - 1
    while not chr(record[last]).isdigit():
        last -= 1
    last -= 4  # a digit of the significand, away from the exponent
    record[last] = ord("1") if record[last] != ord("1") else ord("2")
    records[at] = bytes(record)
    return b"\r\n".join(records)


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
        for file in ("CMakeLists.txt", "CMakePresets.json", "README.md", "NEWS"):
            shutil.copy(ROOT / file, self.root / file)
        write_script(self.root / "scripts" / "deps.sh", "exit 0\n")
        write_script(self.root / "scripts" / "wine-emulator.sh", 'exec "$@"\n')
        # A git checkout of one commit, tagged v1.0.0, whose tracked files the
        # release packs as its source archive.
        committer = {"GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.org",
                     "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@example.org",
                     "GIT_AUTHOR_DATE": "@1000000000 +0000",
                     "GIT_COMMITTER_DATE": "@1000000000 +0000"}
        for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "tree"],
                        ["tag", "-a", "v1.0.0", "-m", "1.0.0"]):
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
        but for Windows, the manual pages; every file timed when. The build's
        cache names its compiler and version, as a configured build's does."""
        build = self.root / "build" / preset
        build.mkdir(parents=True, exist_ok=True)
        (build / "CMakeCache.txt").write_text(
            f"LORTEST_CXX_COMPILER:INTERNAL={shutil.which('g++') or 'c++'}\n"
            "LORTEST_VERSION:INTERNAL=1.0.0\n")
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
        shutil.copy(report_check.REFERENCE, docs)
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
        sandbox.install_tree("windows-x86_64", True, when)
        return sandbox

    def test_a_failing_platform_fails_the_release_and_writes_no_sums(self):
        with tempfile.TemporaryDirectory() as base:
            sandbox = self.sandbox(base, 1000000000)
            out = Path(base) / "dist"
            out.mkdir()
            (out / "SHA256SUMS").write_text("left from an earlier release\n")
            result = sandbox.run(RELEASE + self.PLATFORMS + [str(out)],
                                 FAKE_FAILING="windows-x86_64")
            self.assertEqual(result.returncode, 1, described(result))
            self.assertFalse((out / "SHA256SUMS").exists(), described(result))
            # The platform that passed was packed, so the failure is the other's.
            self.assertTrue((out / "lortest-1.0.0-linux-x86_64.tar.gz").exists(),
                            described(result))

    def test_a_tag_without_its_news_entry_is_no_release(self):
        cases = [
            # (the tag on the sandbox's commit, exit status)
            ("v1.0.0", 0),  # NEWS has 1.0.0
            ("v9.0.0", 1),
        ]
        for tag, status in cases:
            with self.subTest(tag), tempfile.TemporaryDirectory() as base:
                sandbox = self.sandbox(base, 1000000000)
                git = ["git", "-C", str(sandbox.root), "-c", "user.name=t", "-c",
                       "user.email=t@example.org"]
                subprocess.run(git + ["tag", "-d", "v1.0.0"], check=True, capture_output=True,
                               timeout=60)
                subprocess.run(git + ["tag", "-a", tag, "-m", tag], check=True,
                               capture_output=True, timeout=60)
                for build in (sandbox.root / "build").iterdir():
                    cache = build / "CMakeCache.txt"
                    cache.write_text(cache.read_text().replace("=1.0.0", f"={tag[1:]}"))
                result = sandbox.run(RELEASE + self.PLATFORMS + [f"{base}/dist"])
                self.assertEqual(result.returncode, status, described(result))
                if status:
                    self.assertIn(f"NEWS has no entry for {tag[1:]}", result.stdout)

    def test_the_same_programs_touched_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as base:
            sandbox = self.sandbox(base, 1000000000)
            first = sandbox.run(RELEASE + self.PLATFORMS + [f"{base}/first"])
            self.assertEqual(first.returncode, 0, described(first))
            sandbox.install_tree("release", False, 1600000000)
            sandbox.install_tree("windows-x86_64", True, 1600000000)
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

    def test_a_later_commits_package_upgrades_the_earlier(self):
        """Packages of two commits, versioned by scripts/version.py: dpkg
        installs the earlier, then upgrades it to the later, and calls the
        way back a downgrade."""
        with tempfile.TemporaryDirectory() as base:
            sandbox = Sandbox(base)
            sandbox.install_tree("release", False, 1000000000)
            stage = sandbox.trees / "release"
            versions = []
            for day in (1, 2):
                (sandbox.root / "NEWS").write_text((ROOT / "NEWS").read_text() + f"\n{day}\n")
                for command in (["add", "-A"], ["commit", "-q", "-m", f"day {day}"]):
                    subprocess.run(["git", "-C", str(sandbox.root), *command], check=True,
                                   capture_output=True, timeout=60, env=dict(
                                       os.environ, GIT_AUTHOR_NAME="t", GIT_COMMITTER_NAME="t",
                                       GIT_AUTHOR_EMAIL="t@example.org",
                                       GIT_COMMITTER_EMAIL="t@example.org",
                                       GIT_COMMITTER_DATE=f"@{1000000000 + day * 86400} +0000"))
                debian = subprocess.run([sys.executable, "scripts/version.py", "--debian"],
                                        cwd=sandbox.root, capture_output=True, text=True,
                                        check=True, timeout=120).stdout.strip()
                self.assertRegex(debian,
                                 rf"^1\.0\.0\+git200109{9 + day:02d}\.{day}\.[0-9a-f]{{7}}$")
                result = subprocess.run(DEBIAN_PACKAGE + [str(stage), debian, "amd64",
                                                          f"{base}/out"],
                                        cwd=ROOT, capture_output=True, text=True, timeout=300)
                self.assertEqual(result.returncode, 0, described(result))
                versions.append((debian, result.stdout.strip()))
            (earlier, first), (later, second) = versions
            self.assertEqual(subprocess.run(["dpkg", "--compare-versions", later, "gt",
                                             earlier], timeout=60).returncode, 0)
            target = Path(base) / "root"
            for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
                (target / folder).mkdir(parents=True)
            (target / "var/lib/dpkg/status").write_text("")
            dpkg = ["dpkg", f"--root={target}", "--force-not-root", "--force-bad-path",
                    "--log=/dev/null"]
            steps = [
                # (the package, what dpkg says, the version installed after)
                (first, "Unpacking lortest", earlier),
                (second, f"Unpacking lortest ({later}) over ({earlier})", later),
                (first, f"downgrading lortest from {later} to {earlier}", earlier),
            ]
            for package, said, installed in steps:
                with self.subTest(package=Path(package).name):
                    result = subprocess.run(dpkg + ["--install", package], capture_output=True,
                                            text=True, stdin=subprocess.DEVNULL, timeout=120)
                    self.assertEqual(result.returncode, 0, described(result))
                    self.assertIn(said, result.stdout + result.stderr)
                    status = subprocess.run(dpkg + ["--status", "lortest"], capture_output=True,
                                            text=True, check=True, timeout=60).stdout
                    self.assertIn(f"Version: {installed}\n", status)
                    self.assertIn("Status: install ok installed\n", status)


class TestPlatforms(unittest.TestCase):
    """test_platforms.py takes a platform by its name, as its usage line
    says, and builds the preset of that name; a native platform or an unknown
    name is a usage error."""

    def test_platform_and_test_preset_names(self):
        for name in ("linux-aarch64",):
            with self.subTest(name), tempfile.TemporaryDirectory() as base:
                sandbox = Sandbox(base)
                # The stand-in fails the platform's configure: the script stops there.
                result = sandbox.run(TEST_PLATFORMS + [name], FAKE_FAILING="linux-aarch64")
                self.assertNotEqual(result.returncode, 2, described(result))
                log = sandbox.log.read_text() if sandbox.log.exists() else ""
                self.assertIn("--preset linux-aarch64\n", log, described(result))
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
    """Runs the CMake check SCRIPT of tests/program (or of cmake/) with DEFINES."""
    folder = ROOT / "tests" / "program"
    if not (folder / script).exists():
        folder = ROOT / "cmake"
    command = [REAL_CMAKE] + [f"-D{k}={v}" for k, v in defines.items()]
    command += ["-P", str(folder / script)]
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


class ReportCheck(unittest.TestCase):
    def test_running_txt_must_give_the_digest(self):
        running = (ROOT / "packaging" / "RUNNING.txt").read_text()
        digest = report_check.fixed_digest()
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
                result = subprocess.run(
                    REPORT_CHECK + ["--run", str(program), "--work-dir", f"{base}/run",
                                    "--running", f"{base}/RUNNING.txt"],
                    capture_output=True, text=True)
                self.assertEqual(result.returncode != 0, status != 0, described(result))

    def test_only_the_time_may_differ(self):
        reference = report_check.REFERENCE.read_bytes()
        cases = [
            ("a time", good_report(), 0),
            ("a negative time past midnight", report_check.with_time("-86398.46"), 0),
            ("the reference itself", reference, 0),
            ("a record changed", report_differing_in_one_record(), 1),
            ("a letter in the time", report_check.with_time("1:00"), 1),
            ("the time record cut", good_report()[:-2], 1),
            ("a record more", good_report() + b"\r\n", 1),
        ]
        for what, report, status in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as base:
                (Path(base) / "TEST.REZ").write_bytes(report)
                result = subprocess.run(REPORT_CHECK + [f"{base}/TEST.REZ"],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode != 0, status != 0, described(result))


if __name__ == "__main__":
    unittest.main(verbosity=2)
