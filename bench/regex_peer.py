"""What a user might write instead: the first offence in the first line
(`line`), the first word (`word`) or every line (`each`) of standard input,
found with one regular expression."""

import re
import sys

# A repeat, a non-K after A, or three non-Ks: the first match ends at the
# first offence.
OFFENCE = re.compile(rb"(.)\1|A[^K]|[^K]{3}", re.DOTALL)


def position(word):
    if len(word) < 2:
        return 1 if word == b"K" else 0
    match = OFFENCE.search(word)
    return match.end() if match else 0


def each_line():
    """One answer a line, as linecheck-each gives them, through one buffered
    stream: a SUB ends the input, CRs are dropped, and the last line that no
    LF ends counts only when something of it is left."""
    write = sys.stdout.buffer.write
    for line in sys.stdin.buffer:
        sub = line.find(b"\x1a")
        if sub >= 0:
            line = line[:sub]
        ended = sub < 0 and line.endswith(b"\n")
        word = line.rstrip(b"\n").replace(b"\r", b"")
        if ended or word:
            write(b"%d\n" % position(word))
        if sub >= 0:
            break


if sys.argv[1] == "each":
    each_line()
    sys.exit(0)
if sys.argv[1] == "line":
    word = sys.stdin.buffer.readline().rstrip(b"\r\n")
else:
    words = sys.stdin.buffer.read().split(maxsplit=1)
    word = words[0].split(b"\0", 1)[0] if words else b""
print(position(word))
