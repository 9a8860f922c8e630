def main():
    l = []
    i = 0
    while i < 200000:
        l.append(i)
        i += 1
    t = 0
    for e in l:
        t += e
    print(len(l), t)


main()
