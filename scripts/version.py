#!/usr/bin/env python3
"""The version of the tree: one answer for the build (cmake/Version.cmake),
the scripts, the archives, the packages and the manual pages.

In a git checkout, from the newest annotated tag vX.Y.Z that HEAD descends
from and from the commit itself:

  HEAD                          version              Debian version
  at the tag                    X.Y.Z                X.Y.Z
  N commits after it            X.Y.Z+N.gSHORT       X.Y.Z+gitYYYYMMDD.N.SHORT
  tracked files changed since   ...-dirty appended   ...+dirty appended

SHORT is the commit's abbreviated name and YYYYMMDD the commit's date (UTC),
so that a later commit's package sorts higher for dpkg, whose rules give the
letters of "-dirty" no order that Debian accepts ("+dirty" sorts a changed
tree just above its commit). The date of a release is the commit's
(committer) time: the manual pages show it, and the archives and packages
give it to every file.

A clone without tags (a CI checkout, often shallow) has no tag to start
from: the base is then the newest version in NEWS and N counts the commits
since the commit that last changed NEWS (within the history the clone has).
Releases add their NEWS entry in the commit they tag, so a full clone
without tags gives the same N; a shallow one may give a smaller one.

Outside a git checkout, the file VERSION that the source archive carries
(written by scripts/release.py) gives the version and the date, and its
file MANIFEST the files of the commit with their git object names, so that
a changed file marks the version -dirty there too. With neither, the
version is NEWS's newest with "+unknown" and the date 2000-01-01.

Usage: scripts/version.py [--debian | --date | --cmake]
  (none)     prints the version
  --debian   prints the Debian version
  --date     prints the release date, YYYY-MM-DD
  --cmake    prints NAME=VALUE lines for cmake/Version.cmake: version,
             debian, epoch (the date in seconds), date, and watch, the files
             whose change moves the version (git's HEAD and refs, VERSION)
"""
import hashlib
import re
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
NEWS = "NEWS"
VERSION_FILE = "VERSION"
MANIFEST_FILE = "MANIFEST"
NO_DATE = 946684800  # 2000-01-01 00:00:00 UTC
RELEASE = re.compile(r"^(\d+)\.(\d+)\.(\d+)$")
# A NEWS entry starts with "lortest X.Y.Z (YYYY-MM-DD)" at the start of a line.
NEWS_ENTRY = re.compile(r"^lortest (\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)$", re.MULTILINE)


class VersionError(Exception):
    pass


@dataclass(frozen=True)
class Version:
    version: str        # 1.0.0, 1.0.0+3.gabc1234, 1.0.0+3.gabc1234-dirty
    debian: str         # 1.0.0, 1.0.0+git20261214.3.abc1234, ...+dirty
    epoch: int          # the commit's time, seconds since 1970 (UTC)
    base: str           # X.Y.Z: the tag's or NEWS's
    commit: str = ""    # the full commit name, where known
    source: str = ""    # "tag", "news" (no tag), "file" (VERSION), "unknown"

    @property
    def date(self):
        """The release date, YYYY-MM-DD (UTC)."""
        return time.strftime("%Y-%m-%d", time.gmtime(self.epoch))

    @property
    def is_release(self):
        """True at a tag, with no changes: the version is X.Y.Z alone."""
        return RELEASE.match(self.version) is not None


def compose(base, count, commit, epoch, dirty, source):
    """The Version of COMMIT, COUNT commits after release BASE."""
    short = commit[:7]
    if count == 0 and source == "tag":
        version = debian = base
    else:
        day = time.strftime("%Y%m%d", time.gmtime(epoch))
        version = f"{base}+{count}.g{short}"
        debian = f"{base}+git{day}.{count}.{short}"
    if dirty:
        version += "-dirty"
        debian += "+dirty"
    return Version(version, debian, epoch, base, commit, source)


def news_versions(root=ROOT):
    """The versions of NEWS's entries, newest first."""
    path = Path(root) / NEWS
    return [m.group(1) for m in NEWS_ENTRY.finditer(path.read_text())] if path.exists() else []


