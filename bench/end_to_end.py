#!/usr/bin/env python3
"""Times wordcheck and linecheck end to end on one long word, read from a
file and through a pipe, beside the floors of the same run: a plain program
doing the same reads into a growing buffer, and a regular-expression peer in
Python. The programs run twice over: with memory as earlier runs left it,
and right after another process has touched and freed 1 GiB. Prints every
run's time and peak resident memory, then the ratios.

    python3 bench/end_to_end.py [--bin build/bench/bin] [--mib 256] [--runs 3] [--settle 3]
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

TOUCH_AND_FREE = """
import mmap
block = mmap.mmap(-1, 1 << 30)
piece = b"\\1" * (1 << 20)
for _ in range(1 << 10):
    block.write(piece)
"""


def free_memory(settle):
    """Has another process touch 1 GiB and free it, then waits `settle`
    seconds: a guest that hands freed memory back to its host (free page
    reporting, about 2 s after the free) has done so by then."""
    subprocess.run([sys.executable, "-c", TOUCH_AND_FREE], check=True)
    time.sleep(settle)


def run_once(argv, input_path, through_pipe):
    """Wall time, peak resident bytes and standard output of one run."""
    with open(input_path, "rb") as source, tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        feeder = None
        if through_pipe:
            feeder = subprocess.Popen(["cat"], stdin=source, stdout=subprocess.PIPE)
            stdin = feeder.stdout
        else:
            stdin = source
        child = subprocess.Popen(argv, stdin=stdin, stdout=out)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if feeder is not None:
            feeder.stdout.close()
            feeder.wait()
        if child.returncode != 0:
            sys.exit(f"{argv} ended with status {child.returncode}")
        out.seek(0)
        return elapsed, usage.ru_maxrss * 1024, out.read()


def measure(argv, input_path, through_pipe, runs, before=None):
    """The fastest and the slowest of `runs` runs, the largest peak memory
    among them and the first run's output; `before` is called right before
    each run."""
    results = []
    for _ in range(runs):
        if before is not None:
            before()
        results.append(run_once(argv, input_path, through_pipe))
    times = [r[0] for r in results]
    return min(times), max(times), max(r[1] for r in results), results[0][2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default="build/bench/bin", help="folder of the built programs")
    parser.add_argument("--mib", type=int, default=256, help="input size in MiB")
    parser.add_argument("--runs", type=int, default=3, help="runs of each command; the fastest counts")
    parser.add_argument("--settle", type=float, default=3,
                        help="seconds between freeing 1 GiB and the run that follows")
    args = parser.parse_args()

    def program(name):
        path = os.path.join(args.bin, name)
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: build it with cmake --workflow --preset bench")
        return path

    wordcheck, linecheck, floor = program("wordcheck"), program("linecheck"), program("read_floor")
    peer = [sys.executable, os.path.join(HERE, "regex_peer.py")]
    size = args.mib << 20

    with tempfile.TemporaryDirectory() as folder:
        input_path = os.path.join(folder, "input")
        # In pieces: a child's peak memory counts the memory of the process
        # it was started from, so this script stays small.
        with open(input_path, "wb") as f:
            piece = b"KA" * (1 << 19)
            for _ in range(size // len(piece)):
                f.write(piece)
        # Read once so that every run finds the file in the page cache.
        with open(input_path, "rb") as source:
            subprocess.run([floor, "65536"], stdin=source, stdout=subprocess.DEVNULL, check=True)

        plan = [
            ("wordcheck", [wordcheck], b"0\n"),
            ("linecheck", [linecheck], b"0\r\n"),
            ("floor 128-byte reads", [floor, "128"], None),
            ("floor 64 KiB reads", [floor, "65536"], None),
            ("floor 64 KiB reads + plain scan", [floor, "65536", "scan"], None),
            ("regex peer, word", peer + ["word"], b"0\n"),
            ("regex peer, line", peer + ["line"], b"0\n"),
        ]
        t = {}
        slowest = {}
        rss = {}
        print(f"input: {args.mib} MiB, one word of \"KA\" pairs; {args.runs} runs of each\n")
        print(f"{'run':36} {'source':6} {'fastest s':>9} {'slowest s':>9} {'peak MiB':>9}")
        for name, argv, expected in plan:
            for source in ("file", "pipe"):
                if name.startswith("regex") and source == "pipe":
                    continue
                fast, slow, peak, output = measure(argv, input_path, source == "pipe", args.runs)
                if expected is not None and output != expected:
                    sys.exit(f"{name} answered {output!r}, not {expected!r}")
                t[name, source], slowest[name, source], rss[name, source] = fast, slow, peak
                print(f"{name:36} {source:6} {fast:9.3f} {slow:9.3f} {peak / 2**20:9.1f}")
        # Memory another process has just freed may have gone back to the
        # host, so that a fresh page costs its first touch there.
        for name, argv, expected in plan[:2]:
            for source in ("file", "pipe"):
                fast, slow, peak, output = measure(argv, input_path, source == "pipe", args.runs,
                                                   lambda: free_memory(args.settle))
                if output != expected:
                    sys.exit(f"{name} answered {output!r}, not {expected!r}")
                slowest[name + ", 1 GiB just freed", source] = slow
                print(f"{name + ', 1 GiB just freed':36} {source:6} {fast:9.3f} {slow:9.3f} "
                      f"{peak / 2**20:9.1f}")
        launcher = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
        print(f"(peak memory includes up to {launcher:.1f} MiB of this script, which starts every run)")

    print(f"\n{'ratio':58} {'measured':>9} {'target':>8}")

    def ratio(what, value, target, at_most=True):
        ok = value <= target if at_most else value >= target
        bound = ("<= " if at_most else ">= ") + f"{target:.3g}"
        print(f"{what:58} {value:9.2f} {bound:>8} {'' if ok else '  MISSED'}")

    ratio("linecheck pipe / 128-byte-read floor (pipe)",
          t["linecheck", "pipe"] / t["floor 128-byte reads", "pipe"], 1.15)
    ratio("linecheck pipe / 64 KiB-read floor (pipe)",
          t["linecheck", "pipe"] / t["floor 64 KiB reads", "pipe"], 1.15)
    ratio("linecheck file / 64 KiB-read floor (file)",
          t["linecheck", "file"] / t["floor 64 KiB reads", "file"], 1.2)
    for source in ("file", "pipe"):
        ratio(f"wordcheck {source} / 64 KiB-read floor + plain scan ({source})",
              t["wordcheck", source] / t["floor 64 KiB reads + plain scan", source], 1.5)
        ratio(f"wordcheck {source} / 64 KiB-read floor alone ({source})",
              t["wordcheck", source] / t["floor 64 KiB reads", source], 1.5)
    for name in ("wordcheck", "linecheck"):
        peer_name = "regex peer, word" if name == "wordcheck" else "regex peer, line"
        ratio(f"{peer_name} file / {name} file",
              t[peer_name, "file"] / t[name, "file"], 20, at_most=False)
    for name in ("wordcheck", "linecheck"):
        for source in ("file", "pipe"):
            ratio(f"{name} {source} slowest, 1 GiB just freed / fastest",
                  slowest[name + ", 1 GiB just freed", source] / t[name, source], 1.5)
    for name in ("wordcheck", "linecheck"):
        for source in ("file", "pipe"):
            ratio(f"{name} {source} peak memory / input (1.1 and 8 MiB)",
                  rss[name, source] / size, 1.1 + (8 << 20) / size)


if __name__ == "__main__":
    main()
