#!/usr/bin/env python3
"""Builds the program (preset "release": optimised, linked statically) and
runs it in the current folder: the report goes to ./TEST.REZ and to the
console, and the program's exit status is this command's.

Before the build it says what it builds and where the build's log is
(build/release/configure.log and build.log). Installs g++, cmake and Ninja
where one is missing (scripts/project.py: install).

Usage: scripts/run.sh   (or scripts/run.py; run.sh installs Python first)
"""
import os
import sys

import project


def main():
    project.argument_parser(__doc__).parse_args()
    if not project.install(["g++", "cmake", "ninja-build"]):
        return 1
    row = project.platform("release")
    build = project.BUILD / row.preset
    print(f"run: building the program (preset {row.preset}) in {build}; its log is "
          f"{build}/build.log", flush=True)
    try:
        project.run_preset(row.preset, steps=("configure", "build"))
    except project.Failure as failure:
        print(f"run: FAILED: {failure}", file=sys.stderr)
        return 1
    program = str(row.program())
    os.execv(program, [program])


if __name__ == "__main__":
    sys.exit(main())
