// BuiltinRegistry: the process-wide table of built-in functions and colour constants.
#pragma once
#include <string_view>

#include "core/value.h"
#include "core/var_table.h"

// The registry's 43 entries. Empty until register_builtins has run.
VarTable& builtin_registry();
// Fills the registry once; later calls do nothing unless `refill` asks for
// fresh entries (in-process tests that run many programs one after another).
void register_builtins(bool refill = false);

// The entry point registered under `name`, null for no built-in's name.
BuiltinFn builtin_entry(std::string_view name);

// Built-ins that read the whole calling scope (its names, an expression
// evaluated in it) get it as their table; the others get a table of their
// arguments alone and find any other name through the caller's view, the
// same names they would see in the whole scope.
void register_scope_reader(BuiltinFn fn);
bool builtin_reads_scope(BuiltinFn fn);
// Built-ins that change an argument record in place get copies of their
// arguments; the others only read them and are handed the caller's own
// Values where nothing could tell the difference.
void register_argument_changer(BuiltinFn fn);
bool builtin_changes_arguments(BuiltinFn fn);
// A built-in that only reads one argument and runs no code may have a form
// that takes it straight from the caller, with no argument table and no
// call record: the same result, for calls with one argument by position.
void register_unary_form(BuiltinFn fn, UnaryBuiltinFn unary);
UnaryBuiltinFn unary_form_of(BuiltinFn fn);
// The one-argument form of `str`, which text is built with.
UnaryBuiltinFn text_conversion_form();
// The call of a built-in of the second kind under way: the caller's view,
// where it finds the names its arguments lack, and, when the call hands
// them over by position instead of in its table, the arguments "arg0",
// "arg1", ... themselves.
struct BuiltinCall {
    const View* caller = nullptr;
    Value* const* args = nullptr;
    std::size_t count = 0;
};
extern const BuiltinCall* g_builtin_call;
struct BuiltinCallScope {
    const BuiltinCall* saved;
    explicit BuiltinCallScope(const BuiltinCall* call) : saved(g_builtin_call) { g_builtin_call = call; }
    ~BuiltinCallScope() { g_builtin_call = saved; }
    BuiltinCallScope(const BuiltinCallScope&) = delete;
    BuiltinCallScope& operator=(const BuiltinCallScope&) = delete;
};

// One registration function per group of built-ins.
void register_console(VarTable& registry);      // print, input, getchar, ... colours
void register_conversions(VarTable& registry);  // turn, str, int, ..., linvert
void register_scope(VarTable& registry);        // setargmap, _getvars, eval
void register_serialize(VarTable& registry);    // encodelist, decodelist, encodebytes, decodebytes
void register_lz77(VarTable& registry);         // _lz77compress, _lz77decompress
void register_base64(VarTable& registry);       // _base64encode, _base64decode
void register_filesystem(VarTable& registry);   // _readfile ... _isdir
