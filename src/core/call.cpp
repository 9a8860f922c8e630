// Calls: taking a call token apart, arguments, the call scope, dispatch.
#include "core/call.h"

#include <algorithm>
#include <cstring>

#include "builtins/registry.h"
#include "core/attention.h"
#include "core/error.h"
#include "core/evaluate.h"
#include "core/executor.h"
#include "core/helpers.h"
#include "core/keywords.h"
#include "core/limits.h"
#include "core/native_library.h"

namespace {

// Drops `n` characters from the front; a text shorter than that becomes empty.
std::string drop_front(std::string s, std::size_t n) { return n >= s.size() ? std::string() : s.substr(n); }
std::string drop_back(std::string s) {
    if (!s.empty()) s.pop_back();
    return s;
}

// "arg0", "arg1", ...: made once.
Name argument_name_slow(std::size_t i) {
    static std::vector<Name> names;
    while (names.size() <= i) names.push_back(Name::intern("arg" + std::to_string(names.size())));
    return names[i];
}
[[gnu::always_inline]] inline Name argument_name(std::size_t i) {
    static const Name first[4] = {argument_name_slow(0), argument_name_slow(1), argument_name_slow(2),
                                  argument_name_slow(3)};
    return i < 4 ? first[i] : argument_name_slow(i);
}

// Whether evaluating the argument runs no code. One whose text does not
// parse counts as running code; it fails when the call evaluates it.
bool plain_argument(const Token& arg) {
    try {
        return expr_of(arg).plain;
    } catch (...) {
        return false;
    }
}

}  // namespace

const CallForm& form_of_call(const Token& token) {
    if (!token.call) token.call = std::make_shared<CallForm>(parse_call(token.text, Origin(token.source, token.line)));
    return *token.call;
}

