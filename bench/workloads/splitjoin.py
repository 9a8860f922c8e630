def main():
    text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" * 18725
    pieces = text.split(" ")
    joined = "_".join(pieces)
    print(len(text), len(pieces), len(joined))


main()
