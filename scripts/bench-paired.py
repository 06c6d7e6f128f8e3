#!/usr/bin/env python3
"""Paired timing of commands: runs them in rounds, each round every command
once in a fresh random order, so a load change on a shared machine hits all of
them alike. Prints per command the median wall time and CPU time (user +
system, from wait4), and per command after the first the median of its
per-round ratio to the first command.

    bench-paired.py ROUNDS 'cmd1 args' 'cmd2 args' ...

Commands are split at spaces and run directly (no shell), output discarded.
"""
import os
import random
import statistics
import sys
import time


def run(argv):
    devnull = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter_ns()
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
    _, status, usage = os.wait4(pid, 0)
    wall = (time.perf_counter_ns() - start) / 1e6
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench-paired: {' '.join(argv)} failed")
    return wall, (usage.ru_utime + usage.ru_stime) * 1e3


def main():
    rounds = int(sys.argv[1])
    commands = [c.split(" ") for c in sys.argv[2:]]
    for c in commands:  # warm-up
        for _ in range(10):
            run(c)
    wall = [[] for _ in commands]
    cpu = [[] for _ in commands]
    for _ in range(rounds):
        order = list(range(len(commands)))
        random.shuffle(order)
        for i in order:
            w, c = run(commands[i])
            wall[i].append(w)
            cpu[i].append(c)
    print(f"| Command ({rounds} paired rounds) | Median wall | Median CPU | Wall ratio to the first (median of rounds) |")
    print("|:---|---:|---:|---:|")
    for i, c in enumerate(commands):
        ratio = "1.00" if i == 0 else "%.2f" % statistics.median(
            w / w0 for w, w0 in zip(wall[i], wall[0]))
        print(f"| `{' '.join(c)}` | {statistics.median(wall[i]):.1f} ms "
              f"| {statistics.median(cpu[i]):.1f} ms | {ratio} |")


main()
