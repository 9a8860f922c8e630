import os


def scale():
    """The size factor: the number in scale.txt when there is one, else 1."""
    if not os.path.exists("scale.txt"):
        return 1
    with open("scale.txt") as f:
        return int(f.read())


def main():
    same = 0
    total = 0
    i = 0
    n = 1000 * scale()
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
