#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ from the test sources.

Program texts, list texts, byte texts and base64 texts are the string
literals of the tests; LZ77 streams are made here from a few texts (a greedy
compressor is enough: every stream it writes is a valid one). Each seed is
stored under the SHA-1 of its content, as libFuzzer names corpus files, so
running this again adds nothing twice.

    fuzz/seeds.py            # from the repository root or anywhere
"""
import base64
import hashlib
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "tests")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")

MAX_PROGRAM = 8192
MAX_EXPRESSION = 4096

_SIMPLE = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "e": 27,
           "\\": 92, '"': 34, "'": 39, "?": 63}


def unescape(body):
    """The bytes of a C++ string literal's inside."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        n = body[i + 1]
        if n in _SIMPLE:
            out.append(_SIMPLE[n])
            i += 2
        elif n == "x":
            j = i + 2
            while j < len(body) and body[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(body[i + 2:j], 16) & 0xFF)
            i = j
        elif n in "01234567":
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            out.append(int(body[i + 1:j], 8) & 0xFF)
            i = j
        else:
            out += n.encode("utf-8")
            i += 2
    return bytes(out)


_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
_GAP = re.compile(r'(?:\s|//[^\n]*\n)*')


def literals(path):
    """Every string literal of a source file, adjacent pieces joined."""
    text = open(path, encoding="utf-8").read()
    found = []
    pos = 0
    while True:
        m = _LITERAL.search(text, pos)
        if not m:
            break
        # Skip character literals such as '"'.
        if m.start() > 0 and text[m.start() - 1] == "'":
            pos = m.end()
            continue
        value = unescape(m.group(1))
        end = m.end()
        while True:
            gap = _GAP.match(text, end)
            nxt = _LITERAL.match(text, gap.end())
            if not nxt:
                break
            value += unescape(nxt.group(1))
            end = nxt.end()
        found.append(value)
        pos = end
    return found


KEYWORDS = (b"list ", b"add ", b"index ", b"where ", b"remove ", b"delete ", b"exec ", b"also ",
            b"class ", b"compare ", b"each ", b"until ", b"end")


def looks_like_program(s):
    return b"$" in s or b" = " in s or any(k in s for k in KEYWORDS)


def groups(text):
    """Every balanced parenthesised piece of a program text."""
    out = []
    for start, c in enumerate(text):
        if c != ord("("):
            continue
        depth = 0
        for end in range(start, len(text)):
            if text[end] == ord("("):
                depth += 1
            elif text[end] == ord(")"):
                depth -= 1
                if depth == 0:
                    out.append(text[start:end + 1])
                    break
    return out


def lz77_stream(data):
    """A greedy LZ77 token stream (window 4096, matches of up to 18 bytes)."""
    tokens = []
    p = 0
    while p < len(data):
        best_len, best_off = 0, 0
        for q in range(max(0, p - 4096), p):
            n = 0
            while n < 18 and p + n < len(data) - 1 and data[q + n] == data[p + n]:
                n += 1
            if n > best_len:
                best_len, best_off = n, p - q
        tokens.append((best_off, best_len, data[p + best_len]))
        p += best_len + 1
    out = struct.pack("<Q", len(tokens))
    for off, length, lit in tokens:
        out += struct.pack("<iiB", off, length, lit)
    return out


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    added = 0
    for s in seeds:
        path = os.path.join(folder, hashlib.sha1(s).hexdigest())
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(s)
            added += 1
    print(f"{target}: {len(seeds)} seeds, {added} new", file=sys.stderr)


def main():
    program_files = ["language_test.cpp", "statements_test.cpp", "builtins_test.cpp",
                     "filesystem_test.cpp", "values_test.cpp"]
    programs = set()
    for name in program_files:
        for lit in literals(os.path.join(TESTS, name)):
            if looks_like_program(lit) and len(lit) <= MAX_PROGRAM:
                programs.add(lit)
    shell = open(os.path.join(ROOT, "scripts", "main.ORVA"), "rb").read()
    if len(shell) <= MAX_PROGRAM:
        programs.add(shell)
    write("program", sorted(programs))

    tokenizer = set(programs)
    tokenizer.update(literals(os.path.join(TESTS, "tokenizer_test.cpp")))
    write("tokenizer", sorted(tokenizer))

    expressions = set()
    for p in programs:
        for g in groups(p):
            if len(g) < MAX_EXPRESSION:
                expressions.add(b"\x00" + g)
                expressions.add(b"\x01" + g)
    for e in (b"i", b"(i + n)", b"(s * 3)", b"(l -> 0)", b"$f$(i)", b"{ end (i + 1) }", b"(not u)",
              b"$str$(b)", b"(x / 0)"):
        expressions.add(b"\x00" + e)
        expressions.add(b"\x01" + e)
    write("expression", sorted(expressions))

    serialize = literals(os.path.join(TESTS, "serialize_test.cpp"))
    lists = {s for s in serialize if s[:1] in (b"(", b"[") or s == b""}
    write("decodelist", sorted(lists))

    digit_texts = {s for s in serialize if re.fullmatch(rb"[0-9 x+\-a-z]*", s) and len(s) < 64}
    digit_texts.add(b"".join(b"%03d" % b for b in range(256)))
    write("decodebytes", sorted(digit_texts))

    b64 = {s for s in literals(os.path.join(TESTS, "base64_test.cpp"))
           if re.fullmatch(rb"[A-Za-z0-9+/=]*", s)}
    for plain in (b"", b"f", b"fo", b"foo", b"\x00\xff", bytes(range(256))):
        b64.add(base64.b64encode(plain))
    b64.update({b"YQ", b"Y===", b"YQ=a", b"Y Q=", b"====", b"YW\nJj"})
    write("base64decode", sorted(b64))

    texts = [b"", b"a", b"aaaa", b"abababab", b"abc" * 10, b"abcdef", b"zero \x00 bytes \x00\x00 inside",
             bytes(range(256)) * 2, b"x" * 300]
    streams = {lz77_stream(t) for t in texts}
    streams.add(struct.pack("<Q", 1) + struct.pack("<iiB", 1, 1, 97))  # copy from empty output
    streams.add(struct.pack("<Q", 2) + struct.pack("<iiB", 0, 0, 97) + struct.pack("<iiB", -5, -3, 98))
    write("lz77decompress", sorted(streams))


if __name__ == "__main__":
    main()
