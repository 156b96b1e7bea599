#!/usr/bin/env python3
"""A Debian package of an installed build: lortest_VERSION_ARCHITECTURE.deb.

Takes the tree that `cmake --install BUILD --prefix STAGE --strip` writes
(bin/lortest, bin/lortest-time, share/doc/lortest/, share/man/man1/) and
packs it as Debian policy and lintian expect, as debhelper would:

  /usr/bin/lortest, /usr/bin/lortest-time     mode 0755, the installed
                     programs as they are: the install already stripped them
                     as dh_strip does (no symbols, no .comment, no .note), so
                     they are the archives' programs byte for byte
  /usr/share/doc/lortest/                     the installed documents; those
                     over 4 kB compressed with gzip -9n (README.md.gz, ...)
  /usr/share/doc/lortest/copyright            packaging/copyright (DEP-5),
                     keeping the Files stanzas that match the package's files,
                     their patterns set to the paths the package installs
  /usr/share/doc/lortest/changelog.gz         NEWS in Debian's changelog form,
                     topped by an entry for this version when it is no release
  /usr/share/man/man1/lortest.1.gz, lortest-time.1.gz    gzip -9n (dated and
                     versioned by the build: cmake/Version.cmake)
  /usr/share/lintian/overrides/lortest        what lintian finds and why it stays
  DEBIAN/control (Architecture: ARCHITECTURE; Static-Built-Using: the
                     source packages of the C and C++ runtimes linked into the
                     programs, as dpkg knows them; Homepage: the project's,
                     left out while there is none), DEBIAN/md5sums

owned by root (dpkg-deb --root-owner-group). Every file and the package's
own members carry the time SOURCE_DATE_EPOCH (by default 2000-01-01), and
the compressed files no name or time, so the same installed tree gives the
same package, byte for byte.

Usage: scripts/debian_package.py STAGE VERSION ARCHITECTURE OUTDIR [COMPILER]
  VERSION   the Debian version (scripts/version.py --debian)
  COMPILER  the C++ compiler that built the programs, whose runtimes
            Static-Built-Using names (without it, no such field)
"""
import gzip
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import project
import version as version_module
from project import ROOT, answer_help, homepage, is_placeholder, source_date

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

# What lintian --pedantic finds that stays, each with its reason.
OVERRIDES = """\
# Linked statically on purpose: the same programs as in the release archives,
# started without a loader and needing nothing else on the machine.
statically-linked-binary [usr/bin/lortest]
statically-linked-binary [usr/bin/lortest-time]
# LICENSE is the file every release archive carries beside README.md; the
# copyright file holds the same text, as Debian asks.
extra-license-file [usr/share/doc/lortest/LICENSE]
# Debian policy names the field since 4.7.0 (the runtimes linked statically);
# the lintian of Debian 12 does not know it yet.
unknown-field Static-Built-Using
"""

# Documents bigger than this are compressed (Debian policy 12.3); copyright
# never is.
COMPRESS_ABOVE = 4096
# The static archives of the C and C++ runtimes that the programs link.
RUNTIME_ARCHIVES = ("libc.a", "libm.a", "libstdc++.a", "libgcc.a", "libgcc_eh.a")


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
    """Debian's changelog of the package: an entry for VERSION when NEWS has
    none for it (a commit after a release), then one per entry of NEWS,
    newest first, each dated from its NEWS line."""
    stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(when))
    entries = []
    news = (ROOT / version_module.NEWS).read_text() if (ROOT / version_module.NEWS).exists() \
        else ""
    found = list(version_module.NEWS_ENTRY.finditer(news))
    if not any(m.group(1) == version for m in found):
        entries.append((version, ["  * A build of a commit after the release below (its commit",
                                  "    name ends the version)."], stamp))
    for number, match in enumerate(found):
        end = found[number + 1].start() if number + 1 < len(found) else len(news)
        lines = []
        for raw in news[match.end():end].splitlines():
            text = raw.strip()
            if not text:
                continue
            if len(raw) - len(raw.lstrip()) > 2:
                lines.append(f"    {text}")  # a continued item
            else:
                lines.append(f"  {text}" if text.startswith("* ") else f"  * {text}")
        day = time.strptime(match.group(2), "%Y-%m-%d")
        entries.append((match.group(1), lines, time.strftime("%a, %d %b %Y 00:00:00 +0000", day)))
    return "\n".join(f"{PACKAGE} ({number}) unstable; urgency=medium\n\n" + "\n".join(lines)
                     + f"\n\n -- {MAINTAINER}  {date}\n" for number, lines, date in entries)


