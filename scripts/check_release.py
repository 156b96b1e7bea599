#!/usr/bin/env python3
"""Checks release archives and Debian packages as a user gets them.

  - SHA256SUMS matches;
  - the source archive lortest-VERSION.tar.gz is the one scripts/release.py
    writes again from the same commit, byte for byte (when DIR's source is
    of the commit checked out here); it unpacks into an empty folder, holds
    no .git and no build output, and the rebuild command of RUNNING.txt
    (unpack, then ./scripts/run.sh) builds the program there and runs it,
    and its report equals REFERENCE.REZ but for the time;
  - every archive unpacks with tar or unzip and holds lortest, lortest-time,
    README.md, LICENSE, copyright, RUNNING.txt, the manual pages lortest.1
    and lortest-time.1, and REFERENCE.REZ (the
    fixture's records and a zero time); its program, run in a fresh folder
    by its platform's runner (natively, under Wine or under qemu), writes
    the fixture's report (cmake/CheckReport.cmake), which RUNNING.txt's
    Linux comparison command finds equal to REFERENCE.REZ and whose sixteen
    records have the SHA-256 that RUNNING.txt gives; its lortest-time prints
    its table (cmake/CheckTimeOutput.cmake) and, with --version, the
    version of the archive's name;
  - every package has the fields and files of its name and architecture,
    its programs are those of a checked archive, byte for byte, and lintian
    finds no error or warning in it (the tags of information it prints, and
    the overridden tags are shown with their reason);
  - the package of this machine's architecture installs with dpkg into a
    throwaway root, where the installed lortest writes the fixture's report
    and man finds and shows its manual page.
Without DIR, first writes the archives and packages into a temporary folder
with scripts/release.py.

Usage: scripts/check_release.py [DIR]
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

import project
import release
from project import FIXTURE, ROOT, Failure

PACKAGES = ["lintian", "man-db", "git", "unzip"]
TAG = "check-release"
ARCHIVE = re.compile(r"^lortest-([0-9.]+)-(.+)\.(tar\.gz|zip)$")
SOURCE = re.compile(r"^lortest-([0-9.]+)\.tar\.gz$")
PACKAGE = re.compile(r"^lortest_([^_]+)_([^_]+)\.deb$")
ARCHIVE_FILES = ["README.md", "LICENSE", "copyright", "RUNNING.txt", "REFERENCE.REZ",
                 "lortest.1", "lortest-time.1"]
PACKAGE_FILES = ["usr/bin/lortest", "usr/bin/lortest-time"] + [
    f"usr/share/doc/lortest/{name}" for name in
    ("README.md", "LICENSE", "RUNNING.txt", "REFERENCE.REZ", "copyright", "changelog.gz")] + [
    f"usr/share/man/man1/{name}.1.gz" for name in ("lortest", "lortest-time")]


def say(text):
    print(f"{TAG}: {text}", flush=True)


def output(command, **options):
    """The standard output of COMMAND, which must succeed; Failure
    otherwise."""
    result = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL, **options)
    if result.returncode != 0:
        raise Failure(f"{' '.join(map(str, command))}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def shell(command, cwd):
    """Runs a command line of RUNNING.txt with bash in CWD; the completed
    process, its output captured as text."""
    return subprocess.run(["bash", "-c", command], cwd=cwd, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)


def reference():
    """REFERENCE.REZ as it must be: the fixture's records and a zero time."""
    return FIXTURE.read_bytes() + b" TIMER =            0.00 SEC\r\n"


def running_command(running, program):
    """The shell command of PROGRAM that RUNNING.txt shows after its prompt
    "  $ ", without the comment that may end it."""
    match = re.search(rf"^  \$ ({program} .+?)(?:\s+#.*)?$", running, re.MULTILINE)
    return match.group(1) if match else None


