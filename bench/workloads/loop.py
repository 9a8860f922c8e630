from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def main():
    s = 0
    i = 0
    n = 1000000 * SCALE
    while i < n:
        s += i
        i += 1
    print(s)


main()
