#!/usr/bin/env python3
"""Times linecheck-each, the filter that answers every line, beside the
floors of the same run, read from a file and through a pipe: `wc -l` on the
same bytes (and `cat FILE | wc -l` through a pipe) on short random lines,
short obeying lines, lines of 100 and of 10,000 characters and one long
line; the regular-expression peer beside each, which also checks every
answer; plain reads of 64 KiB beside the long line; and a shell loop of
wordcheck over the same words. Prints every run's time and the program's
peak resident memory beside a minimal C program's, then the ratios.

    python3 bench/linecheck_each.py [--bin build/bench/bin] [--lines 20000000] [--mib 256]
                                    [--loop-words 1000] [--runs 5]

The lines of 100 are --lines / 8 of them, those of 10,000 --lines / 800.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from end_to_end import measure  # noqa: E402

# linecheck-each's buffers: the block it reads into and the answers it
# holds.
BUFFERS_KIB = 64 + 64


# Each set of lines is drawn from a pool of this many, so that large sets
# are made quickly.
POOL = 100000


def drawn(pool, count, rng):
    return pool if count <= len(pool) else rng.choices(pool, k=count)


def random_words(count, rng):
    """Words of 3 to 16 characters drawn from K, A and B: most break early."""
    pool = [bytes(rng.choice(b"KAB") for _ in range(rng.randint(3, 16)))
            for _ in range(min(count, POOL))]
    return drawn(pool, count, rng)


def next_obeying(p, q, rng):
    """A character that may follow `p` (with `q` before it) in a word that
    obeys the rule: after A only K; after two characters other than K only K."""
    if p == ord("A") or (p != ord("K") and q != ord("K")):
        return ord("K")
    if p == ord("K"):
        return rng.choice(b"AB")
    return rng.choice(b"KA")


def obeying_word(length, rng):
    word = bytearray()
    for i in range(length):
        word.append(next_obeying(word[i - 1] if i > 0 else ord("K"),
                                 word[i - 2] if i > 1 else ord("K"), rng))
    return bytes(word)


def obeying_words(count, rng, shortest=3, longest=16, pool=POOL):
    """Words that obey the rule: each is scanned whole."""
    words = [obeying_word(rng.randint(shortest, longest), rng) for _ in range(min(count, pool))]
    return drawn(words, count, rng)


def peak_kib(helper, argv, input_path, through_pipe):
    """The peak resident memory of one run, told by the static helper that
    starts it, since a child of this script would count the script's."""
    with open(input_path, "rb") as source:
        feeder = None
        stdin = source
        if through_pipe:
            feeder = subprocess.Popen(["cat"], stdin=source, stdout=subprocess.PIPE)
            stdin = feeder.stdout
        run = subprocess.run([helper] + argv, stdin=stdin, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, check=False)
        if feeder is not None:
            feeder.stdout.close()
            feeder.wait()
    told = run.stderr.decode().split()
    if run.returncode != 0 or told[:2] != ["peak", "KiB"]:
        sys.exit(f"{argv} under {helper}: status {run.returncode}, {run.stderr!r}")
    return int(told[2])


