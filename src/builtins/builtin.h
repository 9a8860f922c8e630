// What every built-in needs: its arguments by name, and fresh results.
#pragma once
#include <string_view>

#include "builtins/registry.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/value.h"
#include "core/var_table.h"

// The argument Value bound under `name` ("arg0", "arg1", ...). A call that
// did not supply it ends with a clear runtime error naming the built-in.
Value& builtin_arg_by_name(VarTable& args, std::string_view name, std::string_view builtin);
// An argument handed over by position: "argN" is the Nth, no look-up.
inline Value* positional_arg(std::string_view name) {
    const BuiltinCall* call = g_builtin_call;
    if (!call || !call->args || name.size() != 4 || name.substr(0, 3) != "arg") return nullptr;
    const auto i = static_cast<std::size_t>(name[3] - '0');
    return i < call->count ? call->args[i] : nullptr;
}
inline Value& builtin_arg(VarTable& args, std::string_view name, std::string_view builtin) {
    if (Value* v = positional_arg(name)) return *v;
    return builtin_arg_by_name(args, name, builtin);
}
bool has_arg(const VarTable& args, std::string_view name);

// The result of a built-in with nothing to return.
inline ValueRef unspecified() { return new_value(); }

// Registers one entry: a fresh "cfunc" Value of its own.
void register_builtin(VarTable& registry, std::string_view name, BuiltinFn fn);
