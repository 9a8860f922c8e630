// BuiltinRegistry: filled once at start-up, shared by every scope.
#include "builtins/registry.h"

#include "builtins/builtin.h"

VarTable& builtin_registry() {
    static VarTable registry;
    return registry;
}

void register_builtins(bool refill) {
    static bool done = false;
    if (done && !refill) return;
    done = true;
    VarTable& r = builtin_registry();
    r.clear();
    register_console(r);
    register_conversions(r);
    register_scope(r);
    register_serialize(r);
    register_lz77(r);
    register_base64(r);
    register_filesystem(r);
    r.mark_as_registry();
}

const VarTable& registry_table() { return builtin_registry(); }

Value& builtin_arg(VarTable& args, std::string_view name, std::string_view builtin) {
    Value* v = args.find(name);
    if (!v) fail("missing argument", std::string(builtin) + " needs " + std::string(name));
    return *v;
}

bool has_arg(const VarTable& args, std::string_view name) { return args.contains(name); }

void register_builtin(VarTable& registry, std::string_view name, BuiltinFn fn) {
    registry.bind(name, make_cfunc(fn));
}
