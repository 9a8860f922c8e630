from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def main():
    same = 0
    total = 0
    i = 0
    n = 1000 * SCALE
    while i < n:
        p = "f" + str(i) + ".txt"
        body = ("data " + str(i) + "\n") * 20 + "end"
        with open(p, "w") as f:
            f.write(body)
        with open(p) as f:
            back = f.read()
        if back == body:
            same += 1
        total += len(back)
        i += 1
    print(same, total)


main()
