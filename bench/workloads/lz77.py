import zlib
from pathlib import Path

WORDS = (
    "the of and to in is was that for on with as by at from his which an be this are were had"
    " have not but they one it or their been has its more who would when there also other into"
    " after two first time new some these than only over years most many such during made"
    " through where before while about between"
).split()

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def make_text(k):
    """1000 lines of 12 words drawn by the linear congruential sequence, repeated."""
    x = 12345
    lines = []
    for _ in range(1000):
        line = []
        for _ in range(12):
            x = (x * 1103515245 + 12345) % 2147483648
            line.append(WORDS[(x >> 16) % 64])
        lines.append(" ".join(line) + "\n")
    return "".join(lines) * (64 * k)


def main():
    text = make_text(SCALE).encode()
    back = zlib.decompress(zlib.compress(text))
    print(len(back), int(back == text))


main()
