#!/usr/bin/env python3
"""The test command: the program and every test, on every platform, and the
release made from what they built.

In order, each program built once:
  1. installs every package the steps need, in one go (scripts/deps.sh);
  2. builds the preset "test" (the program and every test, warnings as
     errors);
  3. lints every source, C++ or not (scripts/lint.py);
  4. builds and tests every other platform of cmake/platforms.txt under its
     runner, Windows under Wine and Linux on other processors under qemu
     (scripts/test_platforms.py);
  5. builds and checks this machine's release program (preset "release");
  6. checks that every compiler and flag set of the matrix and every other
     platform's program give the same report (scripts/check_reproducible.py);
  7. packs the release from the builds of 4 and 5, as they are, into a
     temporary folder (scripts/release.py --built) and checks its archives
     and packages as a user gets them (scripts/check_release.py);
  8. last runs the native tests, whose CTest summary closes the output.
Each step prints how long it took. A step whose tools cannot be installed
fails the command; the scripts of the steps, run alone, skip then with a
message (a failure under CI=true).

Usage: scripts/test.sh   (or scripts/test.py; test.sh installs Python first)
"""
import sys
import tempfile
import time

import check_release
import check_reproducible
import lint
import project
import release
import test_platforms
from project import Failure

# What the native tests need besides what builds every platform: clang for
# the matrix, libfaketime, strace and qemu-x86_64 for the end-to-end test.
HOST_PACKAGES = ["clang", "libclang-rt-dev", "libfaketime", "strace", "python3", "qemu-user"]


class Steps:
    """Prints each step's name as it starts and its time as it ends."""

    def __init__(self):
        self.start = time.monotonic()
        self.times = []

    def __call__(self, name):
        self.name = name
        self.began = time.monotonic()
        print(f"\n=== {name}", flush=True)
        return self

    def __enter__(self):
        return self

    def __exit__(self, *failed):
        seconds = time.monotonic() - self.began
        self.times.append((self.name, seconds))
        print(f"=== {self.name}: {seconds:.0f} s", flush=True)

    def summary(self):
        print("\n=== time of each step before the native tests")
        for name, seconds in self.times:
            print(f"    {seconds:6.0f} s  {name}")
        print(f"    {time.monotonic() - self.start:6.0f} s  in all", flush=True)


def main():
    project.argument_parser(__doc__).parse_args()
    step = Steps()
    others = [row for row in project.platforms() if row.runner]
    native = [row for row in project.platforms() if not row.runner]
    with step("install the packages of every step"):
        wanted = (HOST_PACKAGES + lint.PACKAGES + project.packages_of(project.platforms())
                  + check_release.PACKAGES)
        if not project.install(wanted):
            raise Failure("the packages of the tests could not be installed (see above)")
    with step("build the preset test"):
        project.run_preset("test", steps=("configure", "build"))
    with step("lint"):
        if not lint.run_checks(project.BUILD / "test", set(lint.CHECKS)):
            raise Failure("lint found the findings above")
    with step("the other platforms under their runners"):
        missing = test_platforms.missing_runner(others)
        if missing:
            raise Failure(missing)
        reports = test_platforms.test_platforms(others)
    with step("the release build of this machine"):
        for row in native:
            project.run_preset(row.preset)
    with step("the reproducibility matrix"):
        extra = [f"--extra-rez={name}={path}" for name, path in reports.items()]
        if check_reproducible.main(extra) != 0:
            raise Failure("the reproducibility matrix failed")
    with tempfile.TemporaryDirectory(prefix="lortest-release-") as dist:
        with step("the release, packed from these builds"):
            if release.release(project.platforms(), dist, built=True) != 0:
                raise Failure("the release could not be packed")
        with step("the release checked as a user gets it"):
            if check_release.main([dist]) != 0:
                raise Failure("the release is not what a user must get")
    step.summary()
    print("\n=== the native tests", flush=True)
    return project.run(project.preset_command("test", "test"))


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"test: FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
