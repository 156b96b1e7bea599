#!/usr/bin/env python3
"""Every script of scripts/ answers --help and does nothing else: run on a
copy of the tree, with stand-ins first on PATH for the package managers,
sudo and the build tools that record any call, each script given --help
(the entry commands run.sh and test.sh under bash, dash and sh too) must
exit with status 0 and print its usage, and leave the copy, the folder it
runs in and the stand-ins untouched.

Usage: scripts_help_test.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
COPIED = ["scripts", "cmake", "packaging", "tests/fixtures", "CMakeLists.txt",
          "CMakePresets.json", "LICENSE"]
STAND_INS = ["apt-get", "apt", "dpkg", "dpkg-query", "sudo", "cmake", "ctest", "ninja", "g++",
             "clang++", "wine", "wine64", "qemu-x86_64", "git", "lintian"]
SHELLS = ["bash", "dash", "sh"]


def snapshot(folder):
    """Every file under folder with its bytes and time of change."""
    return {path.relative_to(folder): (path.read_bytes(), path.stat().st_mtime_ns)
            for path in sorted(folder.rglob("*")) if path.is_file()}


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="lortest-help-") as temp:
        temp = Path(temp)
        tree, work, stubs = temp / "tree", temp / "work", temp / "bin"
        for name in COPIED:
            source = ROOT / name
            if source.is_dir():
                shutil.copytree(source, tree / name, ignore=shutil.ignore_patterns("__pycache__"))
            else:
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, tree / name)
        work.mkdir()
        stubs.mkdir()
        calls = temp / "calls"
        for name in STAND_INS:
            stub = stubs / name
            stub.write_text(f'#!/bin/sh\necho "{name} $*" >>"{calls}"\nexit 1\n')
            stub.chmod(0o755)
        env = dict(os.environ, PATH=f"{stubs}{os.pathsep}{os.environ['PATH']}",
                   PYTHONDONTWRITEBYTECODE="1")
        env.pop("CI", None)
        before = snapshot(tree)
        scripts = sorted(p for p in (tree / "scripts").iterdir()
                         if p.is_file() and os.access(p, os.X_OK))
        commands = [[str(p), "--help"] for p in scripts]
        commands += [[shell, str(tree / "scripts" / entry), "--help"]
                     for entry in ("run.sh", "test.sh") for shell in SHELLS if shutil.which(shell)]
        for command in commands:
            shown = " ".join(Path(part).name if "/" in part else part for part in command)
            try:
                result = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=60)
            except subprocess.TimeoutExpired:
                failures.append(f"{shown}: still running after 60 s, killed")
                continue
            if result.returncode != 0 or "usage:" not in result.stdout.lower():
                failures.append(f"{shown}: exit status {result.returncode}, no usage in its "
                                f"output:\n{result.stdout}{result.stderr}")
            if calls.exists():
                failures.append(f"{shown}: called {calls.read_text().strip()}")
                calls.unlink()
            left = sorted(p.name for p in work.iterdir())
            if left:
                failures.append(f"{shown}: left {left} in the folder it ran in")
                for p in work.iterdir():
                    shutil.rmtree(p) if p.is_dir() else p.unlink()
            after = snapshot(tree)
            if after != before:
                changed = sorted(str(p) for p in set(before) ^ set(after) |
                                 {p for p in before if p in after and before[p] != after[p]})
                failures.append(f"{shown}: changed the tree: {changed}")
                before = after
        print(f"{len(commands)} commands run with --help")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