def check_sums(dist):
    result = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=dist)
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
        raise Failure(f"{name}: REFERENCE.REZ is not the fixture's records with a zero time")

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
    digest = hashlib.sha256(FIXTURE.read_bytes()).hexdigest()
    if digest not in running:
        raise Failure(f"{name}: RUNNING.txt does not give {digest}")
    records = b"".join((run / "TEST.REZ").read_bytes().splitlines(True)[:16])
    if hashlib.sha256(records).hexdigest() != digest:
        raise Failure(f"{name}: the report's sixteen records do not have the SHA-256 {digest}")
    say(f"{name} unpacks; its program, run {row.how}, gives REFERENCE.REZ's records")

    timer = row.program("lortest-time", folder=top)
    work = temp / "time"
    result = subprocess.run(["cmake", f"-DPROGRAM={timer}", f"-DEMULATOR={' '.join(row.runner)}",
                             f"-DWORK_DIR={work}", "-P",
                             str(ROOT / "cmake" / "CheckTimeOutput.cmake")],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise Failure(f"{name}: lortest-time's table:\n{result.stdout}{result.stderr}")
    said = output(row.command(timer, "--version"), cwd=work / "run").decode()
    if said != f"lortest-time {version}\r\n" and said != f"lortest-time {version}\n":
        raise Failure(f"{name}: lortest-time --version does not print lortest-time {version}")
    say(f"{name}: lortest-time, run {row.how}, prints:")
    table = (work / "console.txt").read_text(errors="replace").replace("\r", "")
    print("".join(f"    {line}\n" for line in table.splitlines()), end="", flush=True)
    return row, top


def check_source(dist, name, temp):
    """The same bytes again from the same commit; unpacked in an empty
    folder, RUNNING.txt's rebuild command builds and runs the program."""
    version = SOURCE.match(name).group(1)
    tar = subprocess.run(["gzip", "-dc", str(dist / name)], capture_output=True).stdout
    commit = subprocess.run(["git", "get-tar-commit-id"], input=tar, capture_output=True)
    commit = commit.stdout.decode().strip()
    if not commit:
        raise Failure(f"{name} names no commit, as git archive writes it")
    try:
        head = release.git("rev-parse", "HEAD").decode().strip()
    except Failure:
        head = None  # not a checkout: nothing to write again
    if head == commit:
        again, _ = release.write_source(version, Path(tempfile.mkdtemp(dir=temp)))
        if again.read_bytes() != (dist / name).read_bytes():
            raise Failure(f"{name}: written again from commit {commit}, it is not the same")
        say(f"{name}: the same bytes again from commit {commit}")
    top = f"lortest-{version}/"
    with tarfile.open(dist / name) as archive:
        listing = archive.getnames()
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
    report = (folder / top / "TEST.REZ").read_bytes().split(b"\r\n")
    if report[:-2] != reference().split(b"\r\n")[:-2]:
        raise Failure(f"the program built from {name} does not give REFERENCE.REZ's report")
    say(f"{name} unpacks into an empty folder; '{rebuild}' builds its program, whose report"
        " is REFERENCE.REZ's but for the time")


def check_package(dist, name, archives, temp):
    """Its fields, files and programs; returns the folder it was unpacked in."""
    match = PACKAGE.match(name)
    if not match:
        raise Failure(f"{name} is not named lortest_VERSION_ARCH.deb")
    version, arch = match.groups()
    deb = str(dist / name)
    fields = output(["dpkg-deb", "--field", deb, "Package", "Version", "Architecture"]).decode()
    if fields.strip() != f"Package: lortest\nVersion: {version}\nArchitecture: {arch}":
        raise Failure(f"{name}: its Package, Version or Architecture field differs from its name")
    contents = {line.split()[5] for line in
                output(["dpkg-deb", "--contents", deb]).decode().splitlines()}
    for path in PACKAGE_FILES:
        if f"./{path}" not in contents:
            raise Failure(f"{name} holds no /{path}")
    extracted = temp / f"deb-{arch}"
    output(["dpkg-deb", "--extract", deb, str(extracted)])
    if (extracted / "usr/share/doc/lortest/REFERENCE.REZ").read_bytes() != reference():
        raise Failure(f"{name}: REFERENCE.REZ is not the fixture's records with a zero time")
    programs = [(extracted / "usr/bin" / p).read_bytes() for p in ("lortest", "lortest-time")]
    same = [top.name for top in archives
            if [(top / p).read_bytes() if (top / p).exists() else None
                for p in ("lortest", "lortest-time")] == programs]
    if not same:
        raise Failure(f"{name}: its programs are not those of any archive checked above")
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
    result = project.check_report(PROGRAM=target / "usr/bin/lortest",
                                  WORK_DIR=temp / "installed-run")
    if result.returncode != 0:
        raise Failure(f"the installed lortest:\n{result.stdout}{result.stderr}")
    env = dict(os.environ, MANPATH=str(target / "usr/share/man"), MANWIDTH="80")
    page = subprocess.run(["man", "-E", "ascii", "-P", "cat", "lortest"], env=env,
                          capture_output=True, text=True)
    if page.returncode != 0 or not re.search(r"^NAME", page.stdout, re.MULTILINE) \
            or "lortest-time(1)" not in page.stdout:
        raise Failure(f"man lortest does not show the manual page: {page.stdout}{page.stderr}")
    page = output(["man", "-E", "ascii", "-P", "cat", "-l",
                   str(target / "usr/share/man/man1/lortest-time.1.gz")]).decode()
    if not re.search(r"^NAME", page, re.MULTILINE):
        raise Failure("man -l does not show lortest-time's manual page")
    say(f"{name} installs with dpkg; the installed lortest gives the fixture's report;"
        " man lortest shows its page")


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

    if len(debs) != with_package:
        raise Failure(f"{len(debs)} Debian packages for {with_package} archives of Debian"
                      " architectures")
    extracted = [check_package(dist, name, tops, temp) for name in debs]
    if debs:
        say("lintian (errors and warnings fail; info shown):")
        if subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", *debs],
                          cwd=dist).returncode != 0:
            raise Failure("lintian found errors or warnings in the packages")
        say("lintian: no errors or warnings; overridden, with the reason:")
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
