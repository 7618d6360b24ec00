#!/usr/bin/python3
"""Runs commands in turn, run after run, and prints per command the median and
range of wall time, CPU time (user+system of the process and its children,
from wait4) and peak resident memory, and each command's medians over the
first command's (the floor).

    alternate.py RUNS FLOOR-NAME CMD... ; NAME CMD... [; NAME CMD...]

Commands are separated by a lone ";" argument; the first word of each group
is the row's name. Their output is discarded; a command that fails stops the
benchmark, so a broken run never passes for a fast one. The order of the
commands turns round every run, so neither always goes first on a machine
that is busy with other work.
"""
import os
import statistics
import subprocess
import sys
import time


def parse(args):
    rows, group = [], []
    for word in args + [";"]:
        if word == ";":
            if len(group) < 2:
                sys.exit("alternate.py: every row needs a name and a command")
            rows.append((group[0], group[1:]))
            group = []
        else:
            group.append(word)
    return rows


def run_once(cmd):
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"alternate.py: {' '.join(cmd)} ended with {proc.returncode}")
    return wall * 1e3, (usage.ru_utime + usage.ru_stime) * 1e3, usage.ru_maxrss


def span(values, fmt="{:.1f}"):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    rows = parse(sys.argv[2:])
    results = {name: [] for name, _ in rows}
    for i in range(runs):
        order = rows if i % 2 == 0 else list(reversed(rows))
        for name, cmd in order:
            results[name].append(run_once(cmd))
    print(f"{runs} runs each, in turn; median (range)")
    width = max(len(name) for name, _ in rows) + 2
    print(f"{'':{width}}{'wall ms':>24}{'cpu ms':>24}{'peak RSS KiB':>26}")
    for name, _ in rows:
        r = results[name]
        print(f"{name:{width}}{span([x[0] for x in r]):>24}{span([x[1] for x in r]):>24}"
              f"{span([x[2] for x in r], '{:.0f}'):>26}")
    floor_name = rows[0][0]
    floor = results[floor_name]
    for name, _ in rows[1:]:
        r = results[name]
        wall = statistics.median(x[0] for x in r) / statistics.median(x[0] for x in floor)
        cpu = statistics.median(x[1] for x in r) / statistics.median(x[1] for x in floor)
        print(f"{name} / {floor_name}: wall {wall:.2f}x, cpu {cpu:.2f}x")


if __name__ == "__main__":
    main()
