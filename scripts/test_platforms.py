#!/usr/bin/env python3
"""Every other platform's program and tests, run under its runner.

For each platform of cmake/platforms.txt that has a runner (Windows under
Wine, Linux on other processors under qemu-user), or those named: builds
the preset of its name in build/<platform>, warnings as errors and
linked statically, and runs there, through the runner:
  - its tests, by the preset's test preset (CTest; on Windows also the
    Windows backend's tests and the program's own checks);
  - the program itself in build/<platform>/run, which must exit with status 0
    and leaves its report there as TEST.REZ;
  - the host build's end-to-end test (preset "test") against the emulated
    program: the exact bytes of the report on the console and in TEST.REZ.
A Linux program must be linked statically. Wine gets a private prefix in
build/wineprefix and needs no display.

Skips, with exit status 0, when a cross compiler or a runner cannot be had;
under CI=true that is a failure.

Usage: scripts/test_platforms.py [PLATFORM ...]   (e.g. linux-aarch64)
"""
import os
import shutil
import subprocess
import sys

import project
from project import BUILD, Failure

TAG = "test-platforms"


def chosen_platforms(names):
    """The rows named, or every row with a runner; exits with status 2 on a
    name that is not such a row."""
    if not names:
        return [row for row in project.platforms() if row.runner]
    rows = []
    for name in names:
        try:
            row = project.platform(name)
        except KeyError:
            print(f"{TAG}: no platform {name} in cmake/platforms.txt", file=sys.stderr)
            sys.exit(2)
        if not row.runner:
            print(f"{TAG}: {name} runs natively: its tests are the preset test's",
                  file=sys.stderr)
            sys.exit(2)
        rows.append(row)
    return rows


def missing_runner(rows):
    """Why a runner of ROWS cannot be had, or None when every one is there."""
    for row in rows:
        if row.is_windows:
            if None in project.find_wine():
                return "no Wine loader or server found after installing wine64"
        elif not shutil.which(row.runner[0]):
            return f"no {row.runner[0]} for {row.name}"
    return None


def build_host_end_to_end():
    """The host's end-to-end test (preset "test"), run against each program."""
    project.run_preset("test", steps=("configure",))
    log = BUILD / "test" / "build-end-to-end.log"
    if project.run(project.preset_command("build", "test", "--target", "end_to_end_test"),
                   log) != 0:
        raise Failure(f"the host's end_to_end_test does not build:\n{project.log_tail(log)}")
    return BUILD / "test" / "tests" / "end_to_end_test"


def is_static(program):
    headers = project.run_limited(["readelf", "-l", str(program)], capture_output=True, text=True)
    return headers.returncode == 0 and "INTERP" not in headers.stdout


def run_program(row, program, work):
    """Runs PROGRAM once through the runner in the fresh folder WORK."""
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    with open(work / "console.txt", "wb") as console:
        status = project.run_limited(row.command(program), project.PROGRAM_LIMIT,
                                     f"{program.name}, run {row.how},", cwd=work,
                                     stdout=console).returncode
    if status != 0:
        raise Failure(f"{program.name} exited with status {status} {row.how}")
    lines = (work / "console.txt").read_bytes().count(b"\n")
    print(f"{TAG}: {row.name}: {program.name} exited with status 0 ({lines} console lines)",
          flush=True)


def end_to_end(row, program, host_test, work, shards):
    """The host's end-to-end test against PROGRAM through the runner, in
    SHARDS parts side by side, so that the cores share an emulator's slow
    runs; each part's output follows when all have ended. Each run of the
    program in it has a limit of its own; the parts together have
    project.STEP_LIMIT."""
    env = dict(os.environ, LORTEST_RUNNER=" ".join(row.runner), LORTEST_PROGRAM=str(program))
    parts = []
    for shard in range(shards):
        log = work / f"end-to-end-{shard}.log"
        part_env = dict(env, GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(shard))
        with open(log, "w") as out:
            parts.append((project.start_limited([str(host_test)], env=part_env, stdout=out,
                                                stderr=subprocess.STDOUT), log))
    try:
        statuses = project.wait_limited(
            [process for process, _ in parts], project.STEP_LIMIT,
            lambda shard: f"the end-to-end test of {program.name} {row.how} (part {shard + 1} "
                          f"of {shards}, output in {parts[shard][1]})")
    finally:
        for _, log in parts:
            print(log.read_text(errors="replace"), end="", flush=True)
    if any(status != 0 for status in statuses):
        raise Failure(f"the end-to-end test of {program.name} {row.how}")


def test_platform(row, host_test):
    """Builds and tests one platform; returns the report its program wrote."""
    print(f"{TAG}: {row.name}: build and tests {row.how} (preset {row.preset})", flush=True)
    project.run_preset(row.preset)
    summary = [line for line in (row.build / "test.log").read_text().splitlines()
               if "tests passed" in line]
    print(f"{TAG}: {row.name}: {summary[0] if summary else 'tests passed'}", flush=True)
    program = row.program()
    if not row.is_windows and not is_static(program):
        raise Failure(f"{program} is not linked statically")
    work = row.build / "run"
    run_program(row, program, work)
    print(f"{TAG}: {row.name}: end-to-end test of {program.name} {row.how}", flush=True)
    end_to_end(row, program, host_test, work, 1 if row.is_windows else 2)
    return work / "TEST.REZ"


def test_platforms(rows):
    """Tests ROWS (their packages installed); returns {platform: report}.
    Raises Failure at the first that fails."""
    reports = {}
    host_test = build_host_end_to_end()
    with project.wine_server(any(row.is_windows for row in rows)):
        for row in rows:
            (row.build / "run" / "TEST.REZ").unlink(missing_ok=True)
            reports[row.name] = test_platform(row, host_test)
    return reports


def main():
    parser = project.argument_parser(__doc__)
    parser.add_argument("platforms", nargs="*", metavar="PLATFORM")
    rows = chosen_platforms(parser.parse_args().platforms)
    if not project.install(project.packages_of(rows)):
        project.skip_or_fail(TAG, "the cross compilers or their runners could not be installed")
    missing = missing_runner(rows)
    if missing:
        project.skip_or_fail(TAG, missing)
    try:
        test_platforms(rows)
    except Failure as failure:
        print(f"{TAG}: FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
