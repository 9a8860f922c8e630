"""Makes the benchmark data, runs orva_codecs_bench, zlib level 6 and
coreutils base64 on it, and prints throughputs side by side.

Usage: codecs_compare.py BENCH_BINARY DATA_DIR   (DATA_DIR holds "text")

All rates are MB (10^6 bytes) of original data per second of CPU time
(user + system), best of several runs, so that other load on the machine
does not skew the comparison.
"""
import os
import random
import resource
import subprocess
import sys
import time
import zlib

MIB = 1024 * 1024


def make_data(d):
    rng = random.Random(1)
    files = {
        "run": b"a" * MIB,
        "random": rng.randbytes(MIB),
        # Harder for the match search than the two worst cases: many
        # candidates sharing a prefix, none reaching the longest match.
        "binary": bytes(rng.choice(b"ab") for _ in range(MIB)),
        "prefix": b"".join(b"abc" + bytes([rng.randrange(256)]) for _ in range(MIB // 4)),
        "b64": rng.randbytes(50 * 1000 * 1000),
    }
    for name, content in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(content)
    if os.path.getsize(os.path.join(d, "text")) != MIB:
        sys.exit("could not gather 1 MiB of text")


def ours(binary, d, *args):
    out = subprocess.run([binary, *args], cwd=d, check=True, capture_output=True, text=True).stdout
    rates = {}
    for line in out.splitlines():
        name, step, value = line.split()
        rates[(os.path.basename(name), step)] = float(value)
    return rates


def best_cpu(f, runs=5):
    best = float("inf")
    for _ in range(runs):
        t0 = time.process_time()
        result = f()
        best = min(best, time.process_time() - t0)
    return best, result


def child_cpu(cmd, runs=3):
    best = float("inf")
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        with open(os.devnull, "wb") as sink:
            subprocess.run(cmd, stdout=sink, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        best = min(best, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
    return best


def main():
    binary, d = sys.argv[1], sys.argv[2]
    make_data(d)
    names = ["text", "run", "random", "binary", "prefix"]
    lz = ours(binary, d, "lz77", *names)

    print("LZ77, 1 MiB inputs: MB/s of uncompressed data per CPU second (best of 5)")
    head = f"{'data':8} | {'lz77 comp':>9} {'zlib6':>7} {'ratio':>6} | {'lz77 dec':>9} {'zlib6':>7} {'ratio':>6} | {'size lz77':>9} {'zlib6':>6}"
    print(head)
    print("-" * len(head))
    for name in names:
        data = open(os.path.join(d, name), "rb").read()
        tc, packed = best_cpu(lambda: zlib.compress(data, 6))
        td, back = best_cpu(lambda: zlib.decompress(packed))
        assert back == data
        zc, zd = len(data) / 1e6 / tc, len(data) / 1e6 / td
        c, u = lz[(name, "compress")], lz[(name, "decompress")]
        print(f"{name:8} | {c:9.1f} {zc:7.1f} {c / zc:5.2f}x | {u:9.1f} {zd:7.1f} {u / zd:5.2f}x"
              f" | {lz[(name, 'ratio')]:9.3f} {len(packed) / len(data):6.3f}")
    print("(ratio = lz77 rate / zlib-6 rate; size = output bytes / input bytes)")

    raw = os.path.join(d, "b64")
    encoded = os.path.join(d, "b64.txt")
    with open(encoded, "wb") as f:
        subprocess.run(["base64", "-w0", raw], stdout=f, check=True)
    size = os.path.getsize(raw)
    b64 = ours(binary, d, "base64", "b64")
    cu_enc = size / 1e6 / child_cpu(["base64", "-w0", raw])
    cu_dec = size / 1e6 / child_cpu(["base64", "-d", encoded])

    print()
    print(f"Base64, {size // 1000000} MB of random bytes: MB/s of raw data per CPU second")
    head = (f"{'step':7} | {'script':>8} {'built-in':>9} {'in blocks':>10} {'coreutils':>10}"
            f" | {'script':>8} {'built-in':>9} {'in blocks':>10}")
    print(head)
    print("-" * len(head))
    for step, cu in (("encode", cu_enc), ("decode", cu_dec)):
        line, alone, blocks = b64[("b64", step)], b64[("b64", step + "-builtin")], b64[("b64", step + "-blocks")]
        print(f"{step:7} | {line:8.1f} {alone:9.1f} {blocks:10.1f} {cu:10.1f}"
              f" | {line / cu:7.2f}x {alone / cu:8.2f}x {blocks / cu:9.2f}x")
    print("(script: the call line $_base64encode$(data) on a variable holding all 50 MB, as a")
    print(" script runs it: argument record, fresh memory for the result, dropping the result;")
    print(" built-in: the built-in function alone on the same data; in blocks: the codec,")
    print(" 768 KiB at a time, output buffers reused; coreutils: the tool on the file, output")
    print(" to /dev/null; last columns: in-process rate / coreutils rate)")


if __name__ == "__main__":
    main()
