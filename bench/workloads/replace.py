def main():
    text = "lorem ipsum dolor sit amet, consectetur adipiscing elit\n" * 18725
    once = text.replace("ipsum", "IPSUM!")
    twice = once.replace("t", "tt")
    print(len(text), len(once), len(twice))


main()
