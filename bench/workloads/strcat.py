from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


# The pieces go into a list that is joined once, the form PEP 8 asks for:
# the in-place "s += piece" relies on the allocator growing the string where
# it lies, which on this machine it does not, so each append copied the
# whole string (35 s of CPU for the 10^5 appends of scale 1).
def main():
    pieces = []
    i = 0
    n = 100000 * SCALE
    while i < n:
        pieces.append(str(i))
        i += 1
    s = "".join(pieces)
    print(len(s))


main()
