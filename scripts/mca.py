#!/usr/bin/env python3
"""What bounds the step kernel's elimination loop on each processor model.

Compiles the AVX2 and AVX-512 kernel files to assembly with the flags of the
build in BUILD_DIR (its compile_commands.json), takes from each the loop of
the step that every lane takes part in (relaxation and elimination, class
table, lines of odd number): the loop over positions that holds the
divisions. It hands that loop to llvm-mca for each processor model and
prints, per kernel and model, the cycles one position takes in llvm-mca's
simulation, its block throughput (the busiest resource's cycles, with no
dependency), and the busiest resources.

llvm-mca knows each model's ports and latencies; what it does not model
(say, a divider occupied for longer than one cycle per instruction) shows
only where its tables say so. The division benchmark of the bench
(divide/sd, divide/pd256, divide/pd512) measures what the processor at hand
does.

Configures the preset "bench" (release flags) and uses llvm-mca of LLVM 19,
the first of Debian's LLVMs that knows Zen 4 and Zen 5 (package llvm-19),
for Sapphire Rapids, Ice Lake and Skylake servers and Zen 3, 4 and 5, or the
models given (llvm-mca-19 -mcpu=help lists them).

Usage: scripts/mca.py [CPU...]
"""
import json
import pathlib
import re
import shlex
import sys
import tempfile

import project

CPUS = ["sapphirerapids", "icelake-server", "skylake-avx512", "znver3", "znver4", "znver5"]
KERNELS = {"avx2": "lane_step_avx2.cpp", "avx512": "lane_step_avx512.cpp"}
# The step of parity 0 on every lane, coefficients from the class table,
# the vectors after the first of one class each, as in the fixed problem:
# StepKernel<Isa, 0, StepVariant{true, true, false, true, 1}>::run.
EVERY_LANE_STEP = "Li0EXtlNS_11StepVariantELb1ELb1ELb0ELb1ELi1EEEE3run"


def assembly(build, source):
    commands = json.loads((build / "compile_commands.json").read_text())
    entry = next(c for c in commands if c["file"].endswith("numerics/" + source))
    args = shlex.split(entry["command"])
    out = args.index("-o")
    with tempfile.TemporaryDirectory() as tmp:
        target = pathlib.Path(tmp) / "kernel.s"
        args[out + 1] = str(target)
        args = [a for a in args if a != "-c"] + ["-S"]
        if project.run_limited(args, cwd=entry["directory"]).returncode != 0:
            raise project.Failure(f"the compiler failed on {source}")
        return target.read_text()


def division_loop(text):
    """The instructions of the loop over positions in the step: of the
    innermost loops, from a label to a jump back to it with no such pair
    inside, the one with the most divisions (every vector's and the tail
    lane's); blocks out of line are left out, the branches to them taken as
    not taken."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines)
                 if line.startswith("_Z") and EVERY_LANE_STEP in line)
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("\t.size"))
    body = lines[start:end]
    labels = {line[:-1]: i for i, line in enumerate(body) if re.match(r"^\.L\w+:$", line)}
    loops = []  # (label line, jump line) of each jump back to a label
    for i, line in enumerate(body):
        jump = re.match(r"^\tj\w+\t(\.L\w+)$", line)
        if jump and labels.get(jump.group(1), i) < i:
            loops.append((labels[jump.group(1)], i))
    best = None
    for start, end in loops:
        if any((s, e) != (start, end) and start <= s and e <= end for s, e in loops):
            continue  # not innermost
        loop = [line.strip() for line in body[start + 1:end + 1]
                if line.startswith("\t") and not line.startswith("\t.")]
        divisions = sum("vdiv" in line for line in loop)
        if divisions > 0 and (best is None or (divisions, -len(loop)) > best[0]):
            best = ((divisions, -len(loop)), loop)
    if best is None:
        sys.exit("no loop with a division in the step")
    return "\n".join(best[1]) + "\n"


def analyse(mca, cpu, loop):
    iterations = 200
    result = project.run_limited(
        [mca, "-mtriple=x86_64-unknown-linux-gnu", "-mcpu=" + cpu, "-iterations=%d" % iterations],
        input=loop, capture_output=True, text=True)
    if result.returncode != 0:
        return None
    out = result.stdout
    cycles = int(re.search(r"Total Cycles:\s+(\d+)", out).group(1)) / iterations
    block = float(re.search(r"Block RThroughput:\s+([\d.]+)", out).group(1))
    # The resource pressure per iteration: names, then their cycles.
    names, values = None, None
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Resource pressure per iteration:"):
            names = re.findall(r"\[([\w.]+)\]", lines[i + 1])
            values = lines[i + 2].split()
            break
    table = {}
    descriptions = re.findall(r"^\[([\w.]+)\]\s+- (\S+)", out, re.M)
    named = dict(descriptions)
    for key, value in zip(names or [], values or []):
        if value != "-":
            table[named.get(key, key)] = float(value)
    busiest = sorted(table.items(), key=lambda kv: -kv[1])[:4]
    return cycles, block, busiest


def main():
    project.answer_help(__doc__)
    if not project.install(["g++", "cmake", "ninja-build", "libbenchmark-dev", "llvm-19"]):
        sys.exit(1)
    project.run_preset("bench", steps=("configure",))
    build = project.BUILD / "bench"
    mca = "llvm-mca-19"
    cpus = sys.argv[1:] or CPUS
    print("%-7s %-15s %12s %12s  %s" % ("kernel", "model", "cycles/pos", "block thr",
                                        "busiest resources (cycles per position)"))
    for kernel, source in KERNELS.items():
        loop = division_loop(assembly(build, source))
        instructions = len(loop.splitlines())
        for cpu in cpus:
            found = analyse(mca, cpu, loop)
            if found is None:
                print("%-7s %-15s %12s %12s  (the model has no %s)"
                      % (kernel, cpu, "-", "-", kernel))
                continue
            cycles, block, busiest = found
            resources = ", ".join("%s %.1f" % kv for kv in busiest)
            print("%-7s %-15s %12.1f %12.1f  %s" % (kernel, cpu, cycles, block, resources))
        print("%-7s %d instructions in the loop of one position" % (kernel, instructions))


if __name__ == "__main__":
    main()
