from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


class Acc:
    def __init__(self):
        self.n = 0

    def add(self, k):
        self.n += k


def main():
    total = 0
    i = 0
    n = 100000 * SCALE
    while i < n:
        c = Acc()
        c.add(i)
        c.add(1)
        total += c.n
        i += 1
    print(total)


main()
