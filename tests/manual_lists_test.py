#!/usr/bin/env python3
"""The lists of lortest(1) and of README.md are the program's own: the
failure codes of the manual's DIAGNOSTICS and of the README's table are
those of report/failure.cpp, and the manual's ENVIRONMENT and OPTIONS name
the settings and the options that `lortest --help` names, no more and no
fewer.

Usage: manual_lists_test.py --program PATH
"""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def manual_sections(text):
    """The manual's sections by name, their roff unescaped enough to read
    names: \\- as -."""
    sections = {}
    for part in re.split(r"^\.SH ", text, flags=re.MULTILINE)[1:]:
        name, _, body = part.partition("\n")
        sections[name.strip()] = body.replace("\\-", "-")
    return sections


def tagged(body):
    """The words of each .TP item's tag line (.B or .BR)."""
    return {word for tag in re.findall(r"^\.TP\n\.BR? (.*)$", body, re.MULTILINE)
            for word in re.findall(r'[^\s",]+', tag)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        help_text = subprocess.run([str(Path(args.program).resolve()), "--help"], cwd=folder,
                                   capture_output=True, text=True, timeout=60,
                                   stdin=subprocess.DEVNULL).stdout
    # The causes' codes; XX-00 is the text of no cause, which no run gives.
    codes = set(re.findall(r'\{"([A-Z]{2}-\d\d)", "', (ROOT / "report/failure.cpp").read_text()))
    codes.discard("XX-00")
    settings = set(re.findall(r"^  (\S+)=FILE ", help_text, re.MULTILINE))
    options = set(re.findall(r"^  (--[a-z-]+) ", help_text, re.MULTILINE))
    manual = manual_sections((ROOT / "packaging/lortest.1").read_text())
    readme = (ROOT / "README.md").read_text()
    failures_section = readme.split("## Failures and exit status")[1].split("\n## ")[0]
    readme_codes = set(re.findall(r"^\| ([A-Z]{2}-\d\d(?:, [A-Z]{2}-\d\d)*) \|", failures_section,
                                  re.MULTILINE))
    readme_codes = {code for row in readme_codes for code in row.split(", ")}
    checks = [
        ("failure codes of lortest.1", tagged(manual.get("DIAGNOSTICS", "")), codes),
        ("failure codes of README.md", readme_codes, codes),
        ("variables of lortest.1", tagged(manual.get("ENVIRONMENT", "")), settings),
        ("options of lortest.1", tagged(manual.get("OPTIONS", "")), options),
    ]
    failed = False
    for what, found, wanted in checks:
        if not wanted or found != wanted:
            print(f"FAILED: {what}: {sorted(found)}, the program's: {sorted(wanted)}",
                  file=sys.stderr)
            failed = True
        else:
            print(f"{what}: {', '.join(sorted(found))}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
