// Native forms of lib/lists.ORVA's sort and sum (see core/native_library.h).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/native_library.h"

namespace {

// The numbers in ascending order, then the strings in ascending byte order,
// each group stable, as the body's merge and radix sorts leave them.
ValueRef native_sort(const View& scope) {
    const Value* list = native_argument(scope, 0);
    if (!list || list->type != Type::List) return nullptr;
    // The body compares numbers as `<` does, as long doubles, which hold
    // every integer exactly; a NaN orders nothing, so it is left to the body.
    struct Number {
        long double key;
        const Item* item;
    };
    std::vector<Number> numbers;
    std::vector<std::string_view> strings;
    for (const Item& item : list->items) {
        if (item.missing()) return nullptr;
        if (item.is_inline_integer()) {
            numbers.push_back({static_cast<long double>(item.inline_integer()), &item});
            continue;
        }
        if (item.is_inline_text()) {
            strings.push_back(item.inline_text());
            continue;
        }
        const Value& v = *item.record();
        if (!plain_scalar(v)) return nullptr;
        if (v.type == Type::String) {
            strings.push_back(v.text);
        } else if (v.type == Type::Integer) {
            numbers.push_back({static_cast<long double>(v.integer), &item});
        } else {
            if (std::isnan(v.floating())) return nullptr;
            numbers.push_back({v.floating(), &item});
        }
    }
    std::stable_sort(numbers.begin(), numbers.end(), [](const Number& a, const Number& b) { return a.key < b.key; });
    std::stable_sort(strings.begin(), strings.end());
    Items out;
    out.reserve(numbers.size() + strings.size());
    for (const Number& n : numbers) {
        if (n.item->is_inline_integer()) {
            out.push_back(Item::number(n.item->inline_integer()));
            continue;
        }
        const Value& v = *n.item->record();
        out.push_back(v.type == Type::Integer ? Item::number(v.integer) : Item(make_float(v.floating())));
    }
    for (std::string_view s : strings) out.push_back(Item::text(s));
    return make_list(std::move(out));
}

// The body adds with `+=`: integers wrap around in 64 bits, and once a
// float comes in the total is a float.
ValueRef native_sum(const View& scope) {
    const Value* list = native_argument(scope, 0);
    if (!list || list->type != Type::List) return nullptr;
    std::uint64_t total = 0;
    long double floating = 0;
    bool is_float = false;
    for (const Item& item : list->items) {
        if (item.missing()) return nullptr;
        if (item.is_inline_text()) return nullptr;
        const Value* v = item.record();
        if (v && (!plain_scalar(*v) || v->type == Type::String)) return nullptr;
        if (!v || v->type == Type::Integer) {
            const std::int64_t n = v ? v->integer : item.inline_integer();
            if (is_float)
                floating += static_cast<long double>(n);
            else
                total += static_cast<std::uint64_t>(n);
        } else {
            if (!is_float) floating = static_cast<long double>(static_cast<std::int64_t>(total));
            is_float = true;
            floating += v->floating();
        }
    }
    return is_float ? make_float(floating) : make_integer(static_cast<std::int64_t>(total));
}

}  // namespace

// Each with the length and fingerprint of the body it was written against.
std::vector<NativeForm> list_forms() {
    return {
        {"lists", "sort", 6665, 0x9e2cbacfb73940f3ull, native_sort, {"typeof", "int", "size", "_base64decode"}},
        {"lists", "sum", 205, 0xd42354c58428ff9cull, native_sum, {"typeof", "int"}},
    };
}
