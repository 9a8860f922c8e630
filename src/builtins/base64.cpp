// _base64encode and _base64decode, and the codec behind them.
#include "builtins/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "builtins/builtin.h"
#include "builtins/registry.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters per 12 input bits: halves the lookups of the encoder.
constexpr std::array<char, 2 * 4096> make_pair_table() {
    std::array<char, 2 * 4096> t{};
    for (int i = 0; i < 4096; ++i) {
        t[2 * i] = kAlphabet[i >> 6];
        t[2 * i + 1] = kAlphabet[i & 63];
    }
    return t;
}
constexpr auto kPairs = make_pair_table();

// One table per position in a group, holding the character's bits already
// shifted into place, so a group is four lookups OR-ed together. A character
// outside the alphabet sets bit 31 in every table, so one test per group
// finds it.
constexpr std::uint32_t kBad = 0x80000000u;
using DecodeTable = std::array<std::uint32_t, 256>;
constexpr DecodeTable make_decode_table(int shift) {
    DecodeTable t{};
    for (auto& e : t) e = kBad;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint32_t>(i) << shift;
    return t;
}
constexpr DecodeTable kDec0 = make_decode_table(18);
constexpr DecodeTable kDec1 = make_decode_table(12);
constexpr DecodeTable kDec2 = make_decode_table(6);
constexpr DecodeTable kDec3 = make_decode_table(0);

constexpr std::string_view kPrefix = "Invalid base64 encoded data - ";

[[noreturn]] void invalid(std::string_view why) { fail(std::string(kPrefix) + std::string(why)); }

std::uint32_t group_bits(const unsigned char* in) {
    return kDec0[in[0]] | kDec1[in[1]] | kDec2[in[2]] | kDec3[in[3]];
}

// The argument's text form. A string is read where it is: a copy of a long
// text would cost as much as the coding itself.
template <class Code>
ValueRef code_text_form(VarTable& args, std::string_view builtin, Code code) {
    const Value& arg = builtin_arg(args, "arg0", builtin);
    if (arg.type == Type::String) return make_string(code(arg.text));
    return make_string(code(to_text(arg)));
}

ValueRef base64encode_builtin(VarTable& args) { return code_text_form(args, "_base64encode", base64_encode); }

ValueRef base64decode_builtin(VarTable& args) { return code_text_form(args, "_base64decode", base64_decode); }

}  // namespace

std::string base64_encode(std::string_view data) {
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    std::string out(4 * ((n + 2) / 3), '\0');
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(o, &kPairs[2 * (v >> 12)], 2);
        std::memcpy(o + 2, &kPairs[2 * (v & 0xfff)], 2);
    }
    if (n - i == 1) {
        const std::uint32_t v = in[i];
        o[0] = kAlphabet[v >> 2];
        o[1] = kAlphabet[(v & 3) << 4];
        o[2] = o[3] = '=';
    } else if (n - i == 2) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 8) | in[i + 1];
        o[0] = kAlphabet[v >> 10];
        o[1] = kAlphabet[(v >> 4) & 63];
        o[2] = kAlphabet[(v & 15) << 2];
        o[3] = '=';
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    const std::size_t n = text.size();
    if (n == 0) return {};
    if (n % 4 != 0) invalid("Size not divisible by 4");
    std::size_t pad = 0;
    for (std::size_t k = n - 4; k < n; ++k) pad += text[k] == '=';
    if (pad > 2) invalid("Found more than 2 padding signs");

    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::string out(3 * (n / 4) - pad, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const std::size_t full = pad ? n - 4 : n;
    for (std::size_t i = 0; i < full; i += 4, o += 3) {
        const std::uint32_t v = group_bits(in + i);
        if (v & kBad) invalid("Invalid character");
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
    }
    if (pad) {
        // The last group's padded positions are not examined: read them as 'A'.
        const unsigned char* last = in + full;
        const unsigned char tail[4] = {last[0], last[1], pad == 1 ? last[2] : static_cast<unsigned char>('A'), 'A'};
        const std::uint32_t v = group_bits(tail);
        if (v & kBad) invalid("Invalid character");
        o[0] = static_cast<unsigned char>(v >> 16);
        if (pad == 1) o[1] = static_cast<unsigned char>(v >> 8);
    }
    return out;
}

void register_base64(VarTable& registry) {
    register_builtin(registry, "_base64encode", base64encode_builtin);
    register_builtin(registry, "_base64decode", base64decode_builtin);
}
