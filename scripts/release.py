#!/usr/bin/env python3
"""Release archives: the program for each platform, ready to carry to a machine
that has no compiler.

For each platform of cmake/platforms.txt: installs the Debian packages that
build and run its program when they are missing (scripts/deps.sh), configures
and builds its preset and runs its tests (through the platform's runner:
Wine, qemu), installs the build into a temporary directory (cmake --install
--strip), runs the installed program there once and checks its TEST.REZ
against tests/fixtures/REFERENCE.REZ (scripts/report_check.py). Only then is
the archive written, of the kind the table names:

  lortest-VERSION-PLATFORM.tar.gz   (Linux)   or   .zip   (Windows)
    lortest-VERSION-PLATFORM/lortest[.exe]   the program, linked statically
    lortest-VERSION-PLATFORM/lortest-time[.exe]   its solve timed per solver path
    lortest-VERSION-PLATFORM/README.md       the README for its user (README.md
                                             without the source tree's parts)
    lortest-VERSION-PLATFORM/lortest.1, lortest-time.1   the manual pages
    lortest-VERSION-PLATFORM/LICENSE         the programs' licence (MIT)
    lortest-VERSION-PLATFORM/copyright       the licences of the libraries
                                             linked into the programs
    lortest-VERSION-PLATFORM/RUNNING.txt     how to run it, what it writes,
                                             where its source is
    lortest-VERSION-PLATFORM/REFERENCE.REZ   the report every run must give

and, for each platform with a Debian architecture in the table, a Debian
package of the same installed tree (scripts/debian_package.py):

  lortest_VERSION_ARCHITECTURE.deb   (ARCHITECTURE: amd64, arm64, s390x, ...)

First of all it writes the source of the programs, the files that git
tracks in the commit checked out (HEAD), as git archive gives them, and
what git gave the checkout that the files alone do not hold:

  lortest-VERSION.tar.gz
    lortest-VERSION/...                      every tracked file, with the
                                             commit's time; no .git, no build
    lortest-VERSION/VERSION                  the version and the commit's
                                             date (scripts/version.py)
    lortest-VERSION/MANIFEST                 each file's mode and git name

The same commit gives the same bytes. Changes in the work tree that are not
committed are not in it: the command says so and goes on (the programs are
then built from files that the source archive does not hold, and the
version ends in -dirty), so a release to hand on is made from a clean
checkout. Outside a git checkout, in an unpacked source archive, the
source archive is packed from the files that MANIFEST lists, as they are
now, with a VERSION and a MANIFEST of their own (-dirty when a file
changed). --source-only writes the source archive alone.

VERSION is the tree's (scripts/version.py: vX.Y.Z at a tag, X.Y.Z+N.gSHORT
after one; the packages carry its Debian form). Last, SHA256SUMS lists the
source archive and the archives and packages of the run (sha256sum -c
SHA256SUMS checks them). A platform that fails fails the command, and no
SHA256SUMS is written. Archives hold fixed times (SOURCE_DATE_EPOCH, by
default the commit's time) and owners, so the same programs give the same
archives.

The test command (scripts/test.py) packs the builds that its tests have just
built and checked, with --built: nothing is built or tested again, and the
programs are checked in their archives (scripts/check_release.py).

Usage: scripts/release.py [--platforms NAME,...] [--built] [--source-only] [OUTDIR]
  OUTDIR                where the archives go (default build/dist)
  --platforms NAME,...  only these platforms (default all; the variable
                        LORTEST_RELEASE_PLATFORMS gives another default)
  --built               pack each platform's build as it is, without
                        building, testing or running it here
  --source-only         only the source archive, without SHA256SUMS
"""
import gzip
import hashlib
import io
import os
import sys
import tarfile
import tempfile
import time
import zipfile
from pathlib import Path

import project
import version as version_module
from debian_package import PackageError, build_package, static_built_using
from project import ROOT, Failure

# The time of every member, set by release() (project.source_date()).
ARCHIVE_TIME = None


def archive_members(stage):
    """(name in the archive, file, mode) of the programs and their documents,
    the manual pages among them."""
    programs = sorted((stage / "bin").iterdir())
    documents = sorted((stage / "share" / "doc" / "lortest").iterdir())
    documents += sorted((stage / "share" / "man" / "man1").glob("*.1"))
    if len(programs) != 2 or not documents:
        raise Failure(f"the installation in {stage} is not two programs and their documents")
    return [(p.name, p, 0o755) for p in programs] + [(d.name, d, 0o644) for d in documents]


def write_tar_gz(path, top, members):
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT) as tar:
        directory = tarfile.TarInfo(top)
        directory.type, directory.mode, directory.mtime = tarfile.DIRTYPE, 0o755, ARCHIVE_TIME
        tar.addfile(directory)
        for name, file, mode in members:
            info = tarfile.TarInfo(f"{top}/{name}")
            info.size, info.mode, info.mtime = file.stat().st_size, mode, ARCHIVE_TIME
            with open(file, "rb") as content:
                tar.addfile(info, content)
    with open(path, "wb") as out, gzip.GzipFile(fileobj=out, mode="wb", mtime=0,
                                                filename="") as packed:
        packed.write(data.getvalue())


