#!/usr/bin/env python3
"""The entry command off Debian: ./scripts/run.sh on a copy of the tree,
with a PATH that holds only Python, what sh needs and stand-ins of the
tools, each recording its call.

  - g++, cmake and ninja all on PATH (apt-get and dpkg-query too): no
    package manager is asked, and the build starts (the stand-in cmake
    fails it, status 1);
  - cmake missing and no apt-get: status 1, a message that names cmake,
    and nothing else is started.

Usage: scripts_off_debian_test.py
"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
REAL = ["python3", "sh", "dirname", "sed", "cat", "env"]


def run_case(temp, tools, recorders):
    """Runs run.sh with PATH holding the real REAL commands, stand-ins of
    tools that succeed and recorders that fail; returns the result and the
    calls recorded."""
    tree = temp / "tree"
    shutil.rmtree(tree, ignore_errors=True)
    for name in ["scripts", "cmake", "tests/fixtures"]:
        shutil.copytree(ROOT / name, tree / name, ignore=shutil.ignore_patterns("__pycache__"))
    for name in ["CMakeLists.txt", "CMakePresets.json"]:
        shutil.copy2(ROOT / name, tree / name)
    stubs = temp / "bin"
    shutil.rmtree(stubs, ignore_errors=True)
    stubs.mkdir()
    calls = temp / "calls"
    calls.unlink(missing_ok=True)
    for name in REAL:
        (stubs / name).symlink_to(shutil.which(name))
    for name, status in [(t, 0) for t in tools] + [(r, 1) for r in recorders]:
        (stubs / name).write_text(f'#!/bin/sh\necho "{name}" >>"{calls}"\nexit {status}\n')
        (stubs / name).chmod(0o755)
    env = {"PATH": str(stubs), "HOME": str(temp), "PYTHONDONTWRITEBYTECODE": "1"}
    work = temp / "work"
    work.mkdir(exist_ok=True)
    try:
        result = subprocess.run([str(tree / "scripts" / "run.sh")], cwd=work, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=120)
    except subprocess.TimeoutExpired:
        return None, ["run.sh still running after 120 s, killed"]
    return result, calls.read_text().split() if calls.exists() else []


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="lortest-off-debian-") as temp:
        temp = Path(temp)
        managers = ["apt-get", "dpkg-query", "sudo"]
        result, calls = run_case(temp, ["g++", "ninja"], ["cmake"] + managers)
        if result is None or result.returncode != 1 or calls != ["cmake"]:
            failures.append(f"every tool on PATH: status {result and result.returncode}, "
                            f"calls {calls}, not 1 and only cmake's")
        result, calls = run_case(temp, ["g++", "ninja"], ["dpkg-query", "sudo"])
        if result is None or result.returncode != 1 or calls or \
                "cmake (the command cmake)" not in result.stderr:
            failures.append(f"cmake missing, no apt-get: status {result and result.returncode}, "
                            f"calls {calls}, errors {result and result.stderr!r}")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if not failures:
        print("run.sh off Debian: no package manager asked; a missing tool named")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
