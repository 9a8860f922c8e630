/*
 * Checks the base64 encoder and decoder against fixed pairs, against a second encoder written
 * here, and against each other in round trips. The bitwise comparison comes before the round trip,
 * so a mistake shared by both directions cannot cancel out. Refused texts go through a helper that
 * turns the thrown error into its message, which is compared whole. The last test reaches the
 * codec through its registered built-ins. Random inputs come from fixed seeds, so a failing length
 * fails again on the next run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "builtins/base64.h"
#include "builtins/builtin.h"
#include "builtins/registry.h"

namespace {

// A bit-at-a-time encoder, independent of the table-driven one.
std::string encode_by_bits(const std::string& data) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : data) {
        // At most 4 bits are still waiting here, so no more than 12 bits matter after the shift.
        // Older bits fall off the top, which is well defined for an unsigned value.
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            // For "a" (01100001) the first six bits are 24, giving "Y"; the bits 01 wait for the
            // step after the loop.
            out += alphabet[(acc >> bits) & 63];
        }
    }
    // Two or four bits can be left over, and zeros fill them up on the right. For "a", 01 becomes
    // 010000, which is 16 or "Q", and two "=" then bring the length to 4.
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    while (out.size() % 4) out += '=';
    return out;
}

// An accepted text yields "no error", so it fails the caller's comparison with a readable value.
// Exceptions of another type pass through and fail the test.
std::string decode_error(const std::string& text) {
    try {
        base64_decode(text);
    } catch (const OrvaError& e) {
        return e.message;
    }
    return "no error";
}

const std::string kSize = "Invalid base64 encoded data - Size not divisible by 4";
const std::string kPadding = "Invalid base64 encoded data - Found more than 2 padding signs";
const std::string kCharacter = "Invalid base64 encoded data - Invalid character";

std::string random_bytes(std::mt19937& rng, std::size_t n) {
    std::string s(n, '\0');
    // The C++ standard fixes the mt19937 sequence, so one seed gives the same bytes on every
    // platform.
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

TEST(Base64, KnownEncodings) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"a", "YQ=="},         {"ab", "YWI="},     {"abc", "YWJj"},
        {"f", "Zg=="},      {"fo", "Zm8="},        {"foo", "Zm9v"},    {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"12", "MTI="}, {std::string(1, '\0'), "AA=="},
        {"\xff\xfe\xfd", "//79"}, {"\xfb\xef\xbe", "++++"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64_encode(plain), encoded) << plain;
        EXPECT_EQ(base64_decode(encoded), plain) << encoded;
    }
}

TEST(Base64, MatchesBitwiseEncoderAndRoundTrips) {
    std::mt19937 rng(7);
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    // The lengths 256, 257 and 258 leave remainders 1, 2 and 0 when divided by 3, so the full byte
    // range is seen with two, one and no padding signs.
    std::vector<std::string> inputs = {every_byte, every_byte + every_byte.substr(0, 1),
                                       every_byte + every_byte.substr(0, 2)};
    for (std::size_t n = 0; n < 100; ++n) inputs.push_back(random_bytes(rng, n));
    inputs.push_back(random_bytes(rng, 100000));
    for (const std::string& in : inputs) {
        const std::string encoded = base64_encode(in);
        ASSERT_EQ(encoded, encode_by_bits(in)) << "length " << in.size();
        ASSERT_EQ(base64_decode(encoded), in) << "length " << in.size();
    }
}

// In "QR==" the two characters are 010000 and 010001. The byte is 01000001, "A", and the last four
// bits are dropped, so "QQ==" and "QT==" give the same. Encoding a decoded text therefore need not
// return the original characters.
TEST(Base64, DecoderIgnoresUnusedLowBits) {
    const std::pair<std::string, std::string> cases[] = {
        {"QR==", "A"}, {"QQ==", "A"}, {"QT==", "A"}, {"YWJ=", "ab"}, {"YWL=", "ab"}, {"AB==", std::string(1, '\0')},
    };
    for (const auto& [encoded, plain] : cases) EXPECT_EQ(base64_decode(encoded), plain) << encoded;
}

// Size is judged first, then the number of "=", then the characters. "!!!" reports its size
// despite the bad characters, "!===" its three signs, and "YQ==YWJj", with only two signs but in
// the middle, a bad character.
TEST(Base64, DecoderErrorsInOrder) {
    const std::pair<std::string, std::string> cases[] = {
        {"YWJ", kSize},        {"Y", kSize},           {"Y==", kSize},          {"=====", kSize},
        {"YWJj\n", kSize},     {"!!!", kSize},         {"Y===", kPadding},      {"====", kPadding},
        {"!===", kPadding},    {"YWJj=A==", kPadding}, {"YWJj==A=", kPadding},  {"YW=j", kCharacter},
        {"Y=Jj", kCharacter},  {"=WJj", kCharacter},   {"YW J", kCharacter},    {"YQ==YWJj", kCharacter},
        {"YWJ\n", kCharacter}, {"YW-_", kCharacter},   {"=YWJ", kCharacter},    {"Y=J=", kCharacter},
        {"=Q==", kPadding},  {"Y!==", kCharacter},   {"YW!=", kCharacter},    {std::string("YW\0j", 4), kCharacter},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(decode_error(text), message) << text;
}

TEST(Base64, EveryNonAlphabetByteIsRejectedInEveryPosition) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(3);
    const std::string valid = base64_encode(random_bytes(rng, 36));  // 48 characters, no padding
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // The 64 alphabet bytes are skipped, which leaves 192 byte values to be refused.
        if (alphabet.find(c) != std::string::npos) continue;
        for (std::size_t at = 0; at < valid.size(); ++at) {
            std::string text = valid;
            text[at] = c;
            // A "=" in the last place is padding, not a character error.
            if (c == '=' && at + 1 == text.size()) continue;
            ASSERT_EQ(decode_error(text), kCharacter) << "byte " << b << " at " << at;
        }
    }
}

constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

TEST(Base64, LargeTextsRoundTripAroundFourMebibytes) {
    std::mt19937 rng(11);
    // The pool must stay at least as long as the largest size below: substr cuts a longer request
    // short without an error, and the test would then check a smaller text than it names.
    const std::string pool = random_bytes(rng, (6 << 20) + 8);
    // Texts of several MiB, with every remainder of 3: encoded lengths just
    // below and at 4 MiB, and decoded lengths one byte short of, exactly or
    // one byte over 4 MiB with their terminating zero.
    const std::size_t sizes[] = {3145723, 3145724, 3145725, 3145726, 3145727, 3145728,
                                 kLargeBlock - 2, kLargeBlock - 1, kLargeBlock, (6 << 20) + 5};
    for (const std::size_t n : sizes) {
        const std::string_view in = std::string_view(pool).substr(0, n);
        const std::string encoded = base64_encode(in);
        // Pieces of a multiple of 3 bytes encode to pieces of the whole text.
        std::string pieces;
        // The step is 196608 bytes, a multiple of 3, so only the final piece can end in "=".
        // Another step could put padding in the middle of the joined text.
        for (std::size_t at = 0; at < n; at += 3 << 16) pieces += base64_encode(in.substr(at, 3 << 16));
        ASSERT_EQ(encoded, pieces) << "length " << n;
        const std::string decoded = base64_decode(encoded);
        ASSERT_EQ(decoded, in) << "length " << n;
    }
}

// Calls a built-in directly, without running a program: its single argument is bound as "arg0",
// the name the function reads it by.
ValueRef call(const VarTable& registry, const std::string& name, ValueRef arg) {
    Value* fn = registry.find(name);
    EXPECT_NE(fn, nullptr) << name;
    EXPECT_EQ(fn->type, Type::Cfunc);
    VarTable args;
    args.bind("arg0", std::move(arg));
    return fn->cfunc()(args);
}

TEST(Base64, BuiltinsWorkOnTheTextForm) {
    VarTable registry;
    register_base64(registry);
    struct Case {
        std::string name;
        ValueRef arg;
        std::string result;
    };
    // An integer is encoded as its digits, so 12 becomes "12" and then "MTI=". A bytes value gives
    // an empty result, whatever it holds.
    const Case cases[] = {
        {"_base64encode", make_integer(12), "MTI="},
        {"_base64encode", make_bytes({1, 2, 3}), ""},
        {"_base64encode", make_string("abc"), "YWJj"},
        {"_base64decode", make_string("AA=="), std::string(1, '\0')},
        {"_base64decode", make_string("YWI="), "ab"},
        {"_base64decode", make_string(""), ""},
    };
    for (const Case& c : cases) {
        ValueRef r = call(registry, c.name, c.arg);
        EXPECT_EQ(r->type, Type::String) << c.name;
        EXPECT_EQ(r->text, c.result) << c.name;
    }
    // The decoder's message must come through the built-in unchanged. Without the ADD_FAILURE, a
    // call that returns normally would pass unnoticed.
    try {
        call(registry, "_base64decode", make_string("Y==="));
        ADD_FAILURE() << "no error";
    } catch (const OrvaError& e) {
        EXPECT_EQ(e.message, kPadding);
    }
}

}  // namespace
