import os


def scale():
    """The size factor: the number in scale.txt when there is one, else 1."""
    if not os.path.exists("scale.txt"):
        return 1
    with open("scale.txt") as f:
        return int(f.read())


class Acc:
    def __init__(self):
        self.n = 0

    def add(self, k):
        self.n += k


def main():
    total = 0
    i = 0
    n = 100000 * scale()
    while i < n:
        c = Acc()
        c.add(i)
        c.add(1)
        total += c.n
        i += 1
    print(total)


main()
