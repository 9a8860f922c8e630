// Native forms of lib/strings.ORVA's functions (see core/native_library.h).
// Each gives what its body gives: texts are bytes, and a separator or
// pattern is found left to right, a match starting after the last one ends.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/convert.h"
#include "core/native_library.h"

namespace {

// The texts `$str$` gives for the arguments arg0 to arg(N-1) in the body.
template <std::size_t N>
struct Texts {
    std::string_view of[N];
    std::string scratch[N];
    bool read(const View& scope) {
        for (std::size_t i = 0; i < N; ++i)
            if (!native_text_argument(scope, static_cast<int>(i), of[i], scratch[i])) return false;
        return true;
    }
};

// Room for `pieces` texts of `each` bytes and `more` bytes besides, when
// that much could be held at all; else the text grows as it is built, and
// runs out of memory the way the body would.
void reserve_for(std::string& out, std::size_t pieces, std::size_t each, std::size_t more) {
    std::size_t size;
    if (!__builtin_mul_overflow(pieces, each, &size) && !__builtin_add_overflow(size, more, &size) &&
        size <= out.max_size())
        out.reserve(size);
}

// The text of an element that is a text, held in place or not.
std::string_view element_text(const Item& item) {
    return item.is_inline_text() ? item.inline_text() : std::string_view(item.record()->text);
}

ValueRef native_split(const View& scope) {
    Texts<2> args;
    if (!args.read(scope)) return nullptr;
    const std::string_view t = args.of[0], sep = args.of[1];
    Items out;
    if (sep.empty()) {
        // Every byte on its own.
        out.reserve(t.size());
        for (const char& c : t) out.push_back(Item::text(std::string_view(&c, 1)));
    } else if (sep.size() == 1) {
        // One byte: found by memchr alone.
        std::size_t start = 0;
        for (std::size_t at; (at = t.find(sep[0], start)) != std::string_view::npos; start = at + 1)
            out.push_back(Item::text(t.substr(start, at - start)));
        out.push_back(Item::text(t.substr(start)));
    } else {
        std::size_t start = 0;
        for (std::size_t at; (at = t.find(sep, start)) != std::string_view::npos; start = at + sep.size())
            out.push_back(Item::text(t.substr(start, at - start)));
        out.push_back(Item::text(t.substr(start)));
    }
    return make_list(std::move(out));
}

ValueRef native_join(const View& scope) {
    const Value* list = native_argument(scope, 0);
    std::string_view sep;
    std::string scratch;
    if (!list || list->type != Type::List || !native_text_argument(scope, 1, sep, scratch)) return nullptr;
    // The size first, so that the text is built in one block.
    std::size_t size = 0;
    bool texts = true;
    for (const Item& item : list->items) {
        if (item.missing()) return nullptr;
        const Value* v = item.record();
        if (v && !plain_scalar(*v)) return nullptr;
        const bool text = item.is_inline_text() || (v && v->type == Type::String);
        texts = texts && text;
        if (__builtin_add_overflow(size, text ? element_text(item).size() : 20, &size)) size = SIZE_MAX;
    }
    std::string out;
    const std::size_t n = list->items.size();
    // Texts alone, the common case: their size is exact, and each is copied
    // straight into its place.
    if (std::size_t exact; texts && n && !__builtin_mul_overflow(n - 1, sep.size(), &exact) &&
                           !__builtin_add_overflow(exact, size, &exact) && exact <= out.max_size()) {
        out.resize(exact);
        char* at = out.data();
        for (std::size_t i = 0; i < n; ++i) {
            if (i && sep.size() == 1) {
                *at++ = sep[0];
            } else if (i) {
                std::memcpy(at, sep.data(), sep.size());
                at += sep.size();
            }
            const std::string_view piece = element_text(list->items[i]);
            std::memcpy(at, piece.data(), piece.size());
            at += piece.size();
        }
        return make_string(std::move(out));
    }
    reserve_for(out, n, sep.size(), size);
    bool first = true;
    for (const Item& item : list->items) {
        if (!first) out += sep;
        first = false;
        const Value* v = item.record();
        if (item.is_inline_integer())
            out += std::to_string(item.inline_integer());
        else if (item.is_inline_text())
            out += item.inline_text();
        else if (v->type == Type::String)
            out += v->text;
        else
            out += to_text(*v);
    }
    return make_string(std::move(out));
}

ValueRef native_replace(const View& scope) {
    Texts<3> args;
    if (!args.read(scope)) return nullptr;
    const std::string_view t = args.of[0], old = args.of[1], with = args.of[2];
    std::string out;
    if (old.empty()) {
        // The new text before every byte and after the last.
        reserve_for(out, t.size() + 1, with.size(), t.size());
        out += with;
        for (char c : t) {
            out += c;
            out += with;
        }
    } else {
        std::size_t start = 0;
        for (std::size_t at; (at = t.find(old, start)) != std::string_view::npos; start = at + old.size()) {
            out.append(t.substr(start, at - start));
            out += with;
        }
        out.append(t.substr(start));
    }
    return make_string(std::move(out));
}

ValueRef native_find(const View& scope) {
    Texts<2> args;
    if (!args.read(scope)) return nullptr;
    const std::string_view t = args.of[0], part = args.of[1];
    const std::size_t at = t.find(part);
    return make_integer(at == std::string_view::npos ? -1 : static_cast<std::int64_t>(at));
}

// The text with the letters of one case changed into the other; every other
// byte stays.
ValueRef change_case(const View& scope, char from, char to) {
    Texts<1> args;
    if (!args.read(scope)) return nullptr;
    const std::string_view t = args.of[0];
    std::string out(t);
    for (char& c : out)
        if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
    return make_string(std::move(out));
}
ValueRef native_upper(const View& scope) { return change_case(scope, 'a', 'A'); }
ValueRef native_lower(const View& scope) { return change_case(scope, 'A', 'a'); }

ValueRef native_trim(const View& scope) {
    Texts<1> args;
    if (!args.read(scope)) return nullptr;
    const std::string_view t = args.of[0];
    constexpr std::string_view blanks("\t\n\r ", 4);
    const std::size_t first = t.find_first_not_of(blanks);
    if (first == std::string_view::npos) return make_string_of({});
    return make_string_of(t.substr(first, t.find_last_not_of(blanks) - first + 1));
}

ValueRef native_startswith(const View& scope) {
    Texts<2> args;
    if (!args.read(scope)) return nullptr;
    const std::string_view t = args.of[0], part = args.of[1];
    return make_integer(t.substr(0, part.size()) == part);
}

ValueRef native_endswith(const View& scope) {
    Texts<2> args;
    if (!args.read(scope)) return nullptr;
    const std::string_view t = args.of[0], part = args.of[1];
    return make_integer(part.size() <= t.size() && t.substr(t.size() - part.size()) == part);
}

ValueRef native_substr(const View& scope) {
    Texts<1> args;
    const Value* from = native_argument(scope, 1);
    const Value* to = native_argument(scope, 2);
    // Positions that are plain integers; fractions and texts go through
    // the body's conversions.
    auto integer = [](const Value* v) { return v && v->type == Type::Integer && plain_scalar(*v); };
    if (!args.read(scope) || !integer(from) || !integer(to)) return nullptr;
    const std::string_view t = args.of[0];
    const std::int64_t n = static_cast<std::int64_t>(t.size());
    const std::int64_t i = std::clamp<std::int64_t>(from->integer, 0, n);
    const std::int64_t stop = std::clamp<std::int64_t>(to->integer, i, n);
    return make_string_of(t.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(stop - i)));
}

}  // namespace

// Each with the length and fingerprint of the body it was written against.
std::vector<NativeForm> string_forms() {
    return {
        {"strings", "split", 2434, 0xd875bfbecd21108dull, native_split, {"str", "size"}},
        {"strings", "join", 342, 0x9241ad17c36d573bull, native_join, {"typeof", "int", "str"}},
        {"strings", "find", 1749, 0x679a1aedf6a4f72bull, native_find, {"str", "size"}},
        {"strings", "replace", 2373, 0x7af618219b03585full, native_replace, {"str", "size"}},
        {"strings", "substr", 621, 0xbb058ad72cad5ba5ull, native_substr, {"str", "size", "int"}},
        {"strings", "upper", 486, 0x193462397860a177ull, native_upper, {"str"}},
        {"strings", "lower", 486, 0x01aff447bc2b9877ull, native_lower, {"str"}},
        {"strings", "trim", 696, 0x963bf18956450e24ull, native_trim, {"str", "_base64decode"}},
        {"strings", "startswith", 461, 0x2fbafaa835706b37ull, native_startswith, {"str", "size"}},
        {"strings", "endswith", 526, 0xf03aa716ec1d7632ull, native_endswith, {"str", "size"}},
    };
}
