// Built-ins that serve calls: setargmap, _getvars, eval.
#include "builtins/builtin.h"
#include "builtins/registry.h"
#include "core/evaluate.h"

namespace {

// Sets the parameter names on the record it was handed and returns a new Value made from it.
ValueRef builtin_setargmap(VarTable& args) {
    Value& record = builtin_arg(args, "arg0", "setargmap");
    std::vector<Name> names;
    for_each_element(to_items(builtin_arg(args, "arg1", "setargmap")),
                     [&](const Value& item) { names.push_back(Name::intern(to_text(item))); });
    // Assigned only once all names are converted, so a failing conversion leaves the record's
    // parameters as they were.
    record.ext().params = std::move(names);
    return new_value(record);
}

ValueRef builtin_getvars(VarTable& args) {
    ValueRef names = make_list();
    ValueRef values = make_list();
    for (const auto& entry : args) {
        // Skipping both halves together keeps the lists parallel: the name at index i belongs to
        // the value at index i.
        if (!entry.value) continue;
        names->items.push_back(make_string(entry.name));
        values->items.push_back(entry.value);  // the records themselves
    }
    return make_list({names, values});
}

ValueRef builtin_eval(VarTable& args) {
    std::string expression = to_text(builtin_arg(args, "arg0", "eval"));
    // As a scope reader, eval gets the whole call scope here, so the expression sees the caller's
    // variables.
    if (!has_arg(args, "arg1")) return evaluate(expression, View(args), true);
    VarTable env;
    for (const Item& item : to_items(builtin_arg(args, "arg1", "eval"))) {
        const Value* pair = item.record();
        // Items after the second are ignored.
        if (!pair || pair->items.size() < 2) fail("eval: malformed environment", "each pair needs a name and a value");
        std::string name;
        with_element(pair->items[0], [&](const Value& v) { name = to_text(v); });
        env.bind(name, element_ref(pair->items, 1));
    }
    return evaluate(expression, View(env), true);
}

}  // namespace

void register_scope(VarTable& r) {
    register_builtin(r, "setargmap", builtin_setargmap);
    register_builtin(r, "_getvars", builtin_getvars);
    register_builtin(r, "eval", builtin_eval);
    // Unmarked, these two would get a table without the caller's variables.
    register_scope_reader(builtin_getvars);
    register_scope_reader(builtin_eval);
    // Without this mark the parameters could be written into the caller's own function.
    register_argument_changer(builtin_setargmap);
}
