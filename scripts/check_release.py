#!/usr/bin/env python3
"""Checks release archives and Debian packages as a user gets them.

  - SHA256SUMS matches;
  - every file of the release has one version: the archives' and the
    packages' names, the source archive's VERSION (the Debian version
    too), lortest-time --version, the manual pages' headers (with the
    release date of VERSION);
  - the source archive lortest-VERSION.tar.gz is the one scripts/release.py
    writes again from the same commit, byte for byte (when DIR's source is
    of the commit checked out here); it unpacks into an empty folder, holds
    no .git and no build output, and the rebuild command of RUNNING.txt
    (unpack, then ./scripts/run.sh) builds the program there and runs it,
    and its report equals REFERENCE.REZ but for the time; there, with no
    git, ./scripts/release.py --source-only packs the same files again
    with the same VERSION;
  - every archive unpacks with tar or unzip and holds lortest, lortest-time,
    README.md, LICENSE, copyright, RUNNING.txt, NEWS, the manual pages
    lortest.1 and lortest-time.1, and REFERENCE.REZ (the tree's
    tests/fixtures/REFERENCE.REZ); its program, run in a fresh folder
    by its platform's runner (natively, under Wine or under qemu), writes
    the reference's report but for the time (scripts/report_check.py),
    which RUNNING.txt's Linux comparison command finds equal to
    REFERENCE.REZ and whose fixed records have the SHA-256 that RUNNING.txt
    gives; its lortest-time prints its table and, with --version, the
    version of the archive's name (tests/program/lortest_time_check.py);
  - every package has the fields and files of its name and architecture
    and a Static-Built-Using field; its programs are those of a checked
    archive, byte for byte, without .comment and .note sections, as
    dh_strip leaves them; its documents are the archive's, those over 4 kB
    compressed with gzip -9n; each Files pattern of its copyright matches a
    file of the package; lintian --pedantic (info and experimental tags
    too) finds nothing that the package does not override, and the
    overridden tags are shown with their reason;
  - the package of this machine's architecture installs with dpkg into a
    throwaway root, where the installed lortest writes the reference's report
    and man finds and shows its manual page.
Without DIR, first writes the archives and packages into a temporary folder
with scripts/release.py.

Usage: scripts/check_release.py [DIR]
"""
import gzip
import os
import re
import shutil
import sys
import tarfile
import tempfile
from pathlib import Path

import debian_package
import project
import release
import report_check
from project import ROOT, Failure

PACKAGES = ["lintian", "man-db", "git", "unzip"]
TAG = "check-release"
# A version as scripts/version.py writes it: X.Y.Z, X.Y.Z+N.gSHORT, -dirty.
VERSION = r"\d+\.\d+\.\d+(?:\+[0-9A-Za-z.]+)?(?:-dirty)?"
ARCHIVE = re.compile(rf"^lortest-({VERSION})-(.+)\.(tar\.gz|zip)$")
SOURCE = re.compile(rf"^lortest-({VERSION})\.tar\.gz$")
PACKAGE = re.compile(r"^lortest_([^_]+)_([^_]+)\.deb$")
ARCHIVE_FILES = ["README.md", "LICENSE", "copyright", "RUNNING.txt", "REFERENCE.REZ", "NEWS",
                 "lortest.1", "lortest-time.1"]
# The documents of the archives that the package carries as they are, or
# compressed when over 4 kB; NEWS becomes its changelog, copyright its own.
PACKAGE_DOCUMENTS = ["README.md", "LICENSE", "RUNNING.txt", "REFERENCE.REZ"]
PACKAGE_FILES = ["usr/bin/lortest", "usr/bin/lortest-time"] + [
    f"usr/share/doc/lortest/{name}" for name in ("copyright", "changelog.gz")] + [
    f"usr/share/man/man1/{name}.1.gz" for name in ("lortest", "lortest-time")]
LINTIAN = ["lintian", "--pedantic", "--display-info", "--display-experimental",
           "--fail-on", "error,warning,info,pedantic,experimental"]


def say(text):
    print(f"{TAG}: {text}", flush=True)


