// Native forms of lib/strings.ORVA's split, join and replace (see
// core/native_library.h). Each gives what its body gives: texts are bytes,
// and a separator or pattern is found left to right, a match starting after
// the last one ends.
#include <string>

#include "core/convert.h"
#include "core/native_library.h"

ValueRef native_split(const View& scope) {
    std::string t, sep;
    if (!native_text_argument(scope, "arg0", t) || !native_text_argument(scope, "arg1", sep)) return nullptr;
    Items out;
    if (sep.empty()) {
        // Every byte on its own.
        out.reserve(t.size());
        for (char c : t) out.emplace_back(make_character(c));
    } else {
        std::size_t start = 0;
        for (std::size_t at; (at = t.find(sep, start)) != std::string::npos; start = at + sep.size())
            out.emplace_back(make_string(t.substr(start, at - start)));
        out.emplace_back(make_string(t.substr(start)));
    }
    return make_list(std::move(out));
}

ValueRef native_join(const View& scope) {
    const Value* list = native_argument(scope, "arg0");
    std::string sep;
    if (!list || list->type != Type::List || !native_text_argument(scope, "arg1", sep)) return nullptr;
    std::string out;
    bool first = true;
    for (const Item& item : list->items) {
        if (item.missing()) return nullptr;
        if (!first) out += sep;
        first = false;
        if (item.is_inline()) {
            out += std::to_string(item.inline_integer());
            continue;
        }
        const Value& v = *item.record();
        if (!plain_scalar(v)) return nullptr;
        out += v.type == Type::String ? v.text : to_text(v);
    }
    return make_string(std::move(out));
}

ValueRef native_replace(const View& scope) {
    std::string t, old, with;
    if (!native_text_argument(scope, "arg0", t) || !native_text_argument(scope, "arg1", old) ||
        !native_text_argument(scope, "arg2", with))
        return nullptr;
    std::string out;
    if (old.empty()) {
        // The new text before every byte and after the last.
        out.reserve(t.size() + (t.size() + 1) * with.size());
        out += with;
        for (char c : t) {
            out += c;
            out += with;
        }
    } else {
        std::size_t start = 0;
        for (std::size_t at; (at = t.find(old, start)) != std::string::npos; start = at + old.size()) {
            out.append(t, start, at - start);
            out += with;
        }
        out.append(t, start, std::string::npos);
    }
    return make_string(std::move(out));
}
