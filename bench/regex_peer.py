"""What a user might write instead: the first offence in the first line
(`line`) or the first word (`word`) of standard input, found with one
regular expression."""

import re
import sys

# A repeat, a non-K after A, or three non-Ks: the first match ends at the
# first offence.
OFFENCE = re.compile(rb"(.)\1|A[^K]|[^K]{3}", re.DOTALL)

if sys.argv[1] == "line":
    word = sys.stdin.buffer.readline().rstrip(b"\r\n")
else:
    words = sys.stdin.buffer.read().split(maxsplit=1)
    word = words[0].split(b"\0", 1)[0] if words else b""
if len(word) < 2:
    position = 1 if word == b"K" else 0
else:
    match = OFFENCE.search(word)
    position = match.end() if match else 0
print(position)