def output(command, **options):
    """The standard output of COMMAND, which must succeed; Failure
    otherwise."""
    result = project.run_limited(command, project.PROGRAM_LIMIT, capture_output=True, **options)
    if result.returncode != 0:
        raise Failure(f"{' '.join(map(str, command))}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def shell(command, cwd):
    """Runs a command line of RUNNING.txt with bash in CWD; the completed
    process, its output captured as text."""
    return project.run_limited(["bash", "-c", command], project.STEP_LIMIT, f"'{command}'",
                               cwd=cwd, capture_output=True, text=True)


def reference():
    """REFERENCE.REZ as it must be: the tree's."""
    return report_check.REFERENCE.read_bytes()


def running_command(running, program):
    """The shell command of PROGRAM that RUNNING.txt shows after its prompt
    "  $ ", without the comment that may end it."""
    match = re.search(rf"^  \$ ({program} .+?)(?:\s+#.*)?$", running, re.MULTILINE)
    return match.group(1) if match else None


def check_sums(dist):
    result = project.run_limited(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=dist)
    if result.returncode != 0:
        raise Failure("SHA256SUMS does not match the files")


def unpack(path, into):
    """Unpacks as a user does, with unzip or tar."""
    into.mkdir(parents=True)
    if path.name.endswith(".zip"):
        output(["unzip", "-q", str(path), "-d", str(into)])
    else:
        output(["tar", "-xzf", str(path), "-C", str(into)])


def check_archive(dist, name, temp):
    """Unpacks archive NAME and runs its programs; returns its folder."""
    match = ARCHIVE.match(name)
    version, platform_name, kind = match.groups()
    try:
        row = project.platform(platform_name)
    except KeyError:
        raise Failure(f"{name} is of no platform in cmake/platforms.txt") from None
    if kind != row.archive:
        raise Failure(f"{name} is not a .{row.archive} archive, as {row.name}'s are")
    unpacked = temp / "unpacked"
    unpack(dist / name, unpacked)
    top = unpacked / name[:-len(kind) - 1]
    for member in [f"lortest{row.suffix}", f"lortest-time{row.suffix}"] + ARCHIVE_FILES:
        if not (top / member).is_file():
            raise Failure(f"{name} holds no {member}")
    if (top / "REFERENCE.REZ").read_bytes() != reference():
        raise Failure(f"{name}: REFERENCE.REZ is not tests/fixtures/REFERENCE.REZ")

    run = temp / "run"
    project.check_program_report(row, row.program(folder=top), run)
    # RUNNING.txt's own commands on the report: the comparison, and the digest.
    running = (top / "RUNNING.txt").read_text()
    compare = running_command(running, "diff")
    if not compare:
        raise Failure(f"{name}: RUNNING.txt shows no Linux comparison command")
    shutil.copyfile(top / "REFERENCE.REZ", run / "REFERENCE.REZ")
    if shell(compare, run).stdout.strip() != "same":
        raise Failure(f"{name}: '{compare}' does not find the report equal to REFERENCE.REZ")
    changed = (run / "REFERENCE.REZ").read_bytes().replace(b"ERROR     7", b"ERROR     8", 1)
    (run / "REFERENCE.REZ").write_bytes(changed)
    if shell(compare, run).returncode == 0:
        raise Failure(f"{name}: '{compare}' misses a changed ERROR record")
    try:
        report_check.check_reference(running, top / "REFERENCE.REZ")
    except report_check.Mismatch as mismatch:
        raise Failure(f"{name}: {mismatch}") from None
    digest = report_check.fixed_digest()
    if report_check.fixed_digest(run / "TEST.REZ") != digest:
        raise Failure(f"{name}: the report's fixed records do not have the SHA-256 {digest}")
    say(f"{name} unpacks; its program, run {row.how}, gives REFERENCE.REZ's records")

    timer = row.program("lortest-time", folder=top)
    command = [sys.executable, str(ROOT / "tests" / "program" / "lortest_time_check.py"),
               "--program", str(timer), f"--emulator={' '.join(row.runner)}",
               "--version", version] + (["--windows"] if row.is_windows else [])
    result = project.run_limited(command + ["table", "version"], project.PROGRAM_LIMIT,
                                 f"{name}: tests/program/lortest_time_check.py",
                                 capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"{name}: lortest-time's table or --version:\n{result.stdout}"
                      f"{result.stderr}")
    say(f"{name}: lortest-time, run {row.how}, prints:")
    print(result.stdout, end="", flush=True)
    return row, top


def check_source(dist, name, temp):
    """The same bytes again from the same commit; unpacked in an empty
    folder, RUNNING.txt's rebuild command builds and runs the program."""
    version = SOURCE.match(name).group(1)
    top = f"lortest-{version}/"
    with tarfile.open(dist / name) as archive:
        kept = read_version_file(archive.extractfile(top + "VERSION").read().decode())
    if kept.get("version") != version:
        raise Failure(f"{name}: its VERSION says {kept.get('version')}, not {version}")
    tar = project.run_limited(["gzip", "-dc", str(dist / name)], capture_output=True).stdout
    commit = project.run_limited(["git", "get-tar-commit-id"], input=tar, capture_output=True)
    commit = commit.stdout.decode().strip()
    if not commit:
        raise Failure(f"{name} names no commit, as git archive writes it")
    try:
        head = release.git("rev-parse", "HEAD").decode().strip()
    except Failure:
        head = None  # not a checkout: nothing to write again
    if head == commit and project.version().version == version:
        release.ARCHIVE_TIME = project.source_date()
        again, _ = release.write_source(project.version(), Path(tempfile.mkdtemp(dir=temp)))
        if again.read_bytes() != (dist / name).read_bytes():
            raise Failure(f"{name}: written again from commit {commit}, it is not the same")
        say(f"{name}: the same bytes again from commit {commit}")
    elif head == commit:
        say(f"{name}: not written again: the tree here is {project.version().version} now")
    with tarfile.open(dist / name) as archive:
        listing = archive.getnames()
        files = {member.name: archive.extractfile(member).read() for member in archive
                 if member.isfile()}
    wrong = [n for n in listing if not (n + "/").startswith(top)
             or re.match(rf"^{re.escape(top)}(\.git|build)(/|$)", n)]
    if wrong:
        raise Failure(f"{name}: {', '.join(wrong[:5])} are outside {top}, or .git or build")
    rebuild = running_command((ROOT / "packaging" / "RUNNING.txt").read_text(), "tar")
    if not rebuild:
        raise Failure("RUNNING.txt shows no command that rebuilds from the source")
    rebuild = rebuild.replace("VERSION", version)
    folder = temp / "source"
    folder.mkdir()
    shutil.copyfile(dist / name, folder / name)
    result = shell(rebuild, folder)
    if result.returncode != 0:
        tail = "".join((result.stdout + result.stderr).splitlines(True)[-20:])
        raise Failure(f"'{rebuild}' failed: {tail}")
    configured = project.cache_entries(folder / top / "build" / "release").get("LORTEST_VERSION")
    if configured != version:
        raise Failure(f"the build of the unpacked {name} says version {configured}, not {version}")
    try:
        report_check.time_of((folder / top / "TEST.REZ").read_bytes())
    except report_check.Mismatch as mismatch:
        raise Failure(f"the program built from {name} does not give REFERENCE.REZ's report: "
                      f"{mismatch}") from None
    say(f"{name} unpacks into an empty folder; '{rebuild}' builds its program, whose report"
        " is REFERENCE.REZ's but for the time")

    # The release script there, without git: the source again, from its files.
    again = temp / "source-again"
    command = [sys.executable, "scripts/release.py", "--source-only", str(again)]
    # Its packages are there already; apt's lock may make it wait 300 s.
    result = project.run_limited(command, project.PROGRAM_LIMIT,
                                 f"./scripts/release.py --source-only in the unpacked {name}",
                                 cwd=folder / top, capture_output=True, text=True)
    if result.returncode != 0:
        raise Failure(f"./scripts/release.py --source-only in the unpacked {name} failed:\n"
                      f"{result.stdout}{result.stderr}")
    with tarfile.open(again / name) as archive:
        repacked = {member.name: archive.extractfile(member).read() for member in archive
                    if member.isfile()}
    manifests = [[line for line in listing.pop(top + "MANIFEST").splitlines()
                  if not line.startswith(b"#")] for listing in (files, repacked)]
    if repacked != files or manifests[0] != manifests[1]:
        differ = sorted(set(files.items()) ^ set(repacked.items()))[:5]
        raise Failure(f"./scripts/release.py --source-only in the unpacked {name} packs other "
                      f"files: {[n for n, _ in differ]}")
    say(f"in the unpacked {name}, without git, ./scripts/release.py --source-only packs its"
        " files and VERSION again")


def read_version_file(text):
    """The NAME=VALUE fields of a VERSION file."""
    return dict(line.split("=", 1) for line in text.splitlines()
                if "=" in line and not line.startswith("#"))


def check_package(dist, name, archives, temp, debian_version):
    """Its fields, files and programs; returns the folder it was unpacked in."""
    match = PACKAGE.match(name)
    if not match:
        raise Failure(f"{name} is not named lortest_VERSION_ARCH.deb")
    version, arch = match.groups()
    deb = str(dist / name)
    fields = output(["dpkg-deb", "--field", deb, "Package", "Version", "Architecture"]).decode()
    if fields.strip() != f"Package: lortest\nVersion: {version}\nArchitecture: {arch}":
        raise Failure(f"{name}: its Package, Version or Architecture field differs from its name")
    if version != debian_version:
        raise Failure(f"{name}: version {version}, not the source's VERSION's {debian_version}")
    if not output(["dpkg-deb", "--field", deb, "Static-Built-Using"]).strip():
        raise Failure(f"{name} names no Static-Built-Using")
    contents = {line.split()[5] for line in
                output(["dpkg-deb", "--contents", deb]).decode().splitlines()}
    for path in PACKAGE_FILES:
        if f"./{path}" not in contents:
            raise Failure(f"{name} holds no /{path}")
    extracted = temp / f"deb-{arch}"
    output(["dpkg-deb", "--extract", deb, str(extracted)])
    if (extracted / "usr/share/doc/lortest/REFERENCE.REZ").read_bytes() != reference():
        raise Failure(f"{name}: REFERENCE.REZ is not tests/fixtures/REFERENCE.REZ")
    programs = [(extracted / "usr/bin" / p).read_bytes() for p in ("lortest", "lortest-time")]
    same = [top.name for top in archives
            if [(top / p).read_bytes() if (top / p).exists() else None
                for p in ("lortest", "lortest-time")] == programs]
    if not same:
        raise Failure(f"{name}: its programs are not those of any archive checked above")
    for program in ("lortest", "lortest-time"):
        sections = output(["readelf", "-SW", str(extracted / "usr/bin" / program)]).decode()
        if re.search(r"\] \.(comment|note) ", sections):
            raise Failure(f"{name}: {program} keeps a .comment or .note section")
    top = next(top for top in archives if top.name == same[0])
    doc = extracted / "usr/share/doc/lortest"
    for document in PACKAGE_DOCUMENTS:
        data = (top / document).read_bytes()
        packed = doc / (document + ".gz" if len(data) > 4096 else document)
        if not packed.is_file():
            raise Failure(f"{name} holds no /{packed.relative_to(extracted)}")
        held = packed.read_bytes()
        if packed.suffix == ".gz":
            if held != debian_package.gzip_bytes(data):
                raise Failure(f"{name}: {packed.name} is not {document} by gzip -9n")
        elif held != data:
            raise Failure(f"{name}: {document} is not the archive's")
    installed = [str(p.relative_to(extracted)) for p in extracted.rglob("*") if p.is_file()]
    copyright_text = (doc / "copyright").read_text()
    for pattern in re.findall(r"^Files: (.*)$", copyright_text, re.MULTILINE):
        for each in pattern.split():
            if not any(debian_package.dep5_match(each, path) for path in installed):
                raise Failure(f"{name}: the copyright pattern {each} matches no file")
    say(f"{name}: Architecture {arch}, the programs of {same[0]} and their documents")
    return extracted


def check_installed(dist, name, temp):
    """dpkg -i into a throwaway root: the installed program, its reference
    and its manual pages."""
    target = temp / "dpkg-root"
    (target / "var/lib/dpkg/info").mkdir(parents=True)
    (target / "var/lib/dpkg/updates").mkdir(parents=True)
    (target / "var/lib/dpkg/status").write_text("")
    output(["dpkg", f"--root={target}", "--install", str(dist / name)])
    status = output(["dpkg", f"--root={target}", "--status", "lortest"]).decode()
    if "Status: install ok installed" not in status.splitlines():
        raise Failure(f"{name} is not installed after dpkg --install")
    project.check_program_report(None, target / "usr/bin/lortest", temp / "installed-run")
    env = dict(os.environ, MANPATH=str(target / "usr/share/man"), MANWIDTH="80")
    page = project.run_limited(["man", "-E", "ascii", "-P", "cat", "lortest"], env=env,
                               capture_output=True, text=True)
    if page.returncode != 0 or not re.search(r"^NAME", page.stdout, re.MULTILINE) \
            or "lortest-time(1)" not in page.stdout:
        raise Failure(f"man lortest does not show the manual page: {page.stdout}{page.stderr}")
    page = output(["man", "-E", "ascii", "-P", "cat", "-l",
                   str(target / "usr/share/man/man1/lortest-time.1.gz")]).decode()
    if not re.search(r"^NAME", page, re.MULTILINE):
        raise Failure("man -l does not show lortest-time's manual page")
    say(f"{name} installs with dpkg; the installed lortest gives the reference's report;"
        " man lortest shows its page")


def check_manual_pages(folder, kept):
    """The manual pages in FOLDER (as they are or .gz), where a release
    carries them, are dated and versioned as VERSION says."""
    for page in ("lortest.1", "lortest-time.1"):
        path = next((folder / name for name in (page, page + ".gz")
                     if (folder / name).is_file()), None)
        if path is None:
            continue
        data = path.read_bytes()
        text = (gzip.decompress(data) if path.suffix == ".gz" else data).decode()
        header = re.search(r"^\.TH .*$", text, re.MULTILINE)
        wanted = f' {kept["date"]} "lortest {kept["version"]}" '
        if not header or wanted not in header.group(0):
            raise Failure(f"{path}: the header does not say{wanted}")


def check(dist, temp):
    check_sums(dist)
    names = [line.split(None, 1)[1].strip()
             for line in (dist / "SHA256SUMS").read_text().splitlines()]
    sources = [n for n in names if SOURCE.match(n)]
    archives = [n for n in names if ARCHIVE.match(n)]
    debs = [n for n in names if n.endswith(".deb")]
    unknown = set(names) - set(sources) - set(archives) - set(debs)
    if unknown:
        raise Failure(f"SHA256SUMS lists files that are no part of a release: {sorted(unknown)}")

    tops = []
    with_package = 0
    for number, name in enumerate(archives):
        row, top = check_archive(dist, name, temp / f"archive-{number}")
        tops.append(top)
        with_package += row.debian != "-"

    if len(sources) != 1:
        raise Failure(f"{len(sources)} source archives, not one")
    check_source(dist, sources[0], temp)
    version = SOURCE.match(sources[0]).group(1)
    with tarfile.open(dist / sources[0]) as archive:
        kept = read_version_file(archive.extractfile(
            f"lortest-{version}/VERSION").read().decode())
    others = [n for n in archives if ARCHIVE.match(n).group(1) != version]
    if others:
        raise Failure(f"{', '.join(others)} are not of the source's version {version}")
    for top in tops:
        check_manual_pages(top, kept)

    if len(debs) != with_package:
        raise Failure(f"{len(debs)} Debian packages for {with_package} archives of Debian"
                      " architectures")
    extracted = [check_package(dist, name, tops, temp, kept["debian"]) for name in debs]
    for folder in extracted:
        check_manual_pages(folder / "usr/share/man/man1", kept)
    if debs:
        say(f"{' '.join(LINTIAN)} (any tag not overridden fails):")
        if project.run_limited(LINTIAN + debs, cwd=dist).returncode != 0:
            raise Failure("lintian found tags that the packages do not override")
        say("lintian: nothing but the overridden tags, each with its reason:")
        overrides = (extracted[-1] / "usr/share/lintian/overrides/lortest").read_text()
        print("".join(f"    {line}\n" for line in overrides.splitlines()), end="")
    host = output(["dpkg", "--print-architecture"]).decode().strip()
    for name in debs:
        if name.endswith(f"_{host}.deb"):
            check_installed(dist, name, temp)
    say(f"{len(archives)} archives, {len(debs)} Debian packages")


def main(argv=None):
    parser = project.argument_parser(__doc__)
    parser.add_argument("dist", nargs="?", metavar="DIR")
    args = parser.parse_args(argv)
    if not project.install(PACKAGES):
        print(f"{TAG}: FAILED: lintian, man-db, git or unzip could not be installed")
        return 1
    with tempfile.TemporaryDirectory() as temp, project.wine_server():
        temp = Path(temp)
        dist = Path(args.dist).resolve() if args.dist else temp / "dist"
        try:
            if not args.dist and release.main([str(dist)]) != 0:
                raise Failure("the release could not be made")
            check(dist, temp)
        except Failure as failure:
            print(f"{TAG}: FAILED: {failure}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
