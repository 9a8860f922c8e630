// encodelist, decodelist, encodebytes, decodebytes.
#include "builtins/serialize.h"

#include <cstdio>

#include "builtins/builtin.h"
#include "builtins/registry.h"
#include "core/helpers.h"
#include "core/limits.h"
#include "core/tokenizer.h"

namespace {

// Marks a list while its items are being written: meeting a marked list
// again means it holds itself, which would otherwise recurse for ever.
// Shares the flag with text-form rendering, which never runs inside this.
struct EncodeGuard {
    Value& v;
    explicit EncodeGuard(Value& val) : v(val) { v.rendering = true; }
    ~EncodeGuard() { v.rendering = false; }
};

void append_list_text(std::string& out, const Items& items);

void append_element_text(std::string& out, Value& item) {
    switch (item.type) {
        case Type::List: {
            if (item.rendering) fail("list contains itself", "encodelist cannot write a cyclic list");
            check_stack();  // lists nested a million deep end with an error, not a crash
            EncodeGuard guard(item);
            append_list_text(out, item.items);
            break;
        }
        case Type::String:
            out += '"';
            out += item.text;
            out += '"';
            break;
        default: out += to_text(item); break;
    }
}

void append_list_text(std::string& out, const Items& items) {
    out += '(';
    bool first = true;
    for (const Item& item : items) {
        if (!first) out += ' ';
        first = false;
        if (item.is_inline_integer()) {
            char digits[20];
            const auto end = write_decimal(digits, item.inline_integer());
            out.append(digits, end);
        } else if (item.is_inline_text()) {
            out += '"';
            out += item.inline_text();
            out += '"';
        } else if (Value* element = item.record()) {
            append_element_text(out, *element);  // a missing element writes nothing
        }
    }
    out += ')';
}

// Without its first and last character; too short a text leaves nothing.
std::string_view inside(std::string_view text) {
    return text.size() < 2 ? std::string_view{} : text.substr(1, text.size() - 2);
}

Item decode_element(std::string_view token) {
    char first = token.empty() ? '\0' : token.front();
    if (first == '(') {
        // Each level re-reads the text inside it: deep nesting is bounded.
        NestingGuard nested;
        return decode_list(token);
    }
    if (first == '"' || first == '\'') return Item::text(inside(token));
    if (first == '{') return make_func(std::string(token));
    if (token.find('.') != std::string_view::npos) return make_float(parse_float(token));
    return Item::number(parse_int(token));
}

ValueRef encodelist(VarTable& args) {
    return make_string(encode_list(to_items(builtin_arg(args, "arg0", "encodelist"))));
}

ValueRef decodelist(VarTable& args) { return decode_list(to_text(builtin_arg(args, "arg0", "decodelist"))); }

ValueRef encodebytes(VarTable& args) {
    return make_string(encode_bytes(to_bytes(builtin_arg(args, "arg0", "encodebytes"))));
}

ValueRef decodebytes(VarTable& args) {
    return make_bytes(decode_bytes(to_text(builtin_arg(args, "arg0", "decodebytes"))));
}

}  // namespace

std::string encode_list(const Items& items) {
    std::string out;
    append_list_text(out, items);
    return out;
}

ValueRef decode_list(std::string_view text) {
    ValueRef list = make_list();
    std::string_view body = inside(text);
    if (body.empty()) return list;
    // Only the first line counts: a line break at top level ends the elements.
    const std::vector<std::string_view> tokens = first_line_tokens(body);
    list->items.reserve(tokens.size());
    for (std::string_view token : tokens) list->items.push_back(decode_element(token));
    return list;
}

std::string encode_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    char group[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(group, sizeof group, "%03u", static_cast<unsigned>(b));
        out.append(group, 3);
    }
    return out;
}

std::vector<std::uint8_t> decode_bytes(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 3 + 1);
    for (std::size_t i = 0; i < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(parse_int(text.substr(i, 3)) & 0xFF));
    return out;
}

void register_serialize(VarTable& registry) {
    register_builtin(registry, "encodelist", encodelist);
    register_builtin(registry, "decodelist", decodelist);
    register_builtin(registry, "encodebytes", encodebytes);
    register_builtin(registry, "decodebytes", decodebytes);
}