namespace {
inline const CallForm& form_of(const Token& token) {
    if (const CallForm* f = token.call.get()) [[likely]]
        return *f;
    return form_of_call(token);
}

// What a call ran, as an error report names it: the function by the name it
// was called through, a method with its object.
std::string called_what(const CallForm& form, const Value& callee) {
    const std::string& name = form.callee.text;
    switch (callee.type) {
        case Type::Cfunc: return "built-in " + name;
        case Type::Scaffold: return "class " + name;
        default: break;
    }
    if (!name.empty() && name.front() == '(') {
        try {
            const Expr& e = expr_of(form.callee);
            if (e.tokens.size() == 3 && e.ops[1] == kOpMember) {
                std::string member = e.tokens[2].text;
                if (member.size() >= 2 && (member.front() == '"' || member.front() == '\''))
                    member = member.substr(1, member.size() - 2);
                return "method " + member + " of " + e.tokens[0].text;
            }
        } catch (...) {
        }
    }
    return "function " + name;
}

std::string_view inside_braces(const std::string& braced) {
    std::string_view inner(braced);
    return inner.size() >= 2 ? inner.substr(1, inner.size() - 2) : std::string_view();
}

// The site's last Program if it is still alive and of the same text from the
// same place, else null. No reference is taken: the caller holds the
// Program with a RunningBody before anything else can run.
inline const Program* remembered_body(std::string_view inner, const CallForm& site, const Origin& written) {
    if (site.last_written.source == written.source && site.last_written.first_line == written.first_line &&
        site.last_body.size() == inner.size() && std::memcmp(site.last_body.data(), inner.data(), inner.size()) == 0 &&
        !site.last_program.expired())
        return site.last_program_at;
    return nullptr;
}

// The Program of a body text "{...}" written at `written`, from the call
// site's memory when it ran the same text last time, without a counted
// reference: the caller holds it with a RunningBody from then on. `parsed`
// keeps one made now. The site holds it weakly: a body that calls itself
// through the site would otherwise hold itself for ever once the parse
// cache lets go of it.
[[gnu::noinline]] const Program& parse_body(std::string_view inner, const CallForm* site, const Origin& written,
                                            std::shared_ptr<const Program>& parsed) {
    parsed = parse_cached(std::string(inner), written);
    if (site) {
        site->last_body.assign(inner);
        site->last_written = written;
        site->last_program = parsed;
        site->last_program_at = parsed.get();
    }
    return *parsed;
}

[[gnu::always_inline]] inline const Program& held_body(const std::string& braced, const CallForm* site,
                                                       const Origin& written, std::shared_ptr<const Program>& parsed) {
    const std::string_view inner = inside_braces(braced);
    if (site)
        if (const Program* program = remembered_body(inner, *site, written)) return *program;
    return parse_body(inner, site, written, parsed);
}

[[gnu::noinline]] const Program& remember_body(const Value& callee, const CallForm* site,
                                              std::shared_ptr<const Program>& parsed);

// The Program of a function's text, as held_body finds it. A function
// whose text was written at a known place remembers it on its side record,
// keyed by the address and size of its text's bytes. A text changes with
// both kept only by an assignment of plain content, into a Value without
// a side record; a Value that takes another's content takes its side
// record with it, and a copy's side record starts empty.
[[gnu::always_inline]] inline const Program& function_body(const Value& callee, const CallForm* site,
                                                           std::shared_ptr<const Program>& parsed) {
    ValueExtra* x = callee.extra.get();
    if (x && x->body_text == callee.text.data() && x->body_size == callee.text.size()) [[likely]]
        return *x->body;
    return remember_body(callee, site, parsed);
}

// Makes `f` remember `body` as the Program of its text as it is now.
void keep_body(const Value& f, const Program& body) {
    ValueExtra& x = *f.extra;
    hold_program(body);
    if (x.body) let_go_program(*x.body);
    x.body = &body;
    x.body_text = f.text.data();
    x.body_size = f.text.size();
}

const Program& remember_body(const Value& callee, const CallForm* site, std::shared_ptr<const Program>& parsed) {
    const Program& program = held_body(callee.text, site, written_at(callee), parsed);
    if (callee.extra && callee.extra->written.known()) keep_body(callee, program);
    return program;
}

// Calls with up to this many arguments by position bind them as their
// layer is made: "arg0" to "arg7" come in name order, and "self" after them.
constexpr std::size_t kLayerArguments = 8;

// A built-in that runs code (eval) leaves a level of its own.
ValueRef call_builtin(BuiltinFn fn, VarTable& arguments, const CallForm& form) {
    try {
        return fn(arguments);
    } catch (OrvaError& e) {
        close_level(e, "built-in " + form.callee.text);
        throw;
    }
}

// An argument's Value in the callee's scope: one of its own, as the callee
// may assign to it. A bound name's Value is copied without being held first;
// `(n - 1)` and the like make a new number.
[[gnu::noinline]] ValueRef computed_argument(const Expr& e, const Token& arg, const View& table) {
    std::int64_t n;
    if (e.shape == Expr::kPlainPair) {
        // Two integers at hand: the number is made here.
        const Value* a = quick_operand(e.tokens[0], table);
        const Value* b = a ? quick_operand(e.tokens[2], table) : nullptr;
        if (b && a->type == Type::Integer && b->type == Type::Integer &&
            integer_pair_result(a->integer, b->integer, static_cast<OpCode>(e.pair_op), n))
            return make_integer(n);
    }
    if (quick_integer(e, table, n)) return make_integer(n);
    ValueRef v = evaluate(arg, table, true);
    if (v->refs != 1) v = new_value(*v);
    return v;
}
[[gnu::always_inline]] inline ValueRef argument_value(const Token& arg, const View& table) {
    const Expr& e = expr_of(arg);
    if (e.shape != Expr::kOperand || !e.plain) return computed_argument(e, arg, table);
    ValueRef hold;
    Value* v = operand_ptr(e.tokens[0], table, true, hold);
    if (v == hold.get() && v->refs == 1) return hold;
    return new_value(*v);
}

// An argument as the native form of a library function reads it: the
// Value itself, no copy, as that code only reads its arguments.
ValueRef borrowed_argument(const Token& arg, const View& table) {
    const Expr& e = expr_of(arg);
    if (e.shape != Expr::kOperand || !e.plain) return evaluate(arg, table, true);
    ValueRef hold;
    Value* v = operand_ptr(e.tokens[0], table, true, hold);
    return v == hold.get() ? std::move(hold) : ValueRef(v);
}

template <bool kCopies>
[[gnu::always_inline]] inline ValueRef argument_of(const Token& arg, const View& table) {
    if constexpr (kCopies)
        return argument_value(arg, table);
    else
        return borrowed_argument(arg, table);
}

template <bool kCopies>
VarTable scope_with_arguments(const CallForm& form, const View& table, const Value& callee, bool method);

// The scope of a user function called with its caller's whole view: each
// argument goes in as soon as it is made. Nothing an argument runs can
// change the caller's tables (calls and blocks work on copies), so the
// scope is the same whether it is taken before or after.
template <bool kCopies>
[[gnu::always_inline]] inline VarTable function_scope(const CallForm& form, const View& table, const Value& callee) {
    const bool method = callee.is_method && callee.owner();
    if (form.one_argument && !method) [[likely]] {
        // The commonest call: one argument, bound as the layer is made.
        const std::vector<Name>& params = callee.params();
        ValueRef arg = argument_of<kCopies>(form.args[0], table);
        return VarTable::layer_over(*table.first, *table.second, params.empty() ? argument_name(0) : params[0],
                                    std::move(arg));
    }
    const std::size_t n_args = form.has_args ? form.args.size() : 0;
    static const Name self = Name::intern("self");
    if (n_args > 1) return scope_with_arguments<kCopies>(form, table, callee, method);
    // No argument, or a method with one: the argument and a method's
    // `self` are bound as the layer is made.
    Name names[2];
    ValueRef values[2];
    std::size_t n = 0;
    if (n_args == 1) {
        const std::vector<Name>& params = callee.params();
        ValueRef arg = argument_of<kCopies>(form.args[0], table);
        names[0] = params.empty() ? argument_name(0) : params[0];
        values[0] = std::move(arg);
        n = 1;
    }
    if (method) {
        if (n == 1 && names[0] == self) n = 0;  // `self` replaces an argument of that name
        names[n] = self;
        values[n] = callee.extra->owner;
        if (n == 1 && self < names[0]) {
            std::swap(names[0], names[1]);
            std::swap(values[0], values[1]);
        }
        ++n;
    }
    return VarTable::layer_over(*table.first, *table.second, names, values, n);
}

// Calls with more arguments, out of line: their arrays would enlarge the
// frame of every call.
template <bool kCopies>
[[gnu::noinline]] VarTable scope_with_arguments(const CallForm& form, const View& table, const Value& callee,
                                                bool method) {
    static const Name self = Name::intern("self");
    const std::size_t n_args = form.args.size();
    if (n_args <= kLayerArguments && callee.params().empty()) {
        // A few arguments by position, arg0 to arg7, in name order, and
        // `self` after them: bound as the layer is made.
        Name names[kLayerArguments + 1];
        ValueRef values[kLayerArguments + 1];
        for (std::size_t i = 0; i < n_args; ++i) {
            ValueRef arg = argument_of<kCopies>(form.args[i], table);
            names[i] = argument_name(i);
            values[i] = std::move(arg);
        }
        std::size_t n = n_args;
        if (method) {
            names[n] = self;
            values[n++] = callee.extra->owner;
        }
        return VarTable::layer_over(*table.first, *table.second, names, values, n);
    }
    VarTable scope = table.call_scope();
    const std::vector<Name>& params = callee.params();
    for (std::size_t i = 0; i < n_args; ++i) {
        ValueRef arg = argument_of<kCopies>(form.args[i], table);
        scope.bind(i < params.size() ? params[i] : argument_name(i), std::move(arg));
    }
    if (method) scope.bind(self, callee.extra->owner);
    return scope;
}

// A call of a library function that has a native form, when its arguments
// run no code: they are evaluated once here to be read in place; if the
// native code leaves the call to the body, they are evaluated again, with
// the same result, to be copied for it.
[[gnu::noinline]] ValueRef call_natively(const CallForm& form, const View& table, const Value& callee,
                                         const NativeForm& native) {
    VarTable scope = function_scope<false>(form, table, callee);
    try {
        return run_native_body(native, std::move(scope));
    } catch (OrvaError& e) {
        close_level(e, called_what(form, callee));
        throw;
    }
}

// An operand of a leading guard: the argument when it is the name bound to
// it, or an integer literal whose text no table binds as a name.
inline bool guard_operand(const Token& t, Name name, const Value& arg, std::int64_t& out) {
    if (const OperandCache* o = t.operand.get(); o && o->literal) {
        if (o->unbound_version != g_odd_names_version || o->literal->type != Type::Integer) return false;
        out = o->literal->integer;
        return true;
    }
    if (!t.name || t.name != name) return false;
    out = arg.integer;
    return true;
}

// A call of a body with a leading guard (Program::leading_guard) whose one
// argument `arg` is bound to `name`, before its scope is made: kEnds, with
// `result` (`arg` moved into it when the line ends with it), when the
// guard holds; kPasses when it does not, and the body runs from its next
// line; kUnknown when the line must run as written.
enum class GuardOutcome { kUnknown, kPasses, kEnds };
inline GuardOutcome decide_leading_guard(const Program& body, Name name, ValueRef& arg, ValueRef& result) {
    const Program::LeadingGuard& g = body.leading_guard;
    // A look between lines due, a body that runs natively, an argument
    // whose name could be taken for a literal (binding it makes the texts
    // of literals be looked up) or is a built-in's (which the body's run
    // enters over it): the line runs as written.
    if (g_attention.load(std::memory_order_relaxed) || body.native || !name.starts_like_name() ||
        name.registry_index() >= 0)
        return GuardOutcome::kUnknown;
    if (arg->type != Type::Integer || arg->dirty) return GuardOutcome::kUnknown;
    std::int64_t a, b, n;
    if (!guard_operand(*g.left, name, *arg, a) || !guard_operand(*g.right, name, *arg, b) ||
        !integer_comparison(static_cast<OpCode>(g.op), a, b, n))
        return GuardOutcome::kUnknown;
    if (n == 0) return GuardOutcome::kPasses;
    // `end x`: the argument itself, or the literal's Value, as that line gives them.
    const Token& x = *g.result;
    if (const OperandCache* o = x.operand.get(); o && o->literal) {
        if (o->unbound_version != g_odd_names_version) return GuardOutcome::kUnknown;
        result = o->literal;
    } else if (x.name && x.name == name) {
        result = std::move(arg);
    } else {
        return GuardOutcome::kUnknown;
    }
    check_stack();  // as deep as the body's run would look
    return GuardOutcome::kEnds;
}

// A call's body, held (see held_body), run in its scope from step `first`.
[[gnu::always_inline]] inline ValueRef run_held_body(const Program& program, VarTable&& scope, bool result_used,
                                                     std::size_t first = 0) {
    RunningBody running(program);
    FreshNesting own_count;
    return run_function_body(program, std::move(scope), result_used, first);
}

// A user function called with its caller's whole view, the commonest call.
[[gnu::noinline]] ValueRef call_function(const CallForm& form, const View& table, ValueRef callee,
                                         bool result_used) {
    // The callee is the value it had when it was read: an argument that
    // runs code may assign to the variable that holds it.
    if (form.args_run_code && callee->refs > 1) callee = new_value(*callee);
    if (!form.args_run_code && callee->text.size() >= kShortestNativeBody + 2) [[unlikely]]
        if (const NativeForm* native = native_form_for(inside_braces(callee->text)))
            if (ValueRef result = call_natively(form, table, *callee, *native)) return result;
    if (form.one_argument && !(callee->is_method && callee->owner())) [[likely]] {
        // The commonest call: one argument, bound as the layer is made. A
        // body that starts with a guard of that argument is decided by it
        // first, and the scope is made only when the body runs on.
        const std::vector<Name>& params = callee->params();
        const Name name = params.empty() ? argument_name(0) : params[0];
        ValueRef arg = argument_value(form.args[0], table);
        try {
            std::shared_ptr<const Program> parsed;
            const Program& program = function_body(*callee, &form, parsed);
            std::size_t first = 0;
            if (program.leading_guard.left) {
                ValueRef result;
                const GuardOutcome guard = decide_leading_guard(program, name, arg, result);
                if (guard == GuardOutcome::kEnds) return result;
                if (guard == GuardOutcome::kPasses) first = 1;
            }
            return run_held_body(program, VarTable::layer_over(*table.first, *table.second, name, std::move(arg)),
                                 result_used, first);
        } catch (OrvaError& e) {
            close_level(e, called_what(form, *callee));
            throw;
        }
    }
    VarTable scope = function_scope<true>(form, table, *callee);
    try {
        std::shared_ptr<const Program> parsed;
        const Program& program = function_body(*callee, &form, parsed);
        return run_held_body(program, std::move(scope), result_used);
    } catch (OrvaError& e) {
        close_level(e, called_what(form, *callee));
        throw;
    }
}

// A built-in with one argument, handed over by position. `shared`: it only
// reads it, so the Value itself will do.
[[gnu::noinline]] ValueRef call_builtin_with_one(const CallForm& form, const View& table, BuiltinFn fn, bool shared) {
    ValueRef arg = evaluate(form.args[0], table, true);
    if (arg->refs != 1 && !shared) arg = new_value(*arg);
    Value* values[1] = {arg.get()};
    const BuiltinCall call{&table, values, 1};
    BuiltinCallScope in_call(&call);
    static VarTable no_arguments;
    return call_builtin(fn, no_arguments, form);
}

// A built-in's one-argument form applied to the argument.
ValueRef apply_unary(const CallForm& form, UnaryBuiltinFn unary, const Value& arg) {
    try {
        return unary(arg);
    } catch (OrvaError& e) {
        close_level(e, "built-in " + form.callee.text);
        throw;
    }
}
// The argument is read where it is, as the built-in only reads it and
// nothing runs before it is done.
[[gnu::noinline]] ValueRef call_unary(const CallForm& form, const View& table, UnaryBuiltinFn unary) {
    ValueRef hold;
    return apply_unary(form, unary, *evaluate_borrowed(form.args[0], table, true, hold));
}

// `(object -> "name")` of operands at hand: the member, as evaluate_callee
// would read it.
Value* member_at_hand(const Expr& e, const View& table) {
    Value* object = quick_operand(e.tokens[0], table);
    Value* name = object ? quick_operand(e.tokens[2], table) : nullptr;
    return name ? &member_of(*object, *name, &e.tokens[2]) : nullptr;
}
// A callee named by a name at hand, the commonest kind, or a member of an
// object at hand, read where it is; null when it is not at hand
// (evaluate_callee then does the work).
[[gnu::always_inline]] inline Value* callee_at_hand(const CallForm& form, const View& table) {
    const Expr& e = expr_of(form.callee);
    if (!e.plain || form.args_error) return nullptr;
    if (e.shape == Expr::kOperand) return quick_operand(e.tokens[0], table);
    return e.shape == Expr::kPlainPair && e.pair_op == kOpMember ? member_at_hand(e, table) : nullptr;
}

// Whether the call `$str$(x)` of `callee` goes to the built-in's one-argument
// form the site knows. Only its entry point is used, taken before the
// argument runs. It reads nothing but its argument, which wins over any
// name a variable group (such as the one `$size$($str$(x))` cuts off)
// brings into its scope.
inline bool takes_unary_form(const CallForm& form, const Value& callee) {
    return form.one_argument && form.last_unary && callee.type == Type::Cfunc &&
           callee.cfunc() == form.last_builtin && callee.params().empty();
}

// `$Point`: a class or an object called without arguments, not a method.
bool plain_instantiation(const CallForm& form, const Value& callee) {
    return callee.type == Type::Scaffold && !form.has_group && (!form.has_args || form.args.empty()) &&
           !(callee.is_method && callee.owner());
}
// Its call scope is made only if the class body runs.
ValueRef instantiate_at(const CallForm& form, const View& table, const Value& callee) {
    try {
        return instantiate_from(callee, table, &form);
    } catch (OrvaError& e) {
        close_level(e, called_what(form, callee));
        throw;
    }
}

// Whether the caller binds none of the names of the call's variable group.
bool binds_no_group_name(const CallForm& form, const View& table) {
    for (Name name : form.group)
        if (table.find(name)) return false;
    return true;
}

// A call whose callee is not at hand, or no function: it is evaluated.
// Out of line, so that the commonest call's frame holds none of this.
[[gnu::noinline]] ValueRef call_evaluated(const CallForm& form, const View& table, bool result_used) {
    ValueRef callee = evaluate_callee(form.callee, table);

    if (form.args_error) throw *form.args_error;
    if (callee->type == Type::Func && !form.has_group) [[likely]]
        return call_function(form, table, std::move(callee), result_used);
    // Each argument gets a record of its own. A built-in that only reads
    // its arguments is handed the Value itself instead, when nothing runs
    // between evaluating it and the call that could change it.
    const BuiltinFn fn = callee->type == Type::Cfunc ? callee->cfunc() : nullptr;
    if (fn && fn != form.last_builtin) {
        form.last_builtin = fn;
        form.last_reads_scope = builtin_reads_scope(fn);
        form.last_changes_arguments = builtin_changes_arguments(fn);
        form.last_unary = unary_form_of(fn);
        form.last_unary_text = form.last_unary && form.last_unary == text_conversion_form();
    }
    const bool reads_scope = fn && form.last_reads_scope;
    const bool reader = fn && !form.has_group && !reads_scope && !form.last_changes_arguments;
    // The callee is the value it had when it was read: an argument that
    // runs code may assign to the variable that holds it. Of a plain
    // built-in only its entry point is used, taken above.
    if (form.args_run_code && callee->refs > 1 && (!fn || callee->is_method || !callee->params().empty()))
        callee = new_value(*callee);
    if (fn && takes_unary_form(form, *callee)) return call_unary(form, table, form.last_unary);
    const std::size_t shared_from = reader ? form.settled_from : SIZE_MAX;
    if (fn && !form.has_group && !reads_scope && form.has_args && form.args.size() == 1 && callee->params().empty())
        return call_builtin_with_one(form, table, fn, shared_from == 0);
    constexpr std::size_t kInline = 6;
    ValueRef inline_args[kInline];
    std::vector<ValueRef> more_args;
    const std::size_t n_args = form.has_args ? form.args.size() : 0;
    for (std::size_t i = 0; i < n_args; ++i) {
        ValueRef arg = evaluate(form.args[i], table, true);
        ValueRef record = arg->refs == 1 || i >= shared_from ? std::move(arg) : new_value(*arg);
        if (i < kInline)
            inline_args[i] = std::move(record);
        else
            more_args.push_back(std::move(record));
    }

    if (form.group_error) throw *form.group_error;
    const std::vector<Name>& params = callee->params();
    // A built-in reads its arguments by name; any other name it asks for
    // comes from the caller's view, as in the whole scope. Arguments by
    // position need no table to build and empty again. A group of names the
    // caller binds none of (a call nested in the arguments, `$size$($str$(x))`,
    // cuts one off) leaves a scope of the arguments alone: no caller's view.
    if (fn && !reads_scope && params.empty() && n_args <= kInline &&
        (!form.has_group || binds_no_group_name(form, table))) {
        Value* values[kInline];
        for (std::size_t i = 0; i < n_args; ++i) values[i] = inline_args[i].get();
        const BuiltinCall call{form.has_group ? nullptr : &table, values, n_args};
        BuiltinCallScope in_call(&call);
        static VarTable no_arguments;
        return call_builtin(fn, no_arguments, form);
    }
    if (fn && !form.has_group && !reads_scope) {
        VarTable arguments;
        for (std::size_t i = 0; i < n_args; ++i) {
            ValueRef& record = i < kInline ? inline_args[i] : more_args[i - kInline];
            arguments.bind(i < params.size() ? params[i] : argument_name(i), std::move(record));
        }
        const BuiltinCall call{&table, nullptr, 0};
        BuiltinCallScope in_call(&call);
        return call_builtin(fn, arguments, form);
    }

    if (plain_instantiation(form, *callee)) return instantiate_at(form, table, *callee);
    VarTable scope;
    if (form.has_group) {
        for (Name name : form.group)
            if (Value* v = table.find(name)) scope.bind(name, ValueRef(v));
    } else {
        scope = table.call_scope();
    }
    // The arguments win over the caller's names.
    for (std::size_t i = 0; i < n_args; ++i) {
        ValueRef& record = i < kInline ? inline_args[i] : more_args[i - kInline];
        scope.bind(i < params.size() ? params[i] : argument_name(i), std::move(record));
    }
    static const Name self = Name::intern("self");
    if (callee->is_method && callee->owner()) scope.bind(self, callee->extra->owner);
    if (fn) {
        BuiltinCallScope in_call(nullptr);
        return call_builtin(fn, scope, form);
    }
    try {
        return call_value(*callee, std::move(scope), &form, result_used);
    } catch (OrvaError& e) {
        close_level(e, called_what(form, *callee));
        throw;
    }
}

}  // namespace

