def main():
    l = []
    x = 12345
    for i in range(100000):
        x = (x * 1103515245 + 12345) % 2147483648
        l.append(x)
    s = sorted(l)
    t = 0
    for i, v in enumerate(s):
        t += v * (i % 10)
    print(s[0], s[99999], t)


main()
