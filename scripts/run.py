#!/usr/bin/env python3
"""Builds the program (preset "release": optimised, linked statically) and
runs it in the current folder: the report goes to ./TEST.REZ and to the
console, and the program's exit status is this command's.

Usage: scripts/run.py   (scripts/run.sh installs Python first)
"""
import os
import sys

import project


def main():
    if not project.install(["g++", "cmake", "ninja-build"]):
        return 1
    row = project.platform("release")
    try:
        project.run_preset(row.preset, steps=("configure", "build"))
    except project.Failure as failure:
        print(f"run: FAILED: {failure}", file=sys.stderr)
        return 1
    program = str(row.program())
    os.execv(program, [program])


if __name__ == "__main__":
    sys.exit(main())
