// Conversion and inspection built-ins: turn, str, int, float, func, list,
// bytes, size, typeof, linvert.
#include <algorithm>

#include "builtins/builtin.h"
#include "builtins/registry.h"

namespace {

template <Type T>
ValueRef convert_to(VarTable& args) {
    // A missing argument is named with the target type's name.
    constexpr std::string_view name = T == Type::String    ? "string"
                                      : T == Type::Integer ? "integer"
                                      : T == Type::Float   ? "float"
                                      : T == Type::Func    ? "func"
                                                           : "bytes";
    return convert(builtin_arg(args, "arg0", name), T);
}
template <Type T>
ValueRef convert_one(const Value& v) {
    return convert(v, T);
}

ValueRef builtin_list(VarTable& args) { return new_value(builtin_arg(args, "arg0", "list")); }

// Here the target type is only known at run time, as the text of the second argument. Both
// arguments are required.
ValueRef builtin_turn(VarTable& args) {
    const Value& v = builtin_arg(args, "arg0", "turn");
    return convert(v, to_text(builtin_arg(args, "arg1", "turn")));
}

ValueRef size_of(const Value& v) {
    std::size_t n = v.type == Type::String ? v.text.size() : to_items(v).size();
    return make_integer(static_cast<std::int32_t>(n));
}
ValueRef builtin_size(VarTable& args) { return size_of(builtin_arg(args, "arg0", "size")); }

ValueRef type_of(const Value& v) { return make_string(type_name(v.type)); }
ValueRef builtin_typeof(VarTable& args) { return type_of(builtin_arg(args, "arg0", "typeof")); }

ValueRef builtin_linvert(VarTable& args) {
    // The reversal works on the items of a new value: 1, 2, 3 comes back as 3, 2, 1. With no items
    // or just one, nothing moves.
    ValueRef copy = new_value(builtin_arg(args, "arg0", "linvert"));
    std::reverse(copy->items.begin(), copy->items.end());
    return copy;
}

}  // namespace

UnaryBuiltinFn text_conversion_form() { return convert_one<Type::String>; }

void register_conversions(VarTable& r) {
    register_builtin(r, "size", builtin_size);
    register_builtin(r, "turn", builtin_turn);
    register_builtin(r, "str", convert_to<Type::String>);
    register_builtin(r, "int", convert_to<Type::Integer>);
    register_builtin(r, "float", convert_to<Type::Float>);
    register_builtin(r, "func", convert_to<Type::Func>);
    register_builtin(r, "list", builtin_list);
    register_builtin(r, "typeof", builtin_typeof);
    register_builtin(r, "bytes", convert_to<Type::Bytes>);
    register_builtin(r, "linvert", builtin_linvert);
    register_unary_form(builtin_size, size_of);
    register_unary_form(builtin_typeof, type_of);
    register_unary_form(convert_to<Type::String>, convert_one<Type::String>);
    register_unary_form(convert_to<Type::Integer>, convert_one<Type::Integer>);
    register_unary_form(convert_to<Type::Float>, convert_one<Type::Float>);
}
