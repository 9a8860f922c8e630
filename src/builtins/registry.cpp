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

namespace {
// Built-ins read "arg0" to "arg2" on every call: their names are made once.
Name argument(std::string_view name) {
    static const Name args[] = {Name::intern("arg0"), Name::intern("arg1"), Name::intern("arg2")};
    if (name.size() == 4 && name.substr(0, 3) == "arg" && name[3] >= '0' && name[3] <= '2') return args[name[3] - '0'];
    return Name::lookup(name);
}
}  // namespace

Value& builtin_arg(VarTable& args, std::string_view name, std::string_view builtin) {
    Value* v = args.find(argument(name));
    if (!v) fail("missing argument", std::string(builtin) + " needs " + std::string(name));
    return *v;
}

bool has_arg(const VarTable& args, std::string_view name) { return args.contains(argument(name)); }

void register_builtin(VarTable& registry, std::string_view name, BuiltinFn fn) {
    registry.bind(name, make_cfunc(fn));
}
