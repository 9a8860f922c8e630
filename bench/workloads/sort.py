import os


def scale():
    """The size factor: the number in scale.txt when there is one, else 1."""
    if not os.path.exists("scale.txt"):
        return 1
    with open("scale.txt") as f:
        return int(f.read())


def main():
    l = []
    x = 12345
    n = 100000 * scale()
    for i in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        l.append(x)
    s = sorted(l)
    t = 0
    for i, v in enumerate(s):
        t = (t + v * (i % 10)) % 1000000007
    print(s[0], s[n - 1], t)


main()
