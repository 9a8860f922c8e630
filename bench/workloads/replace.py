import os


def scale():
    """The size factor: the number in scale.txt when there is one, else 1."""
    if not os.path.exists("scale.txt"):
        return 1
    with open("scale.txt") as f:
        return int(f.read())


def main():
    text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" * (18725 * scale())
    once = text.replace("ipsum", "IPSUM!")
    twice = once.replace("t", "tt")
    print(len(text), len(once), len(twice))


main()
