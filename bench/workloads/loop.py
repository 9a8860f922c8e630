def main():
    s = 0
    i = 0
    while i < 1000000:
        s += i
        i += 1
    print(s)


main()
