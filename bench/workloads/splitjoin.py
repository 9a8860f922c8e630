from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def main():
    text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" * (18725 * SCALE)
    pieces = text.split(" ")
    joined = "_".join(pieces)
    print(len(text), len(pieces), len(joined))


main()
