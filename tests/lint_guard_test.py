#!/usr/bin/env python3
"""scripts/lint.py over a tiny tree with one finding of one checker at a time:
each fails the lint, whatever the other checkers say (a clean checker never
makes up for another's finding), and the same tree without it passes. The
unformatted source catches a clang-format that only warns.

The tree is a git checkout of the scripts, the checkers' settings, one C++
source with its compilation database, one shell script, one Python script
and one CMake file; scripts/deps.sh is a stand-in that installs nothing.

Run by CTest (test scripts.LintGuard), or on its own:
  python3 tests/lint_guard_test.py
"""
import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from release_guards_test import described, run_with_limit, write_script  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
SETTINGS = [".clang-format", ".clang-tidy", ".flake8", ".cmake-format.yaml",
            ".cppcheck-suppressions"]
CHECKERS = ["clang-format", "clang-tidy", "cppcheck", "shellcheck", "flake8", "cmake-format"]

# The clean files, and each checker's finding as the file that holds it.
CLEAN = {
    "report/guard.cpp": "int one() { return 1; }\n",
    "scripts/guard.sh": "#!/usr/bin/env bash\necho \"$1\"\n",
    "scripts/guard.py": "print('clean')\n",
    "cmake/guard.cmake": "set(GUARD 1)\n",
}
FINDINGS = [
    ("clang-format", "report/guard.cpp", "int  one( ) {return 1;}\n"),
    ("clang-tidy", "report/guard.cpp",
     "#include <cstdlib>\nint one(const char* s) { return std::atoi(s); }\n"),
    ("cppcheck", "report/guard.cpp",
     "struct Guard {\n  Guard() {}\n  int value;\n};\nint one() { return 1; }\n"),
    ("shellcheck", "scripts/guard.sh", "#!/usr/bin/env bash\necho $1\n"),
    ("flake8", "scripts/guard.py", "import os\n"),
    ("cmake-format", "cmake/guard.cmake", "set(  GUARD     1 )\n"),
]


def make_tree(base, files):
    tree = Path(base) / "tree"
    shutil.copytree(ROOT / "scripts", tree / "scripts")
    write_script(tree / "scripts" / "deps.sh", "exit 0\n")
    for name in SETTINGS:
        shutil.copy(ROOT / name, tree / name)
    for name, text in files.items():
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_text(text)
    (tree / "scripts" / "guard.sh").chmod(0o755)
    build = tree / "build" / "test"
    build.mkdir(parents=True)
    source = tree / "report" / "guard.cpp"
    (build / "compile_commands.json").write_text(json.dumps([{
        "directory": str(build), "file": str(source),
        "command": f"c++ -std=c++20 -c {source} -o guard.o"}]))
    run_with_limit(["git", "init", "-q", str(tree)], check=True)
    run_with_limit(["git", "-C", str(tree), "add", "-A", ":!build"], check=True)
    return tree


@unittest.skipUnless(all(shutil.which(c) for c in CHECKERS + ["run-clang-tidy"]),
                     "the checkers are not installed")
class LintGuard(unittest.TestCase):
    def lint(self, base, files):
        tree = make_tree(base, files)
        return run_with_limit([sys.executable, "scripts/lint.py", str(tree / "build" / "test")],
                              cwd=tree, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)

    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as base:
            result = self.lint(base, CLEAN)
            self.assertEqual(result.returncode, 0, described(result))

    def test_each_checkers_finding_fails_the_lint(self):
        for checker, name, text in FINDINGS:
            with self.subTest(checker), tempfile.TemporaryDirectory() as base:
                result = self.lint(base, {**CLEAN, name: text})
                self.assertEqual(result.returncode, 1, described(result))
                self.assertIn(f"{checker}: FINDINGS above", result.stdout, described(result))
                for other in CHECKERS:
                    if other != checker:
                        self.assertIn(f"{other}: no findings", result.stdout, described(result))


if __name__ == "__main__":
    unittest.main(verbosity=2)
