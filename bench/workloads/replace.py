from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1


def main():
    text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" * (18725 * SCALE)
    once = text.replace("ipsum", "IPSUM!")
    twice = once.replace("t", "tt")
    print(len(text), len(once), len(twice))


main()
