// _lz77compress and _lz77decompress, and the codec behind them.
//
// The compressor finds exactly the token an exhaustive scan of the window
// would: the longest match, the farthest back among equals. Candidates sit on
// chains, oldest first, of the positions whose first W bytes hash alike (W =
// 2 and 3, and 4 and 8 while walks run long), and on an exact chain per byte
// value. A chain of width W holds every candidate of W bytes or more, so the
// search starts on the widest chain and goes narrower only when nothing there
// reaches W bytes. Walking oldest first lets a walk stop at the first match of
// the greatest possible length, which keeps runs and periodic text cheap.
#include "builtins/lz77.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "builtins/builtin.h"
#include "builtins/registry.h"

namespace {

constexpr std::size_t kSlotMask = kLz77Window - 1;
static_assert((kLz77Window & kSlotMask) == 0, "slots need a power of two");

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

    void reset(std::size_t keys) { ends.assign(keys, Ends{}); }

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

// Chains of the positions whose first W bytes hash alike, and each slot's
// hash for when its position leaves the window. A chain holds every
// candidate that matches W bytes or more, and hash collisions.
template <std::size_t W>
struct PrefixChains {
    Chains chains;
    std::array<std::uint16_t, kLz77Window> key_at{};
};

struct Match {
    std::size_t length = 0;
    std::size_t offset = 0;
};

// The k <= 8 bytes at s as a little-endian number, without reading at or
// past `end`. One wide load where there is room: narrow stores read back
// wide would stall the pipeline.
std::uint64_t bytes_le(const unsigned char* s, std::size_t k, const unsigned char* end) {
    const std::uint64_t mask = k == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * k)) - 1;
    if constexpr (std::endian::native == std::endian::little) {
        if (end - s >= 8) {
            std::uint64_t v;
            std::memcpy(&v, s, 8);
            return v & mask;
        }
    }
    std::uint64_t v = 0;
    for (std::size_t j = 0; j < k; ++j) v |= std::uint64_t{s[j]} << (8 * j);
    return v;
}

// Walks on the 3-byte chains that cost more than this many steps in a block
// of 4096 positions switch the deep chains on for the next kDeepBlocks
// blocks; then one block without them measures again.
constexpr std::size_t kDeepSteps = 4 * kLz77Window;
constexpr int kDeepBlocks = 8;

struct Matcher {
    const unsigned char* d;
    std::size_t n;
    // Hash tables sized to the input, so that short texts set up little.
    std::size_t buckets;
    int hash_shift;
    Chains by1;
    PrefixChains<2> by2;
    PrefixChains<3> by3;
    // Kept only while walks on by3 run long (small alphabets, one short
    // prefix repeated with varying continuations): their chains are shorter.
    PrefixChains<4> by4;
    PrefixChains<8> by8;
    bool deep = false;
    int deep_blocks_left = 0;
    std::size_t block_end = kLz77Window;
    std::size_t steps = 0;    // chain steps walked in this block
    std::size_t indexed = 0;  // positions below this are in the chains

    Matcher(const unsigned char* data, std::size_t size) : d(data), n(size) {
        const int bits = std::clamp(static_cast<int>(std::bit_width(std::min(n, kLz77Window))) + 2, 6, 14);
        buckets = std::size_t{1} << bits;
        hash_shift = 64 - bits;
        by1.reset(256);
        by2.chains.reset(buckets);
        by3.chains.reset(buckets);
    }

    template <std::size_t W>
    std::uint32_t key(std::size_t q) const {
        return static_cast<std::uint32_t>((bytes_le(d + q, W, d + n) * 0x9E3779B97F4A7C15u) >> hash_shift);
    }

    template <std::size_t W>
    void add(PrefixChains<W>& c, std::size_t q, Slot s) {
        if (q + W < n) {
            const std::uint32_t k = key<W>(q);
            c.key_at[s] = static_cast<std::uint16_t>(k);
            c.chains.push(k, s);
        }
    }

    // The position leaving at q is q - 4096 < n - 8: on every chain kept.
    template <std::size_t W>
    void index(PrefixChains<W>& c, std::size_t q, Slot s) {
        if (q >= kLz77Window) c.chains.pop(c.key_at[s], s);
        add(c, q, s);
    }

    // Keeps the window [q - 4096, q) indexed for every q up to `end`.
    void index_upto(std::size_t end) {
        if (deep)
            index_range<true>(indexed, end);
        else
            index_range<false>(indexed, end);
        indexed = std::max(indexed, end);
    }

    template <bool Deep>
    void index_range(std::size_t from, std::size_t end) {
        for (std::size_t q = from; q < end; ++q) {
            const Slot s = slot_of(q);
            if (q >= kLz77Window) by1.pop(d[q - kLz77Window], s);
            by1.push(d[q], s);
            index(by2, q, s);
            index(by3, q, s);
            if constexpr (Deep) {
                index(by4, q, s);
                index(by8, q, s);
            }
        }
    }

