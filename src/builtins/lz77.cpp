// _lz77compress and _lz77decompress, and the codec behind them.
//
// The compressor finds exactly the token an exhaustive scan of the window
// would: the longest match, the farthest back among equals. Candidates sharing
// the first three bytes sit on a hash chain kept oldest first, so the walk can
// stop at the first match of the greatest possible length (which makes runs
// and periodic text cheap); shorter matches come from exact tables of the
// oldest position of each one- and two-byte prefix.
#include "builtins/lz77.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "builtins/builtin.h"
#include "builtins/registry.h"

namespace {

constexpr std::size_t kSlotMask = kLz77Window - 1;
static_assert((kLz77Window & kSlotMask) == 0, "slots need a power of two");
constexpr int kHashBits = 14;

// A position inside the window is known by its low 12 bits, its slot: the
// window never holds two positions with the same slot. Small slots keep the
// tables in cache.
using Slot = std::uint16_t;
constexpr Slot kEmpty = 0xffff;

Slot slot_of(std::size_t pos) { return static_cast<Slot>(pos & kSlotMask); }
// The position in [p - 4096, p) that has slot `s`.
std::size_t position_of(Slot s, std::size_t p) { return p - 1 - ((p - 1 - s) & kSlotMask); }

// The positions of each key inside the window, oldest first, as lists linked
// through a ring of slots.
struct Chains {
    struct Ends {
        Slot first = kEmpty, last = kEmpty;
    };
    std::vector<Ends> ends;
    std::array<Slot, kLz77Window> next{};

    explicit Chains(std::size_t keys) : ends(keys) {}

    void push(std::uint32_t key, Slot s) {
        Ends& e = ends[key];
        if (e.last == kEmpty)
            e.first = s;
        else
            next[e.last] = s;
        e.last = s;
    }
    // Positions leave in increasing order, so `s` is the oldest of its key.
    void pop(std::uint32_t key, Slot s) {
        Ends& e = ends[key];
        if (e.last == s)
            e = {};
        else
            e.first = next[s];
    }
};

struct Match {
    std::size_t length = 0;
    std::size_t offset = 0;
};

struct Matcher {
    const unsigned char* d;
    std::size_t n;
    Chains by1{256}, by2{65536}, by3{std::size_t{1} << kHashBits};
    std::array<std::uint16_t, kLz77Window> key3_at{};  // by slot, for leaving
    std::size_t indexed = 0;  // positions below this are in the chains

    std::uint32_t key2(std::size_t q) const { return (std::uint32_t{d[q]} << 8) | d[q + 1]; }
    std::uint32_t key3(std::size_t q) const {
        const std::uint32_t v = (std::uint32_t{d[q]} << 16) | (std::uint32_t{d[q + 1]} << 8) | d[q + 2];
        return (v * 0x9E3779B1u) >> (32 - kHashBits);
    }

    // Keeps the window [q - 4096, q) indexed for every q up to `end`.
    void index_upto(std::size_t end) {
        for (; indexed < end; ++indexed) {
            const std::size_t q = indexed;
            const Slot s = slot_of(q);
            if (q >= kLz77Window) {
                const std::size_t e = q - kLz77Window;  // e + 2 < q < n: it is in all three
                by1.pop(d[e], s);
                by2.pop(key2(e), s);
                by3.pop(key3_at[s], s);
            }
            by1.push(d[q], s);
            if (q + 1 < n) by2.push(key2(q), s);
            if (q + 2 < n) {
                const std::uint32_t k = key3(q);
                key3_at[s] = static_cast<std::uint16_t>(k);
                by3.push(k, s);
            }
        }
    }

    std::size_t match_length(std::size_t i, std::size_t p, std::size_t cap) const {
        std::size_t j = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; j + 8 <= cap; j += 8) {
                std::uint64_t a, b;
                std::memcpy(&a, d + i + j, 8);
                std::memcpy(&b, d + p + j, 8);
                if (a != b) return j + static_cast<std::size_t>(std::countr_zero(a ^ b)) / 8;
            }
        }
        while (j < cap && d[i + j] == d[p + j]) ++j;
        return j;
    }

    // False when the candidate at i surely matches no more than `best`
    // bytes: a longer match agrees at byte `best` and the 7 before it.
    bool may_beat(std::size_t i, std::size_t p, std::size_t best) const {
        if (best < 7) return d[i + best] == d[p + best];
        std::uint64_t a, b;
        std::memcpy(&a, d + i + best - 7, 8);
        std::memcpy(&b, d + p + best - 7, 8);
        return a == b;
    }

    // The exhaustive scan's choice at p; the window [p - 4096, p) is indexed.
    Match best_at(std::size_t p) const {
        const std::size_t cap = std::min(kLz77MaxMatch, n - 1 - p);
        if (cap == 0) return {};
        if (cap >= 3) {
            // Every candidate of length 3 or more is on this chain; others on
            // it are hash collisions. Oldest first, so only a strictly longer
            // match replaces the kept one.
            const Chains::Ends& ends = by3.ends[key3(p)];
            Match best;
            for (Slot s = ends.first; s != kEmpty; s = s == ends.last ? kEmpty : by3.next[s]) {
                const std::size_t i = position_of(s, p);
                if (!may_beat(i, p, best.length)) continue;
                const std::size_t len = match_length(i, p, cap);
                if (len > best.length) {
                    best = {len, p - i};
                    if (len == cap) break;
                }
            }
            if (best.length >= 3) return best;
        }
        // No match reaches 3 bytes: the oldest two-byte, else one-byte match.
        if (cap >= 2) {
            if (const Slot s = by2.ends[key2(p)].first; s != kEmpty) return {2, p - position_of(s, p)};
        }
        if (const Slot s = by1.ends[d[p]].first; s != kEmpty) return {1, p - position_of(s, p)};
        return {};
    }
};

