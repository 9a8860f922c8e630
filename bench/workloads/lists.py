from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def main():
    l = []
    i = 0
    n = 200000 * SCALE
    while i < n:
        l.append(i)
        i += 1
    t = 0
    for e in l:
        t += e
    print(len(l), t)


main()
