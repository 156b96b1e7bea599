#!/usr/bin/env python3
"""Every command the documents show, run as shown: finds the marked
commands of README.md, docs/*.md, the manual pages and packaging/RUNNING.txt
(docs/commands.md describes the marks) and runs each that can run here, in
a fresh folder, under bash and dash, against the build's programs, checking
its exit status and the files it leaves. Lists those marked to need a build,
the test command or another machine, which it does not run. Fails when a
marked command fails or runs past its time, and when a document shows a
command outside a marked block.

The README of a release (README.md without its parts for the source tree,
cmake/MakeReadme.cmake) must name nothing that a release lacks: no
scripts/, no docs/, no preset.

Usage: docs_commands_test.py --program PATH --time-program PATH
                             --reference PATH --release-readme PATH
"""
import argparse
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHELLS = ["bash", "dash"]
NOT_RUN = {"builds", "test-command", "elsewhere"}
TIMEOUT = 120
# How a command starts, to find one shown outside a marked block.
COMMAND_START = re.compile(r"^\s*(\$ |\./scripts/|(\./)?lortest(-time)?(\.exe)?( |$)|env |"
                           r"cmake |ctest |sudo |apt |apt-get |tar |diff |sha256sum |head |set |"
                           r"C:\\> |PS> )")


@dataclass
class Command:
    where: str     # FILE:LINE
    text: str      # the commands, one a line
    words: list    # the marks (writes=..., builds, ...)
    archive: bool = False  # run among the archive's files (RUNNING.txt)
    windows: bool = False
    options: dict = field(default_factory=dict)


def marks(words):
    options = {}
    for word in words:
        key, sep, value = word.partition("=")
        options[key] = value if sep else True
    return options


def markdown_commands(path, problems):
    found = []
    lines = path.read_text().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^(\s*)```(.*)$", line)
        if not fence:
            if re.match(r"^ {4,}\S", line) and COMMAND_START.match(line) and \
                    (i == 0 or not lines[i - 1].strip() or re.match(r"^ {4,}", lines[i - 1])):
                problems.append(f"{path.name}:{i + 1}: a command in an indented block: "
                                f"{line.strip()}")
            i += 1
            continue
        info = fence.group(2).split()
        start = i + 1
        i += 1
        body = []
        while i < len(lines) and not re.match(r"^\s*```\s*$", lines[i]):
            body.append(lines[i])
            i += 1
        i += 1
        where = f"{path.relative_to(ROOT)}:{start}"
        kind = info[0] if info else ""
        if kind == "sh":
            found.append(Command(where, "\n".join(body), info[1:], options=marks(info[1:])))
        elif kind in ("cmd", "powershell"):
            found.append(Command(where, "\n".join(body), [kind], windows=True))
        elif kind == "text" or kind == "json":
            for k, text in enumerate(body):
                if COMMAND_START.match(text) and not text.startswith(" TEST BEGIN"):
                    problems.append(f"{where}+{k}: a command in a {kind} block: {text.strip()}")
        else:
            problems.append(f"{where}: a fenced block with no mark ({kind or 'none'}): "
                            f"{body[0] if body else ''}")
    return found


def manual_commands(path, problems):
    found = []
    lines = path.read_text().split("\n")
    for i, line in enumerate(lines):
        if line.strip() != ".EX":
            continue
        k = i - 1
        while k >= 0 and lines[k].startswith(".RS"):
            k -= 1
        mark = re.match(r'^\.\\" (sh|text)\b(.*)$', lines[k]) if k >= 0 else None
        end = lines.index(".EE", i)
        body = [re.sub(r"\\(.)", lambda m: {"-": "-", "(aq": "'"}.get(m.group(1), m.group(1)),
                       text.replace("\\(aq", "'").replace("\\(rs", "\\\\"))
                for text in lines[i + 1:end]]
        where = f"{path.relative_to(ROOT)}:{i + 1}"
        if not mark:
            problems.append(f"{where}: an .EX block without a .\\\" sh or .\\\" text mark")
        elif mark.group(1) == "sh":
            words = mark.group(2).split()
            found.append(Command(where, "\n".join(body), words, options=marks(words)))
    return found


def running_commands(path, problems):
    found = []
    for i, line in enumerate(path.read_text().split("\n")):
        where = f"{path.relative_to(ROOT)}:{i + 1}"
        shell = re.match(r"^  \$ (.*?)(?:\s+# (.*))?$", line)
        if shell:
            words = (shell.group(2) or "").split()
            found.append(Command(where, shell.group(1), words, archive=True, options=marks(words)))
        elif re.match(r"^  (C:\\> |PS> )", line):
            found.append(Command(where, line.strip(), ["windows"], windows=True))
        elif re.match(r"^\s+", line) and COMMAND_START.match(line):
            problems.append(f"{where}: a command without a prompt: {line.strip()}")
    return found