def static_built_using(compiler, flags=()):
    """The Static-Built-Using field's value: the source package and version
    of each Debian package that holds a runtime archive COMPILER (with
    FLAGS) links into a static program, as dpkg knows them. For a cross
    compiler these are the sources of Debian's cross toolchain packages
    (cross-toolchain-base, gcc-12-cross), which build the same glibc and
    GCC sources for the other processor."""
    sources = []
    for name in RUNTIME_ARCHIVES:
        path = subprocess.run([compiler, *flags, f"-print-file-name={name}"],
                              capture_output=True, text=True, timeout=60).stdout.strip()
        if not os.path.isabs(path):
            continue  # this compiler links no such archive
        owner = None
        for candidate in (os.path.realpath(path), os.path.normpath(path)):
            result = subprocess.run(["dpkg-query", "--search", candidate], capture_output=True,
                                    text=True, timeout=60)
            if result.returncode == 0:
                owner = result.stdout.split(":")[0].split(",")[0].strip()
                break
        if owner is None:
            raise PackageError(f"no Debian package holds {path}, which {compiler} links")
        source = subprocess.run(["dpkg-query", "--show", "--showformat",
                                 "${source:Package} (= ${source:Version})", owner],
                                capture_output=True, text=True, timeout=60)
        if source.returncode != 0 or not source.stdout.strip():
            raise PackageError(f"dpkg-query knows no source of {owner}")
        if source.stdout.strip() not in sources:
            sources.append(source.stdout.strip())
    if not sources:
        raise PackageError(f"{compiler} names none of {', '.join(RUNTIME_ARCHIVES)}")
    return ", ".join(sorted(sources))


def package_copyright(text, files):
    """The copyright file for a package of FILES (paths below the root):
    each Files stanza keeps those of its patterns that match a file, a
    pattern naming a program by its name alone matching it in usr/bin/; a
    stanza left with none is dropped."""
    out = []
    for stanza in text.split("\n\n"):
        match = re.match(r"^Files:((?:.*\n?)(?: .*\n?)*?)(?=^\S|\Z)", stanza, re.MULTILINE)
        if not match:
            out.append(stanza)
            continue
        kept = []
        for pattern in match.group(1).split():
            for candidate in (pattern, f"usr/bin/{pattern}"):
                if any(dep5_match(candidate, f) for f in files) and candidate not in kept:
                    kept.append(candidate)
                    break
        if kept:
            out.append(f"Files: {' '.join(kept)}\n" + stanza[match.end():])
    # The licences that no kept stanza names go too.
    used = set()
    for stanza in out:
        if stanza.startswith("Files:"):
            named = re.search(r"^License: (.*)$", stanza, re.MULTILINE).group(1)
            used |= set(re.split(r" and | or ", named))
    return "\n\n".join(s for s in out if not s.startswith("License:")
                       or s.splitlines()[0][len("License: "):] in used)


def dep5_match(pattern, path):
    """Whether the copyright format's pattern matches PATH: * any run of
    characters, slashes too; ? one character; nothing else special."""
    regex = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern)
    return re.fullmatch(regex, path) is not None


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


def build_package(stage, version, architecture, outdir, built_using=None):
    """Writes OUTDIR/lortest_VERSION_ARCHITECTURE.deb from the installed tree
    STAGE and returns its path; BUILT_USING is the Static-Built-Using
    field's value (static_built_using()), or None for no such field."""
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
            # NEWS becomes the changelog; copyright is the package's own.
            if document.name in (version_module.NEWS, "copyright"):
                continue
            data = document.read_bytes()
            if len(data) > COMPRESS_ABOVE:
                put(root, f"{doc}/{document.name}.gz", gzip_bytes(data), 0o644)
            else:
                put(root, f"{doc}/{document.name}", data, 0o644)
        put(root, f"{doc}/changelog.gz", gzip_bytes(changelog(version, when).encode()), 0o644)
        for page in pages:
            put(root, f"usr/share/man/man1/{page.name}.gz", gzip_bytes(page.read_bytes()), 0o644)
        put(root, f"usr/share/lintian/overrides/{PACKAGE}", OVERRIDES.encode(), 0o644)
        installed = [str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()]
        copyright_text = package_copyright((ROOT / "packaging" / "copyright").read_text(),
                                           installed + [f"{doc}/copyright"])
        put(root, f"{doc}/copyright", copyright_text.encode(), 0o644)

        files = sorted(p for p in root.rglob("*") if p.is_file())
        md5sums = "".join(f"{hashlib.md5(p.read_bytes()).hexdigest()}  {p.relative_to(root)}\n"
                          for p in files)
        description = "\n".join(" " + line for line in DESCRIPTION.splitlines())
        home, _ = homepage()
        control = (f"Package: {PACKAGE}\n"
                   f"Version: {version}\n"
                   f"Architecture: {architecture}\n"
                   f"Maintainer: {MAINTAINER}\n"
                   f"Installed-Size: {installed_size(root)}\n"
                   + (f"Static-Built-Using: {built_using}\n" if built_using else "")
                   + "Section: science\n"
                   "Priority: optional\n"
                   + ("" if is_placeholder(home) else f"Homepage: {home}\n")
                   + f"Description: {SUMMARY}\n{description}\n")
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
        result = project.run_limited(["dpkg-deb", "--root-owner-group", "-Zxz", "--build",
                                      str(root), str(package)], capture_output=True, text=True,
                                     env=environment)
        if result.returncode != 0:
            raise PackageError(f"dpkg-deb failed:\n{result.stdout}{result.stderr}")
    return package


def main():
    answer_help(__doc__)
    if len(sys.argv) not in (5, 6):
        print(__doc__[__doc__.index("Usage:"):].strip(), file=sys.stderr)
        return 2
    try:
        built_using = static_built_using(sys.argv[5]) if len(sys.argv) == 6 else None
        print(build_package(*sys.argv[1:5], built_using))
    except PackageError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
