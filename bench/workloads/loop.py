import os


def scale():
    """The size factor: the number in scale.txt when there is one, else 1."""
    if not os.path.exists("scale.txt"):
        return 1
    with open("scale.txt") as f:
        return int(f.read())


def main():
    s = 0
    i = 0
    n = 1000000 * scale()
    while i < n:
        s += i
        i += 1
    print(s)


main()