// `result_used` false: the caller drops the result (a call statement), so a
// function that ends without `end` need not make its integer 0.
ValueRef run_call(const CallForm& form, const View& table, bool result_used) {
    NestingGuard nested;
    if (Value* c = callee_at_hand(form, table)) {
        if (c->type == Type::Func && !form.has_group) return call_function(form, table, ValueRef(c), result_used);
        if (plain_instantiation(form, *c)) {
            const ValueRef held(c);  // the class body may rebind its name
            return instantiate_at(form, table, *c);
        }
        if (takes_unary_form(form, *c)) return call_unary(form, table, form.last_unary);
    }
    return call_evaluated(form, table, result_used);
}

CallForm parse_call(std::string_view text, const Origin& origin) {
    CallForm form;
    std::vector<std::string> pieces = split_on(text.substr(text.empty() ? 0 : 1), '$');
    form.callee.text = pieces.empty() ? std::string() : pieces.front();
    form.callee.source = origin.source;
    form.callee.line = origin.first_line;
    std::size_t next = 1;
    if (next < pieces.size()) {
        form.has_args = true;
        std::string arg_text;
        for (std::size_t i = next; i < pieces.size(); ++i)
            if (pieces[i].empty() || pieces[i][0] != 'L') arg_text += "$" + pieces[i];
        arg_text = drop_front(drop_back(std::move(arg_text)), 2);
        try {
            form.args = std::move(tokenize(arg_text, 0, origin).lines.front().tokens);
            for (std::size_t i = 0; i < form.args.size(); ++i)
                if (!plain_argument(form.args[i])) {
                    form.settled_from = i;
                    form.args_run_code = true;
                }
        } catch (const ParseError& e) {
            form.args_error = std::make_shared<ParseError>(e);
        }
        ++next;
    }
    if (next < pieces.size()) {
        form.has_group = true;
        std::string group_text;
        for (std::size_t i = next; i < pieces.size(); ++i) group_text += "$" + pieces[i];
        group_text = drop_front(drop_back(std::move(group_text)), 3);
        try {
            Program names = tokenize(group_text, 0, origin);
            for (const Token& t : names.lines.front().tokens) form.group.push_back(Name::intern(t.text));
        } catch (const ParseError& e) {
            form.group_error = std::make_shared<ParseError>(e);
        }
    }
    form.one_argument = form.has_args && form.args.size() == 1 && !form.args_error && !form.group_error;
    return form;
}

