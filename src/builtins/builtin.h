// What every built-in needs: its arguments by name, and fresh results.
#pragma once
#include <string_view>

#include "core/convert.h"
#include "core/error.h"
#include "core/value.h"
#include "core/var_table.h"

// The argument Value bound under `name` ("arg0", "arg1", ...). A call that
// did not supply it ends with a clear runtime error naming the built-in.
Value& builtin_arg(VarTable& args, std::string_view name, std::string_view builtin);
bool has_arg(const VarTable& args, std::string_view name);

// The result of a built-in with nothing to return.
inline ValueRef unspecified() { return new_value(); }

// Registers one entry: a fresh "cfunc" Value of its own.
void register_builtin(VarTable& registry, std::string_view name, BuiltinFn fn);