    // Called at p once the window before p is indexed: decides per block
    // whether the deep chains are kept, building them for the window anew
    // when they come back.
    void adapt(std::size_t p) {
        if (p < block_end) return;
        if (deep) {
            deep = --deep_blocks_left > 0;
        } else if (steps > kDeepSteps) {
            deep = true;
            deep_blocks_left = kDeepBlocks;
            by4.chains.reset(buckets);
            by8.chains.reset(buckets);
            for (std::size_t q = p > kLz77Window ? p - kLz77Window : 0; q < p; ++q) {
                add(by4, q, slot_of(q));
                add(by8, q, slot_of(q));
            }
        }
        steps = 0;
        block_end = p + kLz77Window;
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

    // The longest match at p among the chain's candidates, capped at `cap`,
    // the oldest among equals: the walk goes oldest first and only a
    // strictly longer match replaces the kept one, so it may stop at the
    // first match of `enough` bytes, when no candidate can be longer.
    template <std::size_t W>
    Match walk(const PrefixChains<W>& c, std::size_t p, std::size_t cap, std::size_t enough) {
        const Chains::Ends& ends = c.chains.ends[key<W>(p)];
        Match best;
        for (Slot s = ends.first; s != kEmpty; s = s == ends.last ? kEmpty : c.chains.next[s]) {
            ++steps;
            const std::size_t i = position_of(s, p);
            if (!may_beat(i, p, best.length)) continue;
            const std::size_t len = match_length(i, p, cap);
            if (len > best.length) {
                best = {len, p - i};
                if (len >= enough) break;
            }
        }
        return best;
    }

    // The exhaustive scan's choice at p; the window [p - 4096, p) is indexed.
    // If the best on the W chain is shorter than W, no match reaches W bytes
    // and the next narrower chain decides.
    Match best_at(std::size_t p) {
        const std::size_t cap = std::min(kLz77MaxMatch, n - 1 - p);
        if (deep && cap >= 8) {
            if (const Match m = walk(by8, p, cap, cap); m.length >= 8) return m;
        }
        if (deep && cap >= 4) {
            if (const Match m = walk(by4, p, cap, cap); m.length >= 4) return m;
        }
        if (cap >= 3) {
            if (const Match m = walk(by3, p, cap, cap); m.length >= 3) return m;
        }
        // Here no match is longer than 2: the oldest of 2 bytes wins.
        if (cap >= 2) {
            if (const Match m = walk(by2, p, 2, 2); m.length == 2) return m;
        }
        if (cap >= 1) {
            if (const Slot s = by1.ends[d[p]].first; s != kEmpty) return {1, p - position_of(s, p)};
        }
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
    // On the heap: its rings take some 70 KB.
    const auto m = std::make_unique<Matcher>(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::vector<Lz77Token> tokens;
    tokens.reserve(std::min(most_tokens(m->n), std::size_t{1} << 24));  // beyond that, grow as needed
    std::size_t p = 0;
    while (p < m->n) {
        m->index_upto(p);
        m->adapt(p);
        const Match best = m->best_at(p);
        tokens.push_back({static_cast<std::int32_t>(best.offset), static_cast<std::int32_t>(best.length),
                          m->d[p + best.length]});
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
    const std::uint64_t limit = std::min<std::uint64_t>(
        std::max<std::uint64_t>((kLz77MaxMatch + 1) * std::uint64_t{tokens.size()}, kLz77LooseOutput), kLz77MaxText);
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Lz77Token& t = tokens[k];
        if (t.length > 0) {
            if (t.offset < 1 || static_cast<std::uint64_t>(t.offset) > total)
                invalid_stream("token " + std::to_string(k) + " copies from offset " + std::to_string(t.offset) +
                               " with " + std::to_string(total) + " bytes written");
            total += static_cast<std::uint64_t>(t.length);
        }
        if (++total > limit)
            invalid_stream(std::to_string(tokens.size()) + " records expanding to more than " +
                           std::to_string(limit) + " bytes");
    }
    std::string out(static_cast<std::size_t>(total), '\0');
    char* o = out.data();
    std::size_t pos = 0;
    for (const Lz77Token& t : tokens) {
        if (t.length > 0) {
            const auto len = static_cast<std::size_t>(t.length);
            const auto off = static_cast<std::size_t>(t.offset);
            // A copy longer than its offset repeats the last `off` bytes.
            // What is written so far repeats with that period from pos - off
            // on, so each step copies all of it in one piece: the pieces
            // double and never overlap their source.
            for (std::size_t done = 0; done < len;) {
                const std::size_t piece = std::min(off + done, len - done);
                std::memcpy(o + pos + done, o + pos - off, piece);
                done += piece;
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
