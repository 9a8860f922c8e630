def main():
    same = 0
    total = 0
    i = 0
    while i < 1000:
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
