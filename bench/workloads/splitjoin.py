import os


def scale():
    """The size factor: the number in scale.txt when there is one, else 1."""
    if not os.path.exists("scale.txt"):
        return 1
    with open("scale.txt") as f:
        return int(f.read())


def main():
    text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" * (18725 * scale())
    pieces = text.split(" ")
    joined = "_".join(pieces)
    print(len(text), len(pieces), len(joined))


main()