def archive_folder(temp, programs):
    """A folder that holds what a release archive holds; the names put."""
    for name, source in [("lortest", programs["lortest"]),
                         ("lortest-time", programs["lortest-time"]),
                         ("REFERENCE.REZ", programs["reference"]),
                         ("RUNNING.txt", ROOT / "packaging" / "RUNNING.txt")]:
        shutil.copy2(source, temp / name)
    return sorted(p.name for p in temp.iterdir())


def run(command, shell, programs, problems, work=None):
    """Runs command under shell: in work, which earlier commands of the same
    document used (RUNNING.txt's, in order), or in a fresh folder; a problem
    when it fails or leaves other files than it says it writes."""
    options = command.options
    with tempfile.TemporaryDirectory(prefix="lortest-docs-") as temp:
        temp = Path(temp)
        bin_dir = temp / "bin"
        bin_dir.mkdir()
        if work is None:
            work = temp / "work"
            work.mkdir()
        for name in filter(None, str(options.get("with", "")).split(",")):
            shutil.copy2(programs["reference"] if name == "REFERENCE.REZ" else ROOT / name,
                         work / name)
        before = {p.name for p in work.iterdir()}
        for name in ("lortest", "lortest-time"):
            (bin_dir / name).symlink_to(programs[name])
        cwd = ROOT if options.get("from") == "tree" else work
        env = dict(os.environ, PATH=f"{bin_dir}{os.pathsep}{os.environ['PATH']}")
        env.pop("TEST.REZ", None)
        env.pop("6", None)
        try:
            result = subprocess.run([shell, "-e", "-c", command.text], cwd=cwd, env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    errors="replace", timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            problems.append(f"{command.where} [{shell}]: still running after {TIMEOUT} s, "
                            f"killed: {command.text}")
            return
        status = int(options.get("status", 0))
        if result.returncode != status:
            problems.append(f"{command.where} [{shell}]: exit status {result.returncode}, not "
                            f"{status}: {command.text}\n{result.stdout}{result.stderr}")
            return
        if cwd == work:
            left = sorted(p.name for p in work.iterdir() if p.name not in before)
            wanted = sorted(set(filter(None, str(options.get("writes", "")).split(",")))
                            - before)
            if left != wanted:
                problems.append(f"{command.where} [{shell}]: leaves {left}, not {wanted}: "
                                f"{command.text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--time-program", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--release-readme", required=True)
    args = parser.parse_args()
    programs = {"lortest": Path(args.program).resolve(),
                "lortest-time": Path(args.time_program).resolve(),
                "reference": Path(args.reference).resolve()}
    problems = []
    for number, line in enumerate(Path(args.release_readme).read_text().split("\n"), 1):
        lacking = re.search(r"scripts/|docs/|--preset|source only", line)
        if lacking:
            problems.append(f"the release's README.md:{number} names {lacking.group(0)!r}, "
                            f"which a release lacks: {line}")
    commands = []
    for path in [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]:
        commands += markdown_commands(path, problems)
    for path in sorted((ROOT / "packaging").glob("*.1")):
        commands += manual_commands(path, problems)
    commands += running_commands(ROOT / "packaging" / "RUNNING.txt", problems)
    shells = [shell for shell in SHELLS if shutil.which(shell)]
    ran = 0
    sessions = {}  # per shell, the archive's folder that RUNNING.txt's commands share
    stack = contextlib.ExitStack()
    for shell in shells:
        folder = Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="lortest-archive-")))
        archive_folder(folder, programs)
        sessions[shell] = folder
    for command in commands:
        unknown = set(command.options) - NOT_RUN - {"writes", "with", "status", "from"}
        if unknown:
            problems.append(f"{command.where}: unknown marks {sorted(unknown)}")
            continue
        reason = sorted(NOT_RUN & set(command.options)) or (["windows"] if command.windows else [])
        if reason:
            print(f"not run ({reason[0]}): {command.where}: {command.text}")
            continue
        for shell in shells:
            run(command, shell, programs, problems,
                sessions[shell] if command.archive else None)
        ran += 1
        print(f"ran under {' and '.join(shells)}: {command.where}: {command.text}")
    stack.close()
    print(f"{ran} commands run, {len(commands) - ran} listed")
    for problem in problems:
        print(f"FAILED: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
