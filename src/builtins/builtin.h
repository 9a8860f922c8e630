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
inline Value& builtin_arg(VarTable& args, std::string_view name, std::string_view builtin) {
    // Arguments handed over by position: "argN" is the Nth, no look-up.
    if (const BuiltinCall* call = g_builtin_call;
        call && call->args && name.size() == 4 && name.substr(0, 3) == "arg") {
        const auto i = static_cast<std::size_t>(name[3] - '0');
        if (i < call->count) return *call->args[i];
    }
    return builtin_arg_by_name(args, name, builtin);
}
bool has_arg(const VarTable& args, std::string_view name);

// The result of a built-in with nothing to return.
inline ValueRef unspecified() { return new_value(); }

// Registers one entry: a fresh "cfunc" Value of its own.
void register_builtin(VarTable& registry, std::string_view name, BuiltinFn fn);
