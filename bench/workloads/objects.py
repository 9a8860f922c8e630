class Acc:
    def __init__(self):
        self.n = 0

    def add(self, k):
        self.n += k


def main():
    total = 0
    i = 0
    while i < 100000:
        c = Acc()
        c.add(i)
        c.add(1)
        total += c.n
        i += 1
    print(total)


main()
