from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def main():
    l = []
    x = 12345
    n = 100000 * SCALE
    for i in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        l.append(x)
    s = sorted(l)
    t = 0
    for i, v in enumerate(s):
        t = (t + v * (i % 10)) % 1000000007
    print(s[0], s[n - 1], t)


main()
