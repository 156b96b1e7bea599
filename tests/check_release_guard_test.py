#!/usr/bin/env python3
"""check_release.py's guard of the source archive: the archive must be the
one scripts/release.py writes again from the same commit, byte for byte. The
same tar of HEAD packed again by gzip -1 (the same files, other bytes) is
refused, naming the archive; the archive as written passes.

It runs in a copy of the tree that is a git checkout of one commit (the
sandbox of tests/release_guards_test.py), whose scripts/run.sh, which the
rebuild command of RUNNING.txt runs in the unpacked source, is a stand-in
that writes the fixture's report instead of building.

Run by CTest (test scripts.CheckReleaseSource), or on its own:
  python3 tests/check_release_guard_test.py
"""
import hashlib
import gzip
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from release_guards_test import (Sandbox, described, run_with_limit,  # noqa: E402
                                 write_script)

CHECK_RELEASE = [sys.executable, "scripts/check_release.py"]


def write_sums(dist):
    lines = [f"{hashlib.sha256(p.read_bytes()).hexdigest()}  {p.name}\n"
             for p in sorted(dist.iterdir()) if p.name != "SHA256SUMS"]
    (dist / "SHA256SUMS").write_text("".join(lines))


class CheckReleaseSource(unittest.TestCase):
    def test_source_archive_packed_again_is_refused(self):
        with tempfile.TemporaryDirectory() as base:
            sandbox = Sandbox(base)
            write_script(sandbox.root / "scripts" / "run.sh", """\
                cd "$(dirname "$0")/.." || exit 1
                cp tests/fixtures/REFERENCE.REZ TEST.REZ
                mkdir -p build/release
                printf 'LORTEST_VERSION:INTERNAL=%s\\n' "$(sed -n 's/^version=//p' VERSION)" \\
                  >build/release/CMakeCache.txt
                """)
            run_with_limit(["git", "-C", str(sandbox.root), "commit", "-q", "-a", "-m",
                            "run.sh that only writes the report"], check=True,
                           capture_output=True,
                           env={**os.environ, "GIT_AUTHOR_NAME": "t",
                                "GIT_AUTHOR_EMAIL": "t@example.org", "GIT_COMMITTER_NAME": "t",
                                "GIT_COMMITTER_EMAIL": "t@example.org"})
            version = run_with_limit(
                [sys.executable, "-c", "import project; print(project.version().version)"],
                cwd=sandbox.root / "scripts", capture_output=True, text=True,
                check=True).stdout.strip()
            name = f"lortest-{version}.tar.gz"
            written = Path(base) / "written"
            written.mkdir()
            made = sandbox.run([sys.executable, "-c",
                                f"import project, release; from pathlib import Path; "
                                f"release.write_source(project.version(), Path('{written}'))"],
                               PYTHONPATH=str(sandbox.root / "scripts"))
            self.assertEqual(made.returncode, 0, described(made))
            tar = gzip.decompress((written / name).read_bytes())
            cases = [
                # (what, the archive's bytes, exit status)
                ("as release.py writes it", (written / name).read_bytes(), 0),
                ("packed again by gzip -1",
                 run_with_limit(["gzip", "-1", "-n", "-c"], input=tar,
                                capture_output=True).stdout, 1),
            ]
            for what, archive, status in cases:
                with self.subTest(what):
                    dist = Path(base) / f"dist-{status}"
                    dist.mkdir()
                    (dist / name).write_bytes(archive)
                    write_sums(dist)
                    result = sandbox.run(CHECK_RELEASE + [str(dist)],
                                         LORTEST_WINE_SERVER_KEPT="1")
                    self.assertEqual(result.returncode, status, described(result))
                    if status:
                        self.assertIn(f"{name}: written again from commit", result.stderr,
                                      described(result))


if __name__ == "__main__":
    unittest.main(verbosity=2)
