import os


def scale():
    """The size factor: the number in scale.txt when there is one, else 1."""
    if not os.path.exists("scale.txt"):
        return 1
    with open("scale.txt") as f:
        return int(f.read())


def main():
    l = []
    i = 0
    n = 200000 * scale()
    while i < n:
        l.append(i)
        i += 1
    t = 0
    for e in l:
        t += e
    print(len(l), t)


main()
