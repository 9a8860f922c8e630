import json


def main():
    l = []
    i = 0
    while i < 50000:
        l.append(i)
        l.append("w" + str(i + 1))
        i += 2
    for _ in range(4):
        t = json.dumps(l)
        l = json.loads(t)
    n = 0
    chars = 0
    for e in l:
        n += 1
        chars += len(str(e))
    print(n, chars)


main()
