#!/usr/bin/env python3
"""A Debian package of an installed build: lortest_VERSION_ARCHITECTURE.deb.

Takes the tree that `cmake --install BUILD --prefix STAGE --strip` writes
(bin/lortest, bin/lortest-time, share/doc/lortest/, share/man/man1/) and
packs it as Debian policy and lintian expect:

  /usr/bin/lortest, /usr/bin/lortest-time                  mode 0755
  /usr/share/doc/lortest/README.md, LICENSE, RUNNING.txt, REFERENCE.REZ
  /usr/share/doc/lortest/copyright                       packaging/copyright
                                     (DEP-5: the programs' licence and those
                                     of the libraries linked into them)
  /usr/share/doc/lortest/changelog.gz                    (a native package's)
  /usr/share/man/man1/lortest.1.gz, lortest-time.1.gz    gzip -9n
  /usr/share/lintian/overrides/lortest                   the static programs
  DEBIAN/control (Architecture: ARCHITECTURE), DEBIAN/md5sums

owned by root (dpkg-deb --root-owner-group). Every file and the package's
own members carry the time SOURCE_DATE_EPOCH (by default 2000-01-01), and
the compressed files no name or time, so the same installed tree gives the
same package, byte for byte.

Usage: scripts/debian_package.py STAGE VERSION ARCHITECTURE OUTDIR
"""
import gzip
import hashlib
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from project import ROOT, answer_help, source_date

PACKAGE = "lortest"
# The package's Maintainer field and the signature of its changelog: a
# placeholder that whoever builds packages to hand on replaces with their own
# name and address, here or through the variable LORTEST_MAINTAINER.
MAINTAINER = os.environ.get("LORTEST_MAINTAINER") or \
    "PLACEHOLDER set by the packager <maintainer-placeholder@example.org>"
SUMMARY = "numerical test program with the same report on every machine"
DESCRIPTION = """\
lortest assembles one fixed linear system (a five-point operator on a 50 by
50 grid), solves it by successive line over-relaxation, checks the solution
by its residual and writes a fixed-layout report to TEST.REZ and the
console. Every record of the report but the elapsed time is the same, byte
for byte, on every machine and build; REFERENCE.REZ is the report to compare
with.
.
lortest-time times the same solve on the plain reference solver and on every
faster solver path the processor runs, and prints the median time of one
solve and the speed-up over the plain solver."""

# lintian's answer to the programs being linked statically, on purpose: they
# start without a loader and need nothing else on the machine, the same
# program as in the release archives.
OVERRIDES = """\
# Linked statically on purpose: the same programs as in the release archives,
# started without a loader and needing nothing else on the machine.
statically-linked-binary [usr/bin/lortest]
statically-linked-binary [usr/bin/lortest-time]
"""


class PackageError(Exception):
    pass


def gzip_bytes(data):
    """gzip -9n: no file name, no time, so the bytes depend on data alone."""
    out = tempfile.SpooledTemporaryFile()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0, filename="") as packed:
        packed.write(data)
    out.seek(0)
    return out.read()


def changelog(version, when):
    stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(when))
    return (f"{PACKAGE} ({version}) unstable; urgency=medium\n\n"
            f"  * Release {version}: lortest, lortest-time, the reference report\n"
            f"    REFERENCE.REZ and the manual pages.\n\n"
            f" -- {MAINTAINER}  {stamp}\n")


def put(root, path, data, mode):
    target = root / path
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(data)
    target.chmod(mode)


def installed_size(root):
    """Kibibytes, as dpkg-gencontrol counts them: each file rounded up to a
    whole KiB, one for each directory."""
    total = 0
    for path in root.rglob("*"):
        if path.is_relative_to(root / "DEBIAN"):
            continue
        total += 1 if path.is_dir() else (path.stat().st_size + 1023) // 1024
    return total


def build_package(stage, version, architecture, outdir):
    """Writes OUTDIR/lortest_VERSION_ARCHITECTURE.deb from the installed tree
    STAGE and returns its path."""
    stage, outdir = Path(stage), Path(outdir)
    when = source_date()
    programs = sorted((stage / "bin").iterdir())
    documents = sorted((stage / "share" / "doc" / PACKAGE).iterdir())
    pages = sorted((stage / "share" / "man" / "man1").glob("*.1"))
    names = {p.name for p in programs}
    if names != {PACKAGE, "lortest-time"} or not documents or len(pages) != 2:
        raise PackageError(f"{stage} does not hold lortest, lortest-time, their documents "
                           "and their two manual pages")

    with tempfile.TemporaryDirectory(prefix="lortest-deb-") as temp:
        root = Path(temp) / "root"
        for program in programs:
            put(root, f"usr/bin/{program.name}", program.read_bytes(), 0o755)
        doc = f"usr/share/doc/{PACKAGE}"
        for document in documents:
            put(root, f"{doc}/{document.name}", document.read_bytes(), 0o644)
        put(root, f"{doc}/copyright", (ROOT / "packaging" / "copyright").read_bytes(), 0o644)
        put(root, f"{doc}/changelog.gz", gzip_bytes(changelog(version, when).encode()), 0o644)
        for page in pages:
            put(root, f"usr/share/man/man1/{page.name}.gz", gzip_bytes(page.read_bytes()), 0o644)
        put(root, f"usr/share/lintian/overrides/{PACKAGE}", OVERRIDES.encode(), 0o644)

        files = sorted(p for p in root.rglob("*") if p.is_file())
        md5sums = "".join(f"{hashlib.md5(p.read_bytes()).hexdigest()}  {p.relative_to(root)}\n"
                          for p in files)
        description = "\n".join(" " + line for line in DESCRIPTION.splitlines())
        control = (f"Package: {PACKAGE}\n"
                   f"Version: {version}\n"
                   f"Architecture: {architecture}\n"
                   f"Maintainer: {MAINTAINER}\n"
                   f"Installed-Size: {installed_size(root)}\n"
                   f"Section: science\n"
                   f"Priority: optional\n"
                   f"Description: {SUMMARY}\n{description}\n")
        put(root, "DEBIAN/control", control.encode(), 0o644)
        put(root, "DEBIAN/md5sums", md5sums.encode(), 0o644)

        for path in [root, *root.rglob("*")]:
            if path.is_dir():
                path.chmod(0o755)
        for path in sorted(root.rglob("*"), reverse=True) + [root]:
            os.utime(path, (when, when), follow_symlinks=False)

        outdir.mkdir(parents=True, exist_ok=True)
        package = outdir / f"{PACKAGE}_{version}_{architecture}.deb"
        environment = dict(os.environ, SOURCE_DATE_EPOCH=str(when))
        result = subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(root),
                                 str(package)], capture_output=True, text=True, env=environment)
        if result.returncode != 0:
            raise PackageError(f"dpkg-deb failed:\n{result.stdout}{result.stderr}")
    return package


def main():
    answer_help(__doc__)
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        print(build_package(*sys.argv[1:]))
    except PackageError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
