#!/usr/bin/env python3
"""The version of a commit (scripts/version.py), in throwaway git
repositories whose commits and dates are chosen here: a later commit's
version sorts higher, by the order of its parts and by dpkg; uncommitted
changes mark it dirty; a clone without tags and a shallow one still get a
version, from NEWS; a tree without git takes the source archive's VERSION,
and a file changed there marks it dirty too.

Run by CTest (test scripts.version), or on its own:
  python3 tests/version_test.py
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
import version  # noqa: E402

DAY = 86400
START = 1797206400  # 2026-12-14 00:00:00 UTC
NEWS = "lortest NEWS\n\nlortest 1.0.0 (2026-12-14)\n\n  The first release.\n"


def dpkg_later(newer, older):
    """dpkg --compare-versions NEWER gt OLDER."""
    return subprocess.run(["dpkg", "--compare-versions", newer, "gt", older],
                          timeout=60).returncode == 0


def order_key(text):
    """The order of a version's parts: X, Y, Z, the commits after the tag,
    then a dirty tree above its commit."""
    match = re.match(r"^(\d+)\.(\d+)\.(\d+)(?:\+(\d+)\.g[0-9a-f]+)?(-dirty)?$", text)
    assert match, text
    x, y, z, count, dirty = match.groups()
    return (int(x), int(y), int(z), int(count or 0), dirty is not None)


class Repository:
    """A git repository in a temporary folder whose commits carry the times
    given."""

    def __init__(self, path):
        self.path = Path(path)
        self.path.mkdir(parents=True, exist_ok=True)
        self.git("init", "-q")
        (self.path / "NEWS").write_text(NEWS)
        (self.path / "program.cpp").write_text("int main() {}\n")

    def git(self, *arguments, when=START):
        env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org",
                   GIT_AUTHOR_DATE=f"@{when} +0000", GIT_COMMITTER_DATE=f"@{when} +0000")
        return subprocess.run(["git", "-C", str(self.path), *arguments], env=env, check=True,
                              capture_output=True, text=True, timeout=60).stdout.strip()

    def commit(self, when, change="// more\n", tag=None):
        with open(self.path / "program.cpp", "a") as source:
            source.write(change)
        self.git("add", "-A", when=when)
        self.git("commit", "-q", "-m", f"change at {when}", when=when)
        if tag:
            self.git("tag", "-a", tag, "-m", tag, when=when)
        return self.git("rev-parse", "HEAD")

    def version(self):
        return version.describe(self.path)


class VersionOfCommits(unittest.TestCase):
    def test_later_commits_sort_higher(self):
        with tempfile.TemporaryDirectory() as base:
            repo = Repository(Path(base) / "repo")
            # (commit time, tag, version, Debian version), in the order of history.
            steps = [
                (START, "v1.0.0", "1.0.0", "1.0.0"),
                (START + 3600, None, "1.0.0+1.g{}", "1.0.0+git20261214.1.{}"),
                (START + 7200, None, "1.0.0+2.g{}", "1.0.0+git20261214.2.{}"),  # same day
                (START + DAY, None, "1.0.0+3.g{}", "1.0.0+git20261215.3.{}"),
                (START + 2 * DAY, "v1.1.0", "1.1.0", "1.1.0"),
                (START + 3 * DAY, None, "1.1.0+1.g{}", "1.1.0+git20261217.1.{}"),
            ]
            found = []
            for when, tag, wanted, wanted_debian in steps:
                short = repo.commit(when, tag=tag)[:7]
                got = repo.version()
                self.assertEqual((got.version, got.debian),
                                 (wanted.format(short), wanted_debian.format(short)))
                self.assertEqual(got.epoch, when)
                found.append(got)
            for older, newer in zip(found, found[1:]):
                with self.subTest(older=older.version, newer=newer.version):
                    self.assertGreater(order_key(newer.version), order_key(older.version))
                    self.assertTrue(dpkg_later(newer.debian, older.debian))
            self.assertEqual(found[0].date, "2026-12-14")

    def test_changes_not_committed_mark_the_version_dirty(self):
        with tempfile.TemporaryDirectory() as base:
            repo = Repository(Path(base) / "repo")
            repo.commit(START, tag="v1.0.0")
            (repo.path / "untracked.txt").write_text("not part of the tree\n")
            self.assertEqual(repo.version().version, "1.0.0")
            cases = [
                # (what, a step that changes the tree, version, Debian version)
                ("at the tag", lambda: None, "1.0.0-dirty", "1.0.0+dirty"),
                ("after it", lambda: repo.commit(START + DAY), "1.0.0+1.g{}-dirty",
                 "1.0.0+git20261215.1.{}+dirty"),
            ]
            for what, step, wanted, wanted_debian in cases:
                with self.subTest(what):
                    step()
                    clean = repo.version()
                    short = repo.git("rev-parse", "--short=7", "HEAD")
                    with open(repo.path / "program.cpp", "a") as source:
                        source.write("// not committed\n")
                    dirty = repo.version()
                    self.assertEqual((dirty.version, dirty.debian),
                                     (wanted.format(short), wanted_debian.format(short)))
                    self.assertTrue(dpkg_later(dirty.debian, clean.debian))
                    repo.git("checkout", "--", "program.cpp")

    def test_a_clone_without_tags_counts_from_news(self):
        with tempfile.TemporaryDirectory() as base:
            repo = Repository(Path(base) / "repo")
            repo.commit(START, tag="v1.0.0")  # adds NEWS with its entry
            for day in (1, 2):
                last = repo.commit(START + day * DAY)
            with_tags = repo.version()
            cases = [
                # (how it is cloned, version, Debian version)
                (["--no-tags"], with_tags.version, with_tags.debian),
                (["--no-tags", "--depth", "1"], f"1.0.0+0.g{last[:7]}",
                 f"1.0.0+git20261216.0.{last[:7]}"),
            ]
            for options, wanted, wanted_debian in cases:
                with self.subTest(" ".join(options)):
                    clone = Path(base) / f"clone{len(options)}"
                    subprocess.run(["git", "clone", "-q", *options, f"file://{repo.path}",
                                    str(clone)], check=True, capture_output=True, timeout=60)
                    tags = subprocess.run(["git", "-C", str(clone), "tag"], capture_output=True,
                                          text=True, timeout=60).stdout
                    self.assertEqual(tags, "")
                    got = version.describe(clone)
                    self.assertEqual((got.version, got.debian, got.source),
                                     (wanted, wanted_debian, "news"))


class VersionWithoutGit(unittest.TestCase):
    def test_the_version_file_stands_in_for_git(self):
        with tempfile.TemporaryDirectory() as base:
            repo = Repository(Path(base) / "repo")
            repo.commit(START, tag="v1.0.0")
            commit = repo.commit(START + DAY)
            kept = repo.version()
            # The tree as the source archive carries it: the files, VERSION
            # and MANIFEST, no .git.
            tree = Path(base) / "unpacked"
            shutil.copytree(repo.path, tree, ignore=shutil.ignore_patterns(".git"))
            (tree / version.VERSION_FILE).write_text(version.version_file_text(kept))
            (tree / version.MANIFEST_FILE).write_text(version.manifest_text(repo.path, commit))
            got = version.describe(tree)
            self.assertEqual((got.version, got.debian, got.epoch, got.source),
                             (kept.version, kept.debian, kept.epoch, "file"))
            self.assertEqual(version.changed_files(tree), [])
            with open(tree / "program.cpp", "a") as source:
                source.write("// changed after unpacking\n")
            got = version.describe(tree)
            self.assertEqual((got.version, got.debian),
                             (kept.version + "-dirty", kept.debian + "+dirty"))
            self.assertEqual(version.changed_files(tree), ["program.cpp"])
            # Neither git nor VERSION: NEWS's version, marked unknown.
            (tree / version.VERSION_FILE).unlink()
            got = version.describe(tree)
            self.assertEqual((got.version, got.source), ("1.0.0+unknown", "unknown"))

    def test_the_command_line_gives_what_cmake_reads(self):
        result = subprocess.run([sys.executable, str(ROOT / "scripts" / "version.py"), "--cmake"],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        fields = dict(line.split("=", 1) for line in result.stdout.splitlines())
        self.assertEqual(sorted(fields), ["base", "date", "debian", "epoch", "version", "watch"])
        self.assertEqual(fields["version"], version.describe(ROOT).version)
        self.assertRegex(fields["date"], r"^\d{4}-\d{2}-\d{2}$")
        refused = subprocess.run([sys.executable, str(ROOT / "scripts" / "version.py"), "-x"],
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(refused.returncode, 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