ValueRef evaluate_call_or_digits(const Token& token, const View& table, char* digits, std::size_t& size) {
    if (token.text.empty() || token.text[0] != '$') return new_value();
    const CallForm& form = form_of(token);
    if (form.last_unary_text) {
        const Value* c = callee_at_hand(form, table);
        if (c && takes_unary_form(form, *c)) {
            NestingGuard nested;
            ValueRef hold;
            const Value* arg = evaluate_borrowed(form.args[0], table, true, hold);
            if (holds_number_alone(*arg)) {
                size = static_cast<std::size_t>(write_decimal(digits, arg->integer) - digits);
                return nullptr;
            }
            return apply_unary(form, form.last_unary, *arg);
        }
    }
    return run_call(form, table, true);
}

ValueRef evaluate_call_first(const Token& token, const View& table) {
    if (token.text.empty() || token.text[0] != '$') return new_value();
    return run_call(form_of_call(token), table, true);
}

void call_statement(const Token& token, const View& table) {
    if (const CallForm* form = token.call.get()) [[likely]] {
        run_call(*form, table, false);
        return;
    }
    if (token.text.empty() || token.text[0] != '$') return;
    run_call(form_of_call(token), table, false);
}

ValueRef evaluate_call(std::string_view token_text, const View& table) {
    if (token_text.empty() || token_text[0] != '$') return new_value();
    CallForm form = parse_call(token_text);
    return run_call(form, table, true);
}