def write_zip(path, top, members):
    stamp = time.gmtime(ARCHIVE_TIME)[:6]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, file, mode in members:
            info = zipfile.ZipInfo(f"{top}/{name}", stamp)
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the modes hold
            archive.writestr(info, file.read_bytes())


def git(*arguments):
    """Runs git in the tree; its output as bytes, or Failure."""
    result = project.run_limited(["git", "-C", str(ROOT), *arguments], capture_output=True)
    if result.returncode != 0:
        raise Failure(f"git {' '.join(arguments)}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def gzip_file(path, data):
    """Writes DATA to PATH compressed as gzip -9n: no name and no time."""
    with open(path, "wb") as out, gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9,
                                                mtime=0, filename="") as packed:
        packed.write(data)


def write_source(found, outdir):
    """Writes OUTDIR/lortest-VERSION.tar.gz of the tree's Version FOUND,
    every file in the folder lortest-VERSION/ with VERSION and MANIFEST
    beside them; returns its path and the commit."""
    if version_module.is_checkout(ROOT):
        return write_source_from_git(found, outdir)
    if (ROOT / version_module.MANIFEST_FILE).exists():
        return write_source_from_manifest(found, outdir)
    raise Failure("neither a git checkout nor an unpacked source archive (no MANIFEST)")


def write_source_from_git(found, outdir):
    """The files git tracks in HEAD, with the commit's time (git archive),
    and VERSION and MANIFEST added."""
    commit = git("rev-parse", "--verify", "HEAD^{commit}").decode().strip()
    if git("status", "--porcelain", "--untracked-files=no"):
        print(f"release: the work tree has changes that are not committed; the source "
              f"archive holds commit {commit} without them", flush=True)
    top = f"lortest-{found.version}"
    with tempfile.TemporaryDirectory(prefix="lortest-source-") as temp:
        added = [Path(temp) / name for name in (version_module.VERSION_FILE,
                                                version_module.MANIFEST_FILE)]
        added[0].write_text(version_module.version_file_text(found))
        added[1].write_text(version_module.manifest_text(ROOT, commit))
        # Modes as git records them (0644 or 0755), whatever umask git is set to use.
        tar = git("-c", "tar.umask=0022", "archive", "--format=tar", f"--prefix={top}/",
                  *(f"--add-file={path}" for path in added), commit)
    path = outdir / f"{top}.tar.gz"
    gzip_file(path, tar)
    return path, commit


def write_source_from_manifest(found, outdir):
    """Outside git: the files MANIFEST lists, as they are now, with a
    VERSION and a MANIFEST of their own. Named for the commit it came from
    (git get-tar-commit-id) only while no file changed."""
    changed = version_module.changed_files(ROOT)
    if changed:
        print(f"release: {len(changed)} files differ from commit {found.commit} "
              f"({', '.join(changed[:3])}...); the source archive holds them as they are now",
              flush=True)
    top = f"lortest-{found.version}"
    rows, members = [], []
    for mode, _, name in version_module.manifest(ROOT):
        if not (ROOT / name).is_file():
            continue  # removed since: not in this source
        data = (ROOT / name).read_bytes()
        rows.append(f"{mode} {version_module.blob_name(data)} {name}\n")
        members.append((name, data, 0o755 if mode == "100755" else 0o644))
    listing = ("# The files of this source: mode, git object name, path. "
               "scripts/release.py packs these outside git.\n" + "".join(rows))
    members.append((version_module.VERSION_FILE,
                    version_module.version_file_text(found).encode(), 0o644))
    members.append((version_module.MANIFEST_FILE, listing.encode(), 0o644))
    pax = {"comment": found.commit} if found.commit and not changed else {}
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w", format=tarfile.PAX_FORMAT,
                      pax_headers=pax) as tar:
        for name, content, mode in members:
            info = tarfile.TarInfo(f"{top}/{name}")
            info.size, info.mode, info.mtime = len(content), mode, ARCHIVE_TIME
            info.uname = info.gname = "root"
            tar.addfile(info, io.BytesIO(content))
    path = outdir / f"{top}.tar.gz"
    gzip_file(path, data.getvalue())
    return path, found.commit or "unknown"