def git(root, *arguments):
    """git's output in ROOT, stripped; None when git fails or is missing."""
    try:
        result = subprocess.run(["git", "-C", str(root), *arguments], capture_output=True,
                                text=True, stdin=subprocess.DEVNULL, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return result.stdout.strip() if result.returncode == 0 else None


def is_checkout(root):
    """True when ROOT is the top of a git work tree (a .git folder or file)."""
    return (Path(root) / ".git").exists() and git(root, "rev-parse", "--show-toplevel") \
        is not None


def from_git(root):
    commit = git(root, "rev-parse", "--verify", "HEAD^{commit}")
    if commit is None:
        raise VersionError(f"git finds no commit in {root}")
    epoch = int(git(root, "log", "-1", "--format=%ct", commit))
    dirty = bool(git(root, "status", "--porcelain", "--untracked-files=no"))
    described = git(root, "describe", "--long", "--match", "v[0-9]*.[0-9]*.[0-9]*", commit)
    match = re.match(r"^v(\d+\.\d+\.\d+)-(\d+)-g[0-9a-f]+$", described or "")
    if match:
        return compose(match.group(1), int(match.group(2)), commit, epoch, dirty, "tag")
    versions = news_versions(root)
    if not versions:
        raise VersionError("no tag vX.Y.Z before HEAD and no entry in NEWS")
    changed = git(root, "log", "-1", "--format=%H", commit, "--", NEWS)
    count = int(git(root, "rev-list", "--count", f"{changed}..{commit}") or 0) if changed else 0
    return compose(versions[0], count, commit, epoch, dirty, "news")


def blob_name(data):
    """git's object name of a file's bytes (hash-object)."""
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def read_fields(path):
    """The NAME=VALUE lines of a file; comments (#) and blank lines skipped."""
    fields = {}
    for line in Path(path).read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            name, _, value = line.partition("=")
            fields[name.strip()] = value.strip()
    return fields


def manifest(root=ROOT):
    """(mode, object name, path) of each file that MANIFEST lists."""
    rows = []
    for line in (Path(root) / MANIFEST_FILE).read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            mode, name, path = line.split(None, 2)
            rows.append((mode, name, path))
    return rows


def changed_files(root=ROOT):
    """The files of MANIFEST that are missing or differ from the commit's."""
    return [path for _, name, path in manifest(root)
            if not (Path(root) / path).is_file()
            or blob_name((Path(root) / path).read_bytes()) != name]


def from_file(root):
    fields = read_fields(Path(root) / VERSION_FILE)
    try:
        kept = Version(fields["version"], fields["debian"], int(fields["epoch"]),
                       fields["base"], fields.get("commit", ""), "file")
    except (KeyError, ValueError) as error:
        raise VersionError(f"{VERSION_FILE} lacks a field or a number: {error}") from None
    dirty = (Path(root) / MANIFEST_FILE).exists() and bool(changed_files(root))
    if dirty and not kept.version.endswith("-dirty"):
        return Version(kept.version + "-dirty", kept.debian + "+dirty", kept.epoch, kept.base,
                       kept.commit, "file")
    return kept


def describe(root=ROOT):
    """The Version of the tree at ROOT: git's, VERSION's, or NEWS's with
    +unknown."""
    root = Path(root)
    if is_checkout(root):
        return from_git(root)
    if (root / VERSION_FILE).exists():
        return from_file(root)
    versions = news_versions(root)
    base = versions[0] if versions else "0.0.0"
    return Version(f"{base}+unknown", f"{base}+unknown", NO_DATE, base, "", "unknown")


def version_file_text(found):
    """The text of the file VERSION for the source archive."""
    return (f"# The version of the commit this source was written from, for a build\n"
            f"# without git (scripts/version.py reads it).\n"
            f"version={found.version}\n"
            f"debian={found.debian}\n"
            f"epoch={found.epoch}\n"
            f"date={found.date}\n"
            f"base={found.base}\n"
            f"commit={found.commit}\n")


def manifest_text(root, commit):
    """The text of the file MANIFEST: each file of COMMIT, with its mode and
    git object name (git ls-tree)."""
    listing = git(root, "ls-tree", "-r", "--full-tree", commit)
    if listing is None:
        raise VersionError(f"git ls-tree of {commit} failed")
    rows = []
    for line in listing.splitlines():
        meta, path = line.split("\t", 1)
        mode, kind, name = meta.split()
        if kind == "blob":
            rows.append(f"{mode} {name} {path}\n")
    return ("# The files of the commit this source was written from: mode, git object\n"
            "# name, path. scripts/release.py packs these outside git.\n" + "".join(rows))


def watched(root):
    """The files whose change can move the version: git's HEAD, the ref it
    names, packed-refs and the tags' folder; or VERSION and MANIFEST."""
    root = Path(root)
    found = []
    if is_checkout(root):
        own = git(root, "rev-parse", "--absolute-git-dir")
        common = git(root, "rev-parse", "--path-format=absolute", "--git-common-dir")
        ref = git(root, "symbolic-ref", "-q", "HEAD")
        if own:
            found.append(Path(own) / "HEAD")
        if common:
            found += [Path(common) / "packed-refs", Path(common) / "refs" / "tags"]
            if ref:
                found.append(Path(common) / ref)
    else:
        found += [root / VERSION_FILE, root / MANIFEST_FILE]
    found.append(root / NEWS)
    return [str(path) for path in found if path.exists()]


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv and argv[0] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) > 1 or (argv and argv[0] not in ("--debian", "--date", "--cmake")):
        print("usage: scripts/version.py [--debian | --date | --cmake]", file=sys.stderr)
        return 2
    try:
        found = describe()
    except VersionError as error:
        print(f"version: {error}", file=sys.stderr)
        return 1
    if not argv:
        print(found.version)
    elif argv[0] == "--debian":
        print(found.debian)
    elif argv[0] == "--date":
        print(found.date)
    else:
        print(f"version={found.version}\ndebian={found.debian}\nepoch={found.epoch}\n"
              f"date={found.date}\nbase={found.base}\nwatch={';'.join(watched(ROOT))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