ValueRef call_value(const Value& callee, VarTable scope, const CallForm* site, bool result_used) {
    switch (callee.type) {
        case Type::Func: {
            std::shared_ptr<const Program> parsed;
            const Program& program = function_body(callee, site, parsed);
            return run_held_body(program, std::move(scope), result_used);
        }
        case Type::Scaffold: return instantiate(callee, std::move(scope), site);
        case Type::Cfunc: {
            BuiltinFn fn = callee.cfunc();
            // The whole scope is the table: no caller's view, no positions.
            BuiltinCallScope in_call(nullptr);
            return fn ? fn(scope) : new_value();
        }
        default: return new_value();
    }
}

ValueRef make_scaffold(VarTable members, ValueRef origin) {
    ValueRef record = new_value();
    record->type = Type::Scaffold;
    // Every function member becomes a method of the new record.
    for (auto& entry : members) {
        if (entry.value && entry.value->type == Type::Func) {
            entry.value->is_method = true;
            entry.value->ext().owner = record;
        }
    }
    static const Name origin_name = Name::intern("origin");
    members.bind(origin_name, std::move(origin));
    set_members(*record, std::move(members));
    return record;
}

// A class body whose every line is blank or binds a new name to a literal
// or a function text, `NAME = 5`, `NAME = "x"`, `NAME = { ... }`, each name
// once. Run in a scope that holds none of the names, with the literals'
// texts bound as names nowhere, it makes a member of each, a fresh copy of
// its value, and nothing else: instantiation makes those members directly.
struct ClassPlan {
    struct Member {
        Name name;
        const Token* value;  // the right side
        ValueRef literal;    // its value; null for a function text
        // A function text's Program, which each new method remembers; null
        // when the text does not parse (its calls report that) or its
        // place is not known.
        std::shared_ptr<const Program> body;
    };
    std::vector<Member> members;  // in name order
    std::vector<Name> names;      // the members' names, in the same order
    mutable std::uint64_t unbound_version = ~std::uint64_t(0);  // g_odd_names_version when checked
    mutable std::uint64_t free_body = 0;  // the stamp of a caller's body found to bind none of them
};