def pack(row, found, outdir, built=False):
    """Writes the archive of platform ROW's build, and its Debian package
    where it has a Debian architecture; returns their paths. Unless built,
    first builds and tests the preset and, once installed, runs the program
    and checks its report."""
    if not built:
        project.run_preset(row.preset)
    configured = project.cache_entries(row.build).get("LORTEST_VERSION")
    if configured != found.version:
        raise Failure(f"{row.build} was configured as version {configured}, the tree is "
                      f"{found.version} now: configure it again (cmake --preset {row.preset})")
    with tempfile.TemporaryDirectory(prefix=f"lortest-{row.name}-") as temp:
        stage = Path(temp) / "stage"
        log = row.build / "install.log"
        if project.run(["cmake", "--install", str(row.build), "--prefix", str(stage),
                        "--strip"], log) != 0:
            raise Failure(f"cmake --install of {row.build} failed:\n{project.log_tail(log)}")
        members = archive_members(stage)
        if not built:
            project.check_program_report(row, row.program(folder=stage / "bin"),
                                         Path(temp) / "run")
        top = f"lortest-{found.version}-{row.name}"
        path = outdir / f"{top}.{row.archive}"
        if row.archive == "zip":
            write_zip(path, top, members)
        elif row.archive == "tar.gz":
            write_tar_gz(path, top, members)
        else:
            raise Failure(f"no archive of kind {row.archive} (tar.gz or zip)")
        paths = [path]
        if row.debian != "-":
            compiler = project.cache_entries(row.build).get("LORTEST_CXX_COMPILER")
            if not compiler:
                raise Failure(f"{row.build} names no C++ compiler (LORTEST_CXX_COMPILER)")
            paths.append(build_package(stage, found.debian, row.debian, outdir,
                                       static_built_using(compiler)))
    return paths


def release(rows, outdir, built=False, source_only=False):
    """Writes the source archive and, unless source_only, the archives and
    packages of ROWS and SHA256SUMS into OUTDIR; returns the exit status."""
    global ARCHIVE_TIME
    try:
        found = project.version()
        ARCHIVE_TIME = project.source_date()
    except Failure as failure:
        print(f"release: FAILED: {failure}")
        return 1
    if found.is_release and found.base not in version_module.news_versions(ROOT):
        print(f"release: FAILED: NEWS has no entry for {found.base}, the version of the tag")
        return 1
    os.environ["SOURCE_DATE_EPOCH"] = str(ARCHIVE_TIME)
    outdir = Path(outdir).resolve()
    outdir.mkdir(parents=True, exist_ok=True)
    (outdir / "SHA256SUMS").unlink(missing_ok=True)
    how = {"tag": "git's tag", "news": "no tag here: NEWS's newest and the commits since",
           "file": "the source archive's VERSION", "unknown": "nothing: no git, no VERSION"}
    print(f"== version {found.version} (Debian {found.debian}) of {found.date}, from "
          f"{how[found.source]}", flush=True)
    try:
        source, commit = write_source(found, outdir)
    except Failure as failure:
        print(f"release: FAILED: no source archive: {failure}")
        return 1
    print(f"== source of commit {commit}\n   {source.name}  {source.stat().st_size} bytes",
          flush=True)
    if source_only:
        return 0
    written, failed = [source], []
    with project.wine_server(any(row.is_windows for row in rows) and not built):
        for row in rows:
            print(f"== {row.name} (preset {row.preset})", flush=True)
            try:
                paths = pack(row, found, outdir, built)
            except (Failure, PackageError) as failure:
                print(f"FAILED: {failure}", flush=True)
                failed.append(row.name)
                continue
            written += paths
            if not built:
                print(f"   the installed program, run {row.how}, gives the fixture's report")
            for path in paths:
                print(f"   {path.name}  {path.stat().st_size} bytes", flush=True)

    if failed:
        print(f"release: FAILED for {', '.join(failed)}; no SHA256SUMS written")
        return 1
    sums = "".join(f"{hashlib.sha256(p.read_bytes()).hexdigest()}  {p.name}\n"
                   for p in sorted(written))
    (outdir / "SHA256SUMS").write_text(sums)
    print(f"\n{outdir}/SHA256SUMS:\n{sums}", end="")
    return 0


def main(argv=None):
    parser = project.argument_parser(__doc__)
    names = [row.name for row in project.platforms()]
    parser.add_argument("outdir", nargs="?", default=str(ROOT / "build" / "dist"),
                        metavar="OUTDIR")
    parser.add_argument("--platforms", metavar="NAME,...",
                        default=os.environ.get("LORTEST_RELEASE_PLATFORMS") or ",".join(names))
    parser.add_argument("--built", action="store_true")
    parser.add_argument("--source-only", action="store_true")
    args = parser.parse_args(argv)
    chosen = [n for n in args.platforms.split(",") if n]
    unknown = [n for n in chosen if n not in names]
    if unknown or not chosen:
        parser.error(f"platforms are {', '.join(names)}; not {', '.join(unknown) or 'none'}")

    rows = [] if args.source_only else [row for row in project.platforms() if row.name in chosen]
    # git writes the source archive in a checkout.
    tools = ["git"] if (ROOT / ".git").exists() else []
    if not args.built and not project.install(project.packages_of(rows) + tools):
        print("release: FAILED: the packages that build the programs could not be installed")
        return 1
    return release(rows, args.outdir, args.built, args.source_only)


if __name__ == "__main__":
    sys.exit(main())