def shell_loop_seconds(wordcheck, words_path, runs):
    """The fastest of `runs` runs of a shell loop that starts wordcheck once
    a word, and its output."""
    loop = 'while read -r w; do printf "%s\\n" "$w" | "$1"; done'
    best, output = None, None
    for _ in range(runs):
        with open(words_path, "rb") as source:
            start = time.perf_counter()
            run = subprocess.run(["sh", "-c", loop, "sh", wordcheck], stdin=source,
                                 stdout=subprocess.PIPE, check=True)
            elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        output = run.stdout
    return best, output


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default="build/bench/bin", help="folder of the built programs")
    parser.add_argument("--lines", type=int, default=20000000, help="lines in each set of words")
    parser.add_argument("--mib", type=int, default=256, help="size of the long line in MiB")
    parser.add_argument("--loop-words", type=int, default=1000,
                        help="words for the shell loop of wordcheck")
    parser.add_argument("--runs", type=int, default=5, help="runs of each command; the fastest counts")
    args = parser.parse_args()

    def program(name):
        path = os.path.join(args.bin, name)
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not found: build it with cmake --workflow --preset bench")
        return path

    each, wordcheck = program("linecheck-each"), program("wordcheck")
    floor, minimal, helper = program("read_floor"), program("one_read_one_write"), program("peak_memory")
    peer = [sys.executable, os.path.join(HERE, "regex_peer.py"), "each"]
    rng = random.Random(25)
    t, peak = {}, {}

    def row(name, source, fast, slow, kib=None):
        times = f"{fast:9.4f} {slow:9.4f}" if fast is not None else f"{'-':>9} {'-':>9}"
        memory = f"{kib:9d}" if kib is not None else ""
        print(f"{name:40} {source:6} {times} {memory}")

    with tempfile.TemporaryDirectory() as folder:
        short_sets = [("random K, A, B", random_words(args.lines, rng)),
                      ("obeying", obeying_words(args.lines, rng))]
        sets = short_sets + [
            ("lines of 100", obeying_words(args.lines // 8, rng, 100, 100, 1000)),
            ("lines of 10,000", obeying_words(args.lines // 800, rng, 10000, 10000, 100))]
        print(f"{args.lines} lines of 3 to 16 characters in each short set, {args.lines // 8} of "
              f"100, {args.lines // 800} of 10,000; {args.runs} runs of each\n")
        print(f"{'run':40} {'source':6} {'fastest s':>9} {'slowest s':>9} {'peak KiB':>9}")
        paths = {}
        for name, words in sets:
            path = paths[name] = os.path.join(folder, name.replace(", ", "-").replace(" ", "-"))
            with open(path, "wb") as f:
                f.write(b"\n".join(words) + b"\n")
            fast, slow, _, expected = measure(peer, path, False, 1)
            t["peer", name] = fast
            row(f"regex peer, {name}", "file", fast, slow)
            for source in ("file", "pipe"):
                through_pipe = source == "pipe"
                fast, slow, _, _ = measure(["wc", "-l"], path, through_pipe, args.runs)
                t["wc", name, source] = fast
                row(f"wc -l, {name}", source, fast, slow)
                fast, slow, _, output = measure([each], path, through_pipe, args.runs)
                if output != expected:
                    sys.exit(f"linecheck-each and the peer disagree on the set {name}")
                kib = peak_kib(helper, [each], path, through_pipe)
                t[name, source], peak[name, source] = fast, kib
                row(f"linecheck-each, {name}", source, fast, slow, kib)

        long_path = os.path.join(folder, "long line")
        # In pieces, so that this script stays small.
        with open(long_path, "wb") as f:
            piece = b"KA" * (1 << 19)
            for _ in range((args.mib << 20) // len(piece)):
                f.write(piece)
            f.write(b"\n")
        # Read once so that every run finds the file in the page cache.
        with open(long_path, "rb") as source:
            subprocess.run([floor, "65536", "drop"], stdin=source, stdout=subprocess.DEVNULL,
                           check=True)
        print(f"\none line of {args.mib} MiB of \"KA\" pairs and a line feed")
        for source in ("file", "pipe"):
            through_pipe = source == "pipe"
            for name, argv in (("floor 64 KiB reads, kept", [floor, "65536"]),
                               ("floor 64 KiB reads, dropped", [floor, "65536", "drop"])):
                fast, slow, _, _ = measure(argv, long_path, through_pipe, args.runs)
                t[name, source] = fast
                row(name, source, fast, slow)
            fast, slow, _, _ = measure(["wc", "-l"], long_path, through_pipe, args.runs)
            t["wc", "long", source] = fast
            row("wc -l, long line", source, fast, slow)
            fast, slow, _, output = measure([each], long_path, through_pipe, args.runs)
            if output != b"0\n":
                sys.exit(f"linecheck-each answered {output!r} on the long line, not b'0\\n'")
            kib = peak_kib(helper, [each], long_path, through_pipe)
            t["long", source], peak["long", source] = fast, kib
            row("linecheck-each, long line", source, fast, slow, kib)
            peak["minimal", source] = peak_kib(helper, [minimal], long_path, through_pipe)
            row("one_read_one_write, memory alone", source, None, None, peak["minimal", source])

        loop_path = os.path.join(folder, "loop words")
        with open(loop_path, "wb") as f:
            f.write(b"\n".join(sets[0][1][:args.loop_words]) + b"\n")
        loop, loop_output = shell_loop_seconds(wordcheck, loop_path, min(args.runs, 3))
        fast, slow, _, output = measure([each], loop_path, False, args.runs)
        if output != loop_output:
            sys.exit("linecheck-each and the loop of wordcheck disagree")
        t["loop"], t["loop each"] = loop, fast
        print(f"\n{args.loop_words} words of the random set")
        row("shell loop of wordcheck", "file", loop, loop)
        row("linecheck-each", "file", fast, slow)

    print(f"\n{'ratio':58} {'measured':>9} {'target':>9}")

    def ratio(what, value, target=None, at_most=True):
        if target is None:
            print(f"{what:58} {value:9.3g}")
            return
        ok = value <= target if at_most else value >= target
        bound = ("<= " if at_most else ">= ") + f"{target:.3g}"
        print(f"{what:58} {value:9.3g} {bound:>9}{'' if ok else '  MISSED'}")

    for name in [name for name, _ in sets] + ["long"]:
        what = "long line" if name == "long" else name
        short = name in [short_name for short_name, _ in short_sets]
        ratio(f"{what}, file / wc -l", t[name, "file"] / t["wc", name, "file"], 2.0 if short else 1.5)
        ratio(f"{what}, pipe / cat | wc -l", t[name, "pipe"] / t["wc", name, "pipe"], 1.1)
    for name, _ in short_sets:
        for source in ("file", "pipe"):
            ratio(f"lines a second, {name}, {source}", args.lines / t[name, source], 4e7,
                  at_most=False)
        ratio(f"regex peer / linecheck-each, {name}, file",
              t["peer", name] / t[name, "file"], 50, at_most=False)
    for source in ("file", "pipe"):
        ratio(f"long line, {source} / floor 64 KiB reads, kept",
              t["long", source] / t["floor 64 KiB reads, kept", source], 1.1)
        # Beside a copy that touches no memory of its own, the rule's own
        # speed shows: no target.
        ratio(f"long line, {source} / floor 64 KiB reads, dropped",
              t["long", source] / t["floor 64 KiB reads, dropped", source])
    ratio("shell loop of wordcheck / linecheck-each, same words", t["loop"] / t["loop each"])
    for source in ("file", "pipe"):
        for name in [name for name, _ in sets] + ["long"]:
            what = "long line" if name == "long" else name
            ratio(f"peak memory less {BUFFERS_KIB} KiB / minimal's, {what}, {source}",
                  (peak[name, source] - BUFFERS_KIB) / peak["minimal", source], 1.2)


if __name__ == "__main__":
    main()