namespace {

// The value of a literal operand token, or null when it is none or does not read.
ValueRef literal_value(const std::string& s) {
    const char c = s.empty() ? '\0' : s.front();
    if (c == '"' || c == '\'') return make_string(s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string());
    if (c == '$' || c == '(' || c == '{' || starts_like_name(s)) return nullptr;
    try {
        if (s.find('.') == std::string::npos) return make_integer(parse_int(s));
        return make_float(parse_float(s));
    } catch (const OrvaError&) {
        return nullptr;
    }
}

std::shared_ptr<const ClassPlan> plan_class(const Program& program) {
    auto plan = std::make_shared<ClassPlan>();
    for (const TokenLine& line : program.lines) {
        const Token* w[3];
        std::size_t n = 0;
        for (const Token& t : line.tokens)
            if (!t.text.empty() && n < 3) w[n++] = &t;
        if (n == 0) continue;
        if (n < 3 || !starts_like_name(w[0]->text) || is_keyword(w[0]->text) || w[1]->text.size() != 1)
            return nullptr;
        ClassPlan::Member m{Name::intern(w[0]->text), w[2], nullptr, nullptr};
        if (w[2]->text.front() != '{' && !(m.literal = literal_value(w[2]->text))) return nullptr;
        if (!m.literal && Origin(w[2]->source, w[2]->line).known()) {
            try {
                m.body = parse_cached(std::string(inside_braces(w[2]->text)), Origin(w[2]->source, w[2]->line));
            } catch (const ParseError&) {
            }
        }
        for (const ClassPlan::Member& other : plan->members)
            if (other.name == m.name) return nullptr;
        plan->members.push_back(std::move(m));
    }
    std::sort(plan->members.begin(), plan->members.end(),
              [](const ClassPlan::Member& a, const ClassPlan::Member& b) { return a.name < b.name; });
    for (const ClassPlan::Member& m : plan->members) plan->names.push_back(m.name);
    return plan;
}

// The new object the plan makes, as make_scaffold would make it of the
// members the body binds; null when the scope or a bound name keeps the
// plan from applying.
ValueRef object_by_plan(const ClassPlan& plan, const VarTable& scope, ValueRef origin) {
    if (plan.unbound_version != g_odd_names_version) {
        for (const ClassPlan::Member& m : plan.members)
            if (ever_bound_as_name(m.value->text)) return nullptr;
        plan.unbound_version = g_odd_names_version;
    }
    // The body's run would enter the built-ins over the scope.
    if (!scope.has_builtins_alone()) return nullptr;
    if (!scope.binds_none_of(plan.names, plan.free_body)) return nullptr;
    // What the body's first line would do before it runs.
    if (any_dirty_values()) View(scope).for_each_dirty(clear_unused_fields);
    static const Name origin_name = Name::intern("origin");
    ValueRef record = new_value();
    record->type = Type::Scaffold;
    VarTable members;
    bool origin_placed = false;
    for (const ClassPlan::Member& m : plan.members) {
        if (!origin_placed && !(m.name < origin_name)) {
            members.bind_last(origin_name, origin);
            origin_placed = true;
            if (m.name == origin_name) continue;  // "origin" replaces the member of that name
        }
        const Token& v = *m.value;
        if (m.literal) {
            members.bind_last(m.name, new_value(*m.literal));
        } else {
            ValueRef method = make_func(v.text, Origin(v.source, v.line));
            method->is_method = true;
            method->ext().owner = record;
            if (m.body) keep_body(*method, *m.body);
            members.bind_last(m.name, std::move(method));
        }
    }
    if (!origin_placed) members.bind_last(origin_name, std::move(origin));
    record->ext().members = std::move(members);
    return record;
}

}  // namespace