// At most one literal-only token per byte value in every 4096 bytes (a byte
// seen in the window always matches); every other token covers two bytes.
std::size_t most_tokens(std::size_t n) { return n / 2 + 128 * (n / kLz77Window + 1) + 1; }

void put_le(unsigned char* out, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out[k] = static_cast<unsigned char>(v >> (8 * k));
}

std::uint64_t get_le(const unsigned char* in, int bytes) {
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= std::uint64_t{in[k]} << (8 * k);
    return v;
}

[[noreturn]] void invalid_stream(std::string detail) { fail("invalid LZ77 data", std::move(detail)); }

ValueRef lz77compress_builtin(VarTable& args) {
    return make_string(write_tokens(lz77_compress(to_text(builtin_arg(args, "arg0", "_lz77compress")))));
}

ValueRef lz77decompress_builtin(VarTable& args) {
    return make_string(expand(read_tokens(to_text(builtin_arg(args, "arg0", "_lz77decompress")))));
}

}  // namespace

std::vector<Lz77Token> lz77_compress(std::string_view data) {
    if (data.size() > kLz77MaxText)
        fail("text too long to compress", "more than " + std::to_string(kLz77MaxText) + " bytes");
    Matcher m{reinterpret_cast<const unsigned char*>(data.data()), data.size()};
    std::vector<Lz77Token> tokens;
    tokens.reserve(std::min(most_tokens(m.n), std::size_t{1} << 24));  // beyond that, grow as needed
    std::size_t p = 0;
    while (p < m.n) {
        m.index_upto(p);
        const Match best = m.best_at(p);
        tokens.push_back({static_cast<std::int32_t>(best.offset), static_cast<std::int32_t>(best.length),
                          m.d[p + best.length]});
        p += best.length + 1;
    }
    return tokens;
}

std::string write_tokens(const std::vector<Lz77Token>& tokens) {
    std::string out(8 + kLz77RecordSize * tokens.size(), '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    put_le(o, tokens.size(), 8);
    o += 8;
    for (const Lz77Token& t : tokens) {
        put_le(o, static_cast<std::uint32_t>(t.offset), 4);
        put_le(o + 4, static_cast<std::uint32_t>(t.length), 4);
        o[8] = t.literal;
        o += kLz77RecordSize;
    }
    return out;
}

std::vector<Lz77Token> read_tokens(std::string_view stream) {
    if (stream.size() < 8)
        invalid_stream("stream of " + std::to_string(stream.size()) + " bytes, shorter than its 8-byte count");
    const auto* in = reinterpret_cast<const unsigned char*>(stream.data());
    const std::uint64_t count = get_le(in, 8);
    const std::size_t body = stream.size() - 8;
    if (body % kLz77RecordSize != 0 || count != body / kLz77RecordSize)
        invalid_stream("count " + std::to_string(count) + " but " + std::to_string(body) +
                       " bytes of 9-byte records follow");
    std::vector<Lz77Token> tokens(body / kLz77RecordSize);
    in += 8;
    for (Lz77Token& t : tokens) {
        t.offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(get_le(in, 4)));
        t.length = static_cast<std::int32_t>(static_cast<std::uint32_t>(get_le(in + 4, 4)));
        t.literal = in[8];
        in += kLz77RecordSize;
    }
    return tokens;
}

std::string expand(const std::vector<Lz77Token>& tokens) {
    // Check every copy against the output length first, so that a bad stream
    // is refused before anything is allocated and the output is sized once.
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Lz77Token& t = tokens[k];
        if (t.length > 0) {
            if (t.offset < 1 || static_cast<std::uint64_t>(t.offset) > total)
                invalid_stream("token " + std::to_string(k) + " copies from offset " + std::to_string(t.offset) +
                               " with " + std::to_string(total) + " bytes written");
            total += static_cast<std::uint64_t>(t.length);
        }
        if (++total > kLz77MaxText)
            invalid_stream("output longer than " + std::to_string(kLz77MaxText) + " bytes");
    }
    std::string out(static_cast<std::size_t>(total), '\0');
    char* o = out.data();
    std::size_t pos = 0;
    for (const Lz77Token& t : tokens) {
        if (t.length > 0) {
            const auto len = static_cast<std::size_t>(t.length);
            const auto off = static_cast<std::size_t>(t.offset);
            if (off >= len) {
                std::memcpy(o + pos, o + pos - off, len);
            } else {
                for (std::size_t k = 0; k < len; ++k) o[pos + k] = o[pos - off + k];  // repeats a pattern
            }
            pos += len;
        }
        o[pos++] = static_cast<char>(t.literal);
    }
    return out;
}

void register_lz77(VarTable& registry) {
    register_builtin(registry, "_lz77compress", lz77compress_builtin);
    register_builtin(registry, "_lz77decompress", lz77decompress_builtin);
}
