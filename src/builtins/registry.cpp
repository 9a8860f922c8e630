// BuiltinRegistry: filled once at start-up, shared by every scope.
#include "builtins/registry.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "builtins/builtin.h"

// Keeps the process-wide table of built-ins, two sets that mark how a built-in has to be called,
// and the lookup by which built-ins fetch arguments. The registration functions fill the table and
// the sets together, and run_call later reads the marks to choose what table a built-in gets. A
// name missing from that table is sought through the caller's view in g_builtin_call.
VarTable& builtin_registry() {
    static VarTable registry;
    return registry;
}

void register_builtins(bool refill) {
    static bool done = false;
    if (done && !refill) return;
    VarTable fresh;
    register_console(fresh);
    register_conversions(fresh);
    register_scope(fresh);
    register_serialize(fresh);
    register_lz77(fresh);
    register_base64(fresh);
    register_filesystem(fresh);
    VarTable& r = builtin_registry();
    // Filled again, the table keeps its cells, which look-ups remember.
    if (done && r.take_values_of(fresh)) return;
    done = true;
    r = std::move(fresh);
    r.mark_as_registry();
}

const VarTable& registry_table() { return builtin_registry(); }

namespace {
// Built-ins read "arg0" to "arg2" on every call: their names are made once.
Name argument(std::string_view name) {
    static const Name args[] = {Name::intern("arg0"), Name::intern("arg1"), Name::intern("arg2")};
    // "arg2" gives index 2 without a table search; "arg3" or "arg10" falls through to the general
    // lookup.
    if (name.size() == 4 && name.substr(0, 3) == "arg" && name[3] >= '0' && name[3] <= '2') return args[name[3] - '0'];
    return Name::lookup(name);
}
}  // namespace

const BuiltinCall* g_builtin_call = nullptr;

namespace {
// Built-ins marked for one kind of call (few: a scan is all it takes).
struct BuiltinSet {
    std::vector<BuiltinFn> fns;
    bool has(BuiltinFn fn) const { return std::find(fns.begin(), fns.end(), fn) != fns.end(); }
    void add(BuiltinFn fn) {
        // A refill registers the same functions again, and the sets are not cleared, so duplicates
        // are dropped here.
        if (!has(fn)) fns.push_back(fn);
    }
};
BuiltinSet g_scope_readers, g_argument_changers;
}  // namespace

void register_argument_changer(BuiltinFn fn) { g_argument_changers.add(fn); }
bool builtin_changes_arguments(BuiltinFn fn) { return g_argument_changers.has(fn); }
void register_scope_reader(BuiltinFn fn) { g_scope_readers.add(fn); }
bool builtin_reads_scope(BuiltinFn fn) { return g_scope_readers.has(fn); }

namespace {
std::vector<std::pair<BuiltinFn, UnaryBuiltinFn>> g_unary_forms;
}  // namespace

void register_unary_form(BuiltinFn fn, UnaryBuiltinFn unary) {
    if (!unary_form_of(fn)) g_unary_forms.emplace_back(fn, unary);
}
UnaryBuiltinFn unary_form_of(BuiltinFn fn) {
    for (const auto& [f, unary] : g_unary_forms)
        if (f == fn) return unary;
    return nullptr;
}

namespace {
const View* builtin_caller() { return g_builtin_call ? g_builtin_call->caller : nullptr; }
}  // namespace

Value& builtin_arg_by_name(VarTable& args, std::string_view name, std::string_view builtin) {
    const Name n = argument(name);
    Value* v = args.find(n);
    // Scope readers run with no caller set: their own table already holds the calling scope.
    if (!v && builtin_caller()) v = builtin_caller()->find(n);
    if (!v) fail("missing argument", std::string(builtin) + " needs " + std::string(name));
    return *v;
}

bool has_arg(const VarTable& args, std::string_view name) {
    // Arguments handed over by position come with an empty table, so the table alone would report
    // them absent.
    if (positional_arg(name)) return true;
    const Name n = argument(name);
    return args.contains(n) || (builtin_caller() && builtin_caller()->find(n));
}

namespace {
// Entry points by name as first registered: a program can change the
// registry's records in place, but not these.
std::vector<std::pair<std::string, BuiltinFn>>& entries_by_name() {
    static std::vector<std::pair<std::string, BuiltinFn>> entries;
    return entries;
}
}  // namespace

void register_builtin(VarTable& registry, std::string_view name, BuiltinFn fn) {
    registry.bind(name, make_cfunc(fn));
    if (!builtin_entry(name)) entries_by_name().emplace_back(std::string(name), fn);
}

BuiltinFn builtin_entry(std::string_view name) {
    for (const auto& [n, fn] : entries_by_name())
        if (n == name) return fn;
    return nullptr;
}