namespace {

// The new object, for a call scope with the content of `seen`;
// `scope_of_call()` makes the call scope itself, needed only when the
// class body runs.
template <class MakeScope>
ValueRef instantiate_seen_from(const Value& callee, const VarTable& seen, MakeScope&& scope_of_call,
                               const CallForm* site) {
    static const Name origin_name = Name::intern("origin");
    Value* origin = callee.members().find(origin_name);
    if (!origin) fail("cannot make an object", "the called scaffold has no \"origin\" member");
    ValueRef origin_ref(origin);
    // Class bodies are tokenized once per distinct text (the parse cache).
    const Origin written = written_at(callee);
    std::shared_ptr<const Program> parsed;
    const Program& program = held_body(origin->text, site, written, parsed);
    RunningBody running(program);
    if (!program.class_planned) {
        program.class_plan = plan_class(program);
        program.class_planned = true;
    }
    ValueRef object;
    if (program.class_plan) object = object_by_plan(*program.class_plan, seen, origin_ref);
    if (!object) {
        VarTable scope = scope_of_call();
        VarTable members;
        {
            FreshNesting own_count;
            execute(program, &scope, &members);
        }
        object = make_scaffold(std::move(members), std::move(origin_ref));
    }
    if (written.known()) object->ext().written = written;
    return new_value(*object);
}

}  // namespace

ValueRef instantiate(const Value& callee, VarTable scope, const CallForm* site) {
    return instantiate_seen_from(callee, scope, [&] { return std::move(scope); }, site);
}

ValueRef instantiate_from(const Value& callee, const View& view, const CallForm* site) {
    // A call scope of a view whose second table adds nothing is a layer
    // with the first one's content: the class plan can look at that one.
    if (!view.second->empty() && !view.second->same_body(*view.first))
        return instantiate(callee, view.call_scope(), site);
    return instantiate_seen_from(callee, *view.first, [&] { return view.call_scope(); }, site);
}
