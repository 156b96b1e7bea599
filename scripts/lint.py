#!/usr/bin/env python3
"""The static checks of every source, C++ or not; any finding fails.

  clang-format  every C++ source and header is formatted as .clang-format
                says (fix with clang-format -i FILE)
  clang-tidy    the checks of .clang-tidy (tests/.clang-tidy for the tests)
                over every source of the build's compilation database
  cppcheck      warning, performance and portability checks over the same
                sources; answered findings are suppressed, with the reason,
                in .cppcheck-suppressions
  shellcheck    every bash script
  flake8        every Python script (.flake8)
  cmake-format  every CMake file is formatted as .cmake-format.yaml says
                (fix with cmake-format -i FILE)

The C++ checks read the compilation database of BUILD_DIR, by default
build/test as the test command makes it (cmake --preset test).

Usage: scripts/lint.py [--only CHECK,...] [BUILD_DIR]
"""
import re
import sys
from pathlib import Path

import project
from project import ROOT

CHECKS = ["clang-format", "clang-tidy", "cppcheck", "shellcheck", "flake8", "cmake-format"]
PACKAGES = CHECKS
SOURCE_FOLDERS = ("lortest", "lortest-time", "numerics", "timing", "report", "platform", "tests",
                  "bench")


def tracked(*patterns):
    """The files of the tree that match PATTERNS: git's tracked files, or
    outside a checkout the files found."""
    listed = project.run_limited(["git", "-C", str(ROOT), "ls-files", *patterns],
                                 capture_output=True, text=True)
    if listed.returncode == 0:
        return [name for name in listed.stdout.splitlines() if (ROOT / name).exists()]
    found = set()
    for pattern in patterns:
        found |= {str(p.relative_to(ROOT)) for p in ROOT.rglob(pattern)
                  if "build" not in p.relative_to(ROOT).parts}
    return sorted(found)


def shell_scripts():
    """The tracked files that bash runs: *.sh and those whose first line
    names bash."""
    scripts = []
    for name in tracked():
        path = ROOT / name
        if name.endswith(".sh"):
            scripts.append(name)
        elif path.is_file() and not name.endswith(".py"):
            with open(path, "rb") as file:
                if re.match(rb"#!.*\bbash\b", file.readline()):
                    scripts.append(name)
    return scripts


def sources_in(build):
    database = build / "compile_commands.json"
    if not database.exists():
        print(f"error: no compile_commands.json in {build}; configure that build first",
              file=sys.stderr)
        sys.exit(2)
    return database.read_text().count('"file"')


def check(name, command, quiet_output=False, filter_lines=None):
    """Runs one check from the tree; prints its findings; True when clean."""
    result = project.run_limited(command, project.STEP_LIMIT, name, cwd=ROOT,
                                 capture_output=True, text=True)
    output = result.stdout + result.stderr
    if filter_lines:
        output = "\n".join(line for line in output.splitlines() if not filter_lines(line))
    if output.strip() and (result.returncode != 0 or not quiet_output):
        print(output.rstrip())
    return result.returncode == 0


# The lines of run-clang-tidy that are not findings: each file's command,
# warning counts, suppressions and blank lines.
TIDY_NOISE = re.compile(
    r"^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? (and [0-9]+ errors? )?generated|"
    r"Suppressed [0-9]+ warnings|Use -header-filter|Enabled checks:|Running clang-tidy|$)")


def run_checks(build, only):
    results = {}
    cxx = tracked("*.h", "*.cpp")
    if "clang-format" in only:
        results["clang-format"] = (check("clang-format", ["clang-format", "--dry-run", "--Werror",
                                                          *cxx]), f"{len(cxx)} files")
    if "clang-tidy" in only or "cppcheck" in only:
        count = sources_in(build)
    if "clang-tidy" in only:
        folders = "|".join(SOURCE_FOLDERS)
        clean = check("clang-tidy", ["run-clang-tidy", "-p", str(build), "-quiet", "-j", "2",
                                     f"{ROOT}/({folders})/"],
                      quiet_output=True,
                      filter_lines=lambda line: TIDY_NOISE.match(
                          re.sub(r"\x1b\[[0-9;]*m", "", line)))
        results["clang-tidy"] = (clean, f"{count} sources")
    if "cppcheck" in only:
        clean = check("cppcheck", [
            "cppcheck", f"--project={build}/compile_commands.json", "--quiet", "-j", "2",
            "--enable=warning,performance,portability", "--library=posix",
            "--library=googletest", f"--suppressions-list={ROOT}/.cppcheck-suppressions",
            "--inline-suppr", "--error-exitcode=1",
            "--template={file}:{line}: {severity}: {message} [{id}]"])
        results["cppcheck"] = (clean, f"{count} sources")
    if "shellcheck" in only:
        scripts = shell_scripts()
        results["shellcheck"] = (check("shellcheck", ["shellcheck", "-x", *scripts]),
                                 f"{len(scripts)} scripts")
    if "flake8" in only:
        python = tracked("*.py")
        results["flake8"] = (check("flake8", ["flake8", *python]), f"{len(python)} scripts")
    if "cmake-format" in only:
        cmake = [name for name in tracked("CMakeLists.txt", "*/CMakeLists.txt", "*.cmake")]
        results["cmake-format"] = (check("cmake-format", ["cmake-format", "--check", *cmake]),
                                   f"{len(cmake)} files")
    for name, (clean, what) in results.items():
        print(f"{name}: {'no findings in' if clean else 'FINDINGS above, in'} {what}")
    return all(clean for clean, _ in results.values())


def main():
    parser = project.argument_parser(__doc__)
    parser.add_argument("build", nargs="?", default=str(project.BUILD / "test"),
                        metavar="BUILD_DIR")
    parser.add_argument("--only", metavar="CHECK,...", default=",".join(CHECKS))
    args = parser.parse_args()
    only = set(args.only.split(","))
    if not project.install(PACKAGES):
        print("lint: FAILED: the checkers could not be installed", file=sys.stderr)
        return 1
    return 0 if run_checks(Path(args.build).resolve(), only) else 1


if __name__ == "__main__":
    sys.exit(main())
