import json
from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def main():
    l = []
    i = 0
    count = 50000 * SCALE
    while i < count:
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
