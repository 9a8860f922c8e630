from pathlib import Path

# The size factor: the number in scale.txt when there is one, else 1.
SCALE = int(Path("scale.txt").read_text()) if Path("scale.txt").exists() else 1

# 200 more names at the top level, as in the ORVA program.
for _i in range(200):
    globals()[f"g{_i}"] = _i


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


def main():
    print(sum(fib(24) for _ in range(SCALE)))


main()
