// Small shared helpers on text and numbers.
#include "core/helpers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/error.h"

// Repeats text, splits it, and reads numbers from its front; the functions share no state, and an
// oversized repeat or an unreadable number goes to fail.
std::string repeat_text(std::string_view text, std::int64_t n) {
    std::string out;
    if (n <= 0 || text.empty()) return out;
    // Dividing the 2^40-byte cap keeps the check itself from overflowing, as n * size could: a
    // 3-byte text passes up to n = 366503875925.
    if (static_cast<std::uint64_t>(n) > (std::uint64_t(1) << 40) / text.size())
        fail("string too large", "repeat count " + std::to_string(n));
    out.reserve(text.size() * static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) out.append(text);
    return out;
}

std::vector<std::string> split_on(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // "a,,b," gives "a", "", "b": after the last comma start equals the size, so the loop ends
    // without an empty piece.
    while (start < text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::int64_t parse_int(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t digits = i;
    std::int64_t n = 0;
    bool too_big = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (!too_big) {
            n = n * 10 + (text[i] - '0');
            // One past INT_MAX must get through, since a minus sign turns 2147483648 into INT_MIN;
            // beyond that n stops growing, so a long run of digits can't overflow it.
            if (n > std::int64_t(INT_MAX) + 1) too_big = true;
        }
        ++i;
    }
    if (i == digits) fail("stoi", "invalid argument");
    if (negative) n = -n;
    if (too_big || n > INT_MAX || n < INT_MIN) fail("stoi", "out of range");
    return n;
}

long double parse_float(std::string_view text) {
    std::string s(text);  // strtold needs a terminated string
    char* end = nullptr;
    // strtold doesn't reset errno on success, so a stale ERANGE would fail a good number.
    errno = 0;
    long double v = std::strtold(s.c_str(), &end);
    if (end == s.c_str()) fail("stold", "invalid argument");
    if (errno == ERANGE) fail("stold", "out of range");
    return v;
}

namespace {
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of `u` written backwards from `end`, two at a time.
template <class U>
void write_digits_before(char* end, U u) {
    while (u >= 100) {
        const U q = u / 100;
        const std::size_t pair = static_cast<std::size_t>(u - q * 100) * 2;
        u = q;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    }
    if (u >= 10) {
        *--end = kPairs[u * 2 + 1];
        *--end = kPairs[u * 2];
    } else {
        *--end = static_cast<char>('0' + u);
    }
}
}  // namespace

char* write_decimal(char* out, std::int64_t n) {
    std::uint64_t u = static_cast<std::uint64_t>(n);
    if (n < 0) {
        *out++ = '-';
        u = 0 - u;
    }
    if (u <= 0xFFFFFFFFu) {
        // Most numbers fit in 32 bits, whose arithmetic is the cheaper.
        const auto v = static_cast<std::uint32_t>(u);
        const int len = v < 10           ? 1
                        : v < 100        ? 2
                        : v < 1000       ? 3
                        : v < 10000      ? 4
                        : v < 100000     ? 5
                        : v < 1000000    ? 6
                        : v < 10000000   ? 7
                        : v < 100000000  ? 8
                        : v < 1000000000 ? 9
                                         : 10;
        write_digits_before(out + len, v);
        return out + len;
    }
    int len = 10;
    for (std::uint64_t rest = u / 10000000000u; rest; rest /= 10) ++len;
    write_digits_before(out + len, u);
    return out + len;
}
