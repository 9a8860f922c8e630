// Conversions between Value types and the text form of every Value.
#include "core/convert.h"

#include <cmath>
#include <cstdio>

#include "core/helpers.h"
#include "core/limits.h"

// Turns a Value into text, an integer, a float or bytes, and builds converted Values out of those
// results. Two text forms exist side by side: append_text_form, which to_text uses, and
// function_text, which convert uses when the target is Func. Lists recurse between
// append_text_form and append_list_form, all writing into one output string. That recursion relies
// on a rendering flag kept on the list Value itself, so even a const list is briefly written to
// while it is rendered.
std::string format_float(long double f) {
    char buf[128];
    // At most 20 significant digits plus sign, point and exponent fit the buffer easily; %Lg drops
    // trailing zeros, so 2.0 gives "2".
    int n = std::snprintf(buf, sizeof buf, "%.20Lg", f);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string format_float_fixed(long double f) {
    // The first pass only measures, because %Lf writes out every integer digit and a large long
    // double can need thousands. 1.5 gives "1.500000".
    int n = std::snprintf(nullptr, 0, "%Lf", f);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, "%Lf", f);
    return out;
}

std::int64_t float_to_int32(long double f) {
    if (std::isnan(f)) return INT32_MIN;
    long double t = std::trunc(f);
    // The range is tested after truncation, so 2147483647.9 still gives 2147483647. NaN has to be
    // caught earlier: both comparisons are false for it and the cast would be undefined.
    if (t < -2147483648.0L || t > 2147483647.0L) return INT32_MIN;
    return static_cast<std::int64_t>(t);
}

namespace {

// Marks a list while its rendering is under way, so that a list that holds
// itself renders the inner occurrence as "[...]" instead of recursing for ever.
struct RenderGuard {
    Value* v;
    explicit RenderGuard(const Value& val) : v(const_cast<Value*>(&val)) { v->rendering = true; }
    // Runs during unwinding too, so an error deep inside a list does not leave the flag set.
    ~RenderGuard() { v->rendering = false; }
};

void append_text_form(std::string& out, const Value& v);

void append_list_form(std::string& out, const Value& v) {
    // Tested before the guard exists: a guard on the inner occurrence would clear the flag while
    // the outer rendering still runs. A list that merely appears twice side by side is rendered in
    // full both times.
    if (v.rendering) {
        out += "[...]";
        return;
    }
    check_stack();  // lists nested a million deep end with an error, not a crash
    RenderGuard guard(v);
    out += '[';
    bool first = true;
    for (const Item& item : v.items) {
        if (!first) out += ", ";
        first = false;
        if (item.is_inline_integer()) {
            // Exactly enough for the longest case, the 19 digits and sign of -9223372036854775808;
            // there is no terminator, so the end pointer sets the length.
            char digits[20];
            const auto end = write_decimal(digits, item.inline_integer());
            out.append(digits, end);
            continue;
        }
        const Value* element = item.record();
        // Strings are quoted only as list elements, and quotes inside them are not escaped.
        if (item.is_inline_text() || (element && element->type == Type::String)) {
            out += '"';
            out += element ? std::string_view(element->text) : item.inline_text();
            out += '"';
        } else if (element) {
            append_text_form(out, *element);
        }
    }
    out += ']';
}

void append_text_form(std::string& out, const Value& v) {
    switch (v.type) {
        case Type::String:
        case Type::Func: out += v.text; break;
        case Type::Integer: {
            char digits[20];
            const auto end = write_decimal(digits, v.integer);
            out.append(digits, end);
            break;
        }
        case Type::Float: out += format_float(v.floating()); break;
        case Type::List: append_list_form(out, v); break;
        default: break;
    }
}

std::string function_text(const Value& v) {
    switch (v.type) {
        case Type::String:
        case Type::Func: return v.text;
        case Type::Integer: return std::to_string(v.integer);
        case Type::Float: return format_float_fixed(v.floating());
        case Type::List: {
            std::string out = "[";
            // Only this outer level uses " ," and bare strings; nested lists take the text form.
            // The items 1, "a" and the list 2, "b" give [1 ,a ,[2, "b"]].
            for (const Item& item : v.items) {
                with_element(item, [&](const Value& element) { append_text_form(out, element); });
                out += " ,";
            }
            // Drops the last " ,". For an empty list the subtraction would cut into "[" and wrap
            // around.
            if (!v.items.empty()) out.resize(out.size() - 2);
            return out + "]";
        }
        default: return "";
    }
}

std::int64_t integer_of(const Value& v) {
    switch (v.type) {
        case Type::Integer: return v.integer;
        case Type::String: return parse_int(v.text);
        // Floats are limited to 32 bits although integers hold 64: 3e9 becomes -2147483648.
        case Type::Float: return float_to_int32(v.floating());
        default: return 0;  // no number: counts as 0
    }
}

long double float_of(const Value& v) {
    switch (v.type) {
        case Type::Float: return v.floating();
        case Type::String: return parse_float(v.text);
        case Type::Integer: return static_cast<long double>(v.integer);
        default: return 0;
    }
}

}  // namespace

std::string to_text(const Value& v) {
    if (v.type == Type::String) return v.text;
    if (v.type == Type::Integer) {
        char digits[20];
        return std::string(digits, write_decimal(digits, v.integer));
    }
    std::string out;
    append_text_form(out, v);
    return out;
}

std::int64_t to_integer(const Value& v) { return integer_of(v); }
long double to_float(const Value& v) { return float_of(v); }

// The reference points into `v` and is valid only as long as `v` keeps its items.
const Items& to_items(const Value& v) {
    // "list" is no conversion target, so the items come as they are: a
    // converted temporary still carries its former list's items.
    return v.items;
}

std::vector<std::uint8_t> to_bytes(const Value& v) {
    return v.type == Type::Bytes ? v.bytes() : std::vector<std::uint8_t>{};
}

ValueRef convert(const Value& v, Type target) {
    if (target == Type::String && holds_number_alone(v)) {
        // A copy would keep the number as a stale field of the string, and
        // no operation on a string shows its number: the digits alone will do.
        char digits[20];
        ValueRef out = new_value();
        out->type = Type::String;
        out->text.assign(digits, write_decimal(digits, v.integer));
        return out;
    }
    // The copy comes first, so the caller gets a Value of its own even when nothing is converted.
    // The cases below read from `v` and write one field of the copy: "42" to Integer sets integer
    // to 42 and leaves the text in place.
    ValueRef out = new_value(v);
    if (v.type == target) return out;
    switch (target) {
        case Type::String:
            if (v.type == Type::Integer) {
                char digits[20];
                out->text.assign(digits, write_decimal(digits, v.integer));
            } else {
                out->text = to_text(v);
            }
            break;
        case Type::Func: out->text = function_text(v); break;
        case Type::Integer: out->integer = integer_of(v); break;
        case Type::Float: out->set_floating(float_of(v)); break;
        case Type::Bytes:
            // No content is carried over into bytes; leftovers from an earlier type are emptied.
            if (out->extra) out->extra->bytes.clear();
            break;
        default: return out;  // no conversion to this type
    }
    // Set only after the field is filled, and skipped by the default case, which therefore returns
    // the copy with its old type.
    out->type = target;
    refresh_dirty(*out);
    return out;
}

ValueRef convert(const Value& v, std::string_view target) {
    // These are the types the switch above handles; a new case there can be reached by name only
    // if it is listed here too.
    static const Type targets[] = {Type::String, Type::Integer, Type::Float, Type::Func, Type::Bytes};
    for (Type t : targets)
        if (target == type_name(t)) return convert(v, t);
    return new_value(v);
}
