/*
 * Checks an LZ77 compressor against a slow reference search, and its stream format and decoder
 * against hand-written bytes. Text goes through lz77_compress to tokens, through write_tokens to
 * an 8-byte count and 9-byte records, then back through read_tokens and expand. Many tests compare
 * the tokens as well as the round trip, so a search that picks a different match of equal length
 * fails even though its output would still decode. The last test takes the same path through the
 * registered built-ins. Random inputs use fixed seeds.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "builtins/builtin.h"
#include "builtins/lz77.h"
#include "builtins/registry.h"

namespace {

using Tokens = std::vector<Lz77Token>;

// The exhaustive search, written out plainly: every start in the window, in
// increasing order, and only a strictly longer match replaces the kept one.
Tokens exhaustive_compress(const std::string& d) {
    Tokens out;
    const std::size_t n = d.size();
    std::size_t p = 0;
    while (p < n) {
        // The first start a copy may use: for p = 5000 it is 904, exactly 4096 back. Up to p =
        // 4096 the whole text so far is in reach.
        const std::size_t w = p > 4096 ? p - 4096 : 0;
        std::size_t best_len = 0, best_i = 0;
        for (std::size_t i = w; i < p; ++i) {
            // A match stops at 18 bytes, and also before the final byte, which must remain as the
            // token's literal. The source may run past p into the bytes being matched: in "aaaa"
            // at p = 1, start 0 matches 2 bytes and the last 'a' becomes the literal, giving {1,
            // 2, 'a'}.
            std::size_t j = 0;
            while (j < 18 && p + j < n - 1 && d[i + j] == d[p + j]) ++j;
            // Equal lengths keep the earliest start, so the largest offset wins. In "abc" ten
            // times, at p = 22, starts 1, 4, 7 and so on each match 7 bytes; start 1 is kept and
            // the offset is 21, not 3.
            if (j > best_len) best_len = j, best_i = i;
        }
        if (best_len > 0)
            out.push_back({static_cast<std::int32_t>(p - best_i), static_cast<std::int32_t>(best_len),
                           static_cast<std::uint8_t>(d[p + best_len])});
        else
            out.push_back({0, 0, static_cast<std::uint8_t>(d[p])});
        // Steps over the match and its literal. With no match this is still 1, so the loop
        // advances.
        p += best_len + 1;
    }
    return out;
}

std::string repeat(const std::string& s, std::size_t times) {
    std::string out;
    for (std::size_t k = 0; k < times; ++k) out += s;
    return out;
}

std::string random_text(std::mt19937& rng, std::size_t n, unsigned alphabet) {
    std::string s(n, '\0');
    // Up to 26 symbols give the letters from 'a' on. With 200 the sum passes 255 and the cast
    // wraps it, which still leaves 200 distinct bytes.
    for (char& c : s) c = static_cast<char>('a' + rng() % alphabet);
    return s;
}

std::string random_bytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// Takes numbers so that zero bytes, which would end a plain string literal, can be listed like the
// rest.
std::string bytes_of(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Runs both decoding stages in one try, so a case passes whichever stage throws. An error must
// also carry a non-empty detail, and a stream that decodes gives "no error".
std::string error_of(const std::string& stream) {
    try {
        expand(read_tokens(stream));
    } catch (const OrvaError& e) {
        EXPECT_FALSE(e.detail.empty()) << e.message;
        return e.message;
    }
    return "no error";
}

std::string le32(std::int32_t v) {
    std::string s;
    // Converting to unsigned first makes negative values come out as two's complement: -2 becomes
    // fe ff ff ff.
    for (int k = 0; k < 4; ++k) s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff);
    return s;
}

std::string le64(std::uint64_t v) {
    std::string s;
    for (int k = 0; k < 8; ++k) s += static_cast<char>((v >> (8 * k)) & 0xff);
    return s;
}

// The count is separate from the tokens so that a test can write a header that disagrees with the
// records behind it.
std::string stream_of(const Tokens& tokens, std::uint64_t count) {
    std::string s = le64(count);
    for (const Lz77Token& t : tokens) s += le32(t.offset) + le32(t.length) + static_cast<char>(t.literal);
    return s;
}

std::string stream_of(const Tokens& tokens) { return stream_of(tokens, tokens.size()); }

TEST(Lz77, WorkedExamples) {
    struct Case {
        std::string text;
        Tokens tokens;
    };
    // In "ab" four times, the third token starts at 2 and copies from 0. It could match 6 bytes,
    // but the last one is reserved as the literal, hence {2, 5, 'b'}.
    const Case cases[] = {
        {"", {}},
        {"a", {{0, 0, 'a'}}},
        {"aaaa", {{0, 0, 'a'}, {1, 2, 'a'}}},
        {repeat("ab", 4), {{0, 0, 'a'}, {0, 0, 'b'}, {2, 5, 'b'}}},
        {repeat("abc", 10), {{0, 0, 'a'}, {0, 0, 'b'}, {0, 0, 'c'}, {3, 18, 'a'}, {21, 7, 'c'}}},
        {"abcdef", {{0, 0, 'a'}, {0, 0, 'b'}, {0, 0, 'c'}, {0, 0, 'd'}, {0, 0, 'e'}, {0, 0, 'f'}}},
    };
    for (const Case& c : cases) {
        const Tokens got = lz77_compress(c.text);
        EXPECT_EQ(got, c.tokens) << c.text;
        EXPECT_EQ(expand(got), c.text);
    }
}

TEST(Lz77, StreamBytes) {
    // Bytes are spelled out here instead of built with stream_of, which fixes the layout
    // independently of the helpers: count, then offset, length and literal, lowest byte first.
    // Empty text still has its 8-byte count.
    const std::pair<std::string, std::string> cases[] = {
        {"", std::string(8, '\0')},
        {"a", bytes_of({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a'})},
        {repeat("abc", 10), bytes_of({5, 0, 0, 0, 0, 0, 0, 0,                 //
                                     0, 0, 0, 0, 0, 0, 0, 0, 'a',             //
                                     0, 0, 0, 0, 0, 0, 0, 0, 'b',             //
                                     0, 0, 0, 0, 0, 0, 0, 0, 'c',             //
                                     3, 0, 0, 0, 18, 0, 0, 0, 'a',            //
                                     21, 0, 0, 0, 7, 0, 0, 0, 'c'})},
    };
    for (const auto& [text, stream] : cases) {
        EXPECT_EQ(write_tokens(lz77_compress(text)), stream) << text;
        EXPECT_EQ(expand(read_tokens(stream)), text) << text;
    }
    // The four different bytes of the length expose a wrong byte order, and 0x80 and 0xff a
    // sign-extended literal. The negative fields must survive reading unchanged, so judging a copy
    // is left to expand.
    const Tokens wide = {{0, 0, 0xff}, {1, 0x01020304, 0x80}, {-2, -1, 0}};
    EXPECT_EQ(write_tokens(wide), stream_of(wide));
    EXPECT_EQ(read_tokens(stream_of(wide)), wide);
}

TEST(Lz77, WindowIsExactly4096Bytes) {
    std::mt19937 rng(11);
    // Byte 1 at 0 and again at `gap`; the unique byte 2 just before ends a
    // token, so one starts at `gap`: it copies from 4096 back, not from 4097.
    for (std::size_t gap : {4096u, 4097u}) {
        std::string text = "\x01";
        // Twenty symbols stop at 't', so the filler cannot contain byte 1, byte 2 or 'z'. With the
        // first byte it fills gap - 1 positions, putting byte 2 at gap - 1 and the second byte 1
        // at gap.
        text += random_text(rng, gap - 2, 20);
        text += "\x02\x01z";
        const Tokens tokens = lz77_compress(text);
        // Each token covers its length plus one literal; summing these finds the index k of the
        // token that starts at gap.
        std::size_t pos = 0, k = 0;
        while (pos < gap) pos += static_cast<std::size_t>(tokens[k++].length) + 1;
        ASSERT_EQ(pos, gap);
        // At gap 4096 the match is one byte long because 'z' is the last byte and has to be the
        // literal. At 4097 the window begins at 1, so byte 1 is written as a literal.
        const Lz77Token expected = gap == 4096 ? Lz77Token{4096, 1, 'z'} : Lz77Token{0, 0, 1};
        EXPECT_EQ(tokens[k], expected) << gap;
        EXPECT_EQ(tokens, exhaustive_compress(text));
    }
}

TEST(Lz77, MatchesExhaustiveSearch) {
    std::mt19937 rng(2024);
    std::vector<std::pair<std::string, std::string>> inputs;
    auto add = [&](std::string name, std::string text) { inputs.emplace_back(std::move(name), std::move(text)); };

    // Sizes sit around the 18-byte match limit and the 4096-byte window. A run of 20 is one
    // literal plus a full token of 18 + 1 bytes; a run of 21 leaves one more byte, which becomes a
    // literal of its own.
    for (std::size_t n : {2u, 3u, 4u, 5u, 17u, 18u, 19u, 20u, 21u, 4095u, 4096u, 4097u, 4098u, 9000u})
        add("run of " + std::to_string(n), std::string(n, 'x'));
    // Period 4096 repeats exactly at the window's edge and 4097 just beyond it. The two extra
    // repeats ensure that the text is long enough for substr, whose length varies by up to 6 so
    // that different periods end at different points.
    for (std::size_t period : {2u, 3u, 5u, 7u, 17u, 18u, 19u, 36u, 100u, 4095u, 4096u, 4097u}) {
        std::string unit = random_text(rng, period, 26);
        add("period " + std::to_string(period), repeat(unit, 9000 / period + 2).substr(0, 9000 + period % 7));
    }
    for (unsigned alphabet : {1u, 2u, 3u, 4u, 8u, 26u}) {
        for (std::size_t n : {1u, 2u, 3u, 30u, 500u, 6000u, 10000u})
            add("alphabet " + std::to_string(alphabet) + " length " + std::to_string(n), random_text(rng, n, alphabet));
    }
    add("random bytes", random_bytes(rng, 9000));
    add("zeros and ones", random_text(rng, 7000, 2) + std::string(3000, '\0') + random_text(rng, 500, 2));

    // Runs of varying length broken by one other byte: the chains fill with
    // candidates that share a prefix but stop short of the longest match.
    std::string runs;
    while (runs.size() < 9000) runs += std::string(rng() % 40 + 1, 'a') + static_cast<char>('b' + rng() % 3);
    add("broken runs", runs);
    // A common prefix followed by a random byte: long chains, short matches.
    std::string prefixed;
    while (prefixed.size() < 9000) prefixed += "abc" + std::string(1, static_cast<char>(rng() & 0xff));
    add("prefix and random byte", prefixed);
    // Long stretches of such input, where the search changes its strategy
    // for some blocks and then back again.
    std::string long_prefixed;
    while (long_prefixed.size() < 45000) long_prefixed += "abc" + std::string(1, static_cast<char>(rng() & 0xff));
    add("long prefix and random byte", long_prefixed);
    add("long binary", random_text(rng, 45000, 2) + repeat("the quick brown fox ", 500) + random_text(rng, 45000, 2));
    // Fibonacci words: repetitive, but never periodic.
    std::string f0 = "a", f1 = "ab";
    while (f1.size() < 9000) f0 = std::exchange(f1, f1 + f0);
    // Each round appends the previous word to the current one: a, ab, aba, abaab. Lengths follow
    // the Fibonacci numbers, so the loop stops at 10946 bytes.
    add("fibonacci word", f1);
    // Text that changes character past the window: old matches go stale.
    add("two halves", repeat("the quick brown fox ", 300) + random_text(rng, 5000, 5) + repeat("the quick brown fox ", 300));
    std::string near_end = random_text(rng, 5000, 3);
    // Moves the end of the text, and with it the byte reserved as a literal, from length 4990 to
    // 5019. Beyond k = 10 the first substr is capped at 5000 bytes, and only the second keeps
    // growing.
    for (std::size_t k = 0; k < 20; ++k) add("tail " + std::to_string(k), near_end.substr(0, 4990 + k) + near_end.substr(0, k));

    for (const auto& [name, text] : inputs) {
        const Tokens fast = lz77_compress(text);
        // Compared before the round trip, because a wrong but valid choice of match would still
        // expand to the right text.
        ASSERT_EQ(fast, exhaustive_compress(text)) << name;
        ASSERT_EQ(expand(read_tokens(write_tokens(fast))), text) << name;
    }
}

// Short texts get small hash tables, where unlike prefixes share chains
// often: every choice must still be the exhaustive one.
TEST(Lz77, MatchesExhaustiveSearchOnManyShortTexts) {
    std::mt19937 rng(99);
    const unsigned alphabets[] = {2, 3, 4, 8, 16, 64, 200};
    for (int k = 0; k < 2000; ++k) {
        // The + 1 keeps the text non-empty, which the modulo by text.size() and the read of
        // text[0] below depend on.
        std::string text = random_text(rng, rng() % 400 + 1, alphabets[rng() % std::size(alphabets)]);
        // One text in four gets a run of up to 29 copies of its first character at a random place,
        // mixing overlapping matches into otherwise random data.
        if (k % 4 == 0) text.insert(rng() % text.size(), std::string(rng() % 30, text[0]));
        ASSERT_EQ(lz77_compress(text), exhaustive_compress(text)) << text;
    }
}

TEST(Lz77, RoundTripsArbitraryBytes) {
    std::mt19937 rng(5);
    // These check the round trip alone; the reference would try up to 4096 starts for each token
    // of the 200000-byte text.
    const std::string cases[] = {
        std::string(1, '\0'),
        std::string(100, '\0'),
        bytes_of({0, 1, 0, 1, 0, 1, 0, 0, 0}),
        random_bytes(rng, 20000),
        random_text(rng, 200000, 4),
        std::string(100000, '\xff') + random_bytes(rng, 100),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(expand(read_tokens(write_tokens(lz77_compress(text)))), text) << text.size();
    }
}

TEST(Lz77, RejectsMalformedStreams) {
    const std::string bad = "invalid LZ77 data";
    const Lz77Token lit = {0, 0, 'a'};
    struct Case {
        std::string name;
        std::string stream;
        std::string message;
    };
    // Accepted cases mark where the rules end. Output may reach exactly 64 << 20 bytes: one
    // literal, a copy of (64 << 20) - 2 and its literal. A length of zero or less copies nothing,
    // so its offset is not checked. The wrapping count times 9 is 2^64 + 2, so a size computed in
    // 64 bits would equal the stream's real 10 bytes. The two summed lengths give 2147483649
    // bytes, too many for a signed 32-bit total.
    const Case cases[] = {
        {"empty", "", bad},
        {"7 bytes", std::string(7, '\0'), bad},
        {"count without records", le64(1), bad},
        {"record without count", stream_of({lit}, 0), bad},
        {"count too small", stream_of({lit, lit}, 1), bad},
        {"count too large", stream_of({lit}, 2), bad},
        {"truncated record", stream_of({lit, lit}).substr(0, 8 + 9 + 5), bad},
        {"trailing byte", stream_of({lit}) + "x", bad},
        {"huge count", stream_of({lit}, ~std::uint64_t{0}), bad},
        // 8 + 9 * count wraps to 10 in 64 bits.
        {"wrapping count", le64(2049638230412172402u) + "xy", bad},
        {"copy from empty output", stream_of({{1, 1, 'a'}}), bad},
        {"offset zero", stream_of({lit, {0, 1, 'b'}}), bad},
        {"negative offset", stream_of({lit, {-1, 1, 'b'}}), bad},
        {"offset past start", stream_of({lit, lit, {3, 1, 'b'}}), bad},
        {"lowest offset", stream_of({lit, {-2147483647 - 1, 5, 'b'}}), bad},
        {"huge length", stream_of({lit, {1, 2147483647, 'b'}}), bad},
        {"lengths summing too far", stream_of({lit, {1, 1073741823, 'b'}, {1, 1073741823, 'c'}}), bad},
        {"2 GiB from 26 bytes", stream_of({lit, {1, 2147483645, 'b'}}), bad},
        {"one byte past the loose limit", stream_of({lit, {1, 64 << 20, 'b'}}), bad},
        {"up to the loose limit", stream_of({lit, {1, (64 << 20) - 2, 'b'}}), "no error"},
        {"zero length, any offset", stream_of({lit, {99, 0, 'b'}}), "no error"},
        {"negative length, any offset", stream_of({lit, {-7, -2147483647 - 1, 'b'}}), "no error"},
        {"offset reaching the start", stream_of({lit, lit, {2, 3, 'b'}}), "no error"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.stream), c.message) << c.name;
}

TEST(Lz77, ExpandCopiesAsWritten) {
    // Copies longer than their offset must reread bytes they have just written: {2, 6, 'z'} after
    // "xy" repeats the pair three times. In the last case offset 7 counts back over the '!' as
    // well, so the three copied bytes are still 'z'.
    const std::pair<Tokens, std::string> cases[] = {
        {{{0, 0, 'a'}, {99, 0, 'b'}, {-5, -3, 'c'}}, "abc"},
        {{{0, 0, 'x'}, {0, 0, 'y'}, {2, 6, 'z'}}, "xyxyxyxyz"},
        {{{0, 0, 'a'}, {0, 0, 'b'}, {0, 0, 'c'}, {3, 2, 'd'}, {6, 4, 'e'}}, "abcabdabcae"},
        {{{0, 0, '\0'}, {1, 3, '\0'}}, std::string(5, '\0')},
        {{{0, 0, 'a'}, {0, 0, 'b'}, {0, 0, 'c'}, {0, 0, 'd'}, {0, 0, 'e'}, {5, 7, '!'}}, "abcdeabcdeab!"},
        {{{0, 0, 'a'}, {0, 0, 'b'}, {0, 0, 'c'}, {3, 1000, 'x'}}, repeat("abc", 335).substr(0, 1003) + "x"},
        {{{0, 0, 'z'}, {1, 100000, '!'}, {7, 3, '?'}}, std::string(100001, 'z') + "!zzz?"},
    };
    for (const auto& [tokens, text] : cases) EXPECT_EQ(expand(tokens), text);
}

// Calls the registered function directly, without the interpreter, binding the argument as arg0,
// the name of a call's first argument.
ValueRef call(const VarTable& registry, const std::string& name, ValueRef arg) {
    Value* fn = registry.find(name);
    EXPECT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn->type, Type::Cfunc);
    VarTable args;
    args.bind("arg0", std::move(arg));
    return fn->cfunc()(args);
}

TEST(Lz77, BuiltinsWorkOnTheTextForm) {
    VarTable registry;
    register_lz77(registry);
    // A bytes value compresses like empty text: the result is a zero count and no records, not the
    // three bytes packed.
    ValueRef empty = call(registry, "_lz77compress", make_bytes({1, 2, 3}));
    EXPECT_EQ(empty->type, Type::String);
    EXPECT_EQ(empty->text, std::string(8, '\0'));

    // A number is compressed as its decimal digits.
    ValueRef twelve = call(registry, "_lz77compress", make_integer(12));
    EXPECT_EQ(twelve->text, write_tokens(lz77_compress("12")));

    // The explicit length 22 keeps the embedded zero bytes; without it the string would end at the
    // first one, after "zero ".
    const std::string text = std::string("zero \0 bytes \0\0 inside", 22) + repeat("abc", 50);
    ValueRef packed = call(registry, "_lz77compress", make_string(text));
    ValueRef unpacked = call(registry, "_lz77decompress", packed);
    EXPECT_EQ(unpacked->type, Type::String);
    EXPECT_EQ(unpacked->text, text);

    try {
        call(registry, "_lz77decompress", make_string("short"));
        // Reached if the call returns normally, which would otherwise let the test pass. "short"
        // has 5 bytes, fewer than the count needs.
        ADD_FAILURE() << "no error";
    } catch (const OrvaError& e) {
        EXPECT_EQ(e.message, "invalid LZ77 data");
    }
}

}  // namespace
