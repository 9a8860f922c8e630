// Calls: taking a call token apart, arguments, the call scope, dispatch.
#include "core/call.h"

#include "core/error.h"
#include "core/evaluate.h"
#include "core/executor.h"
#include "core/helpers.h"
#include "core/limits.h"

namespace {

// Drops `n` characters from the front; a text shorter than that becomes empty.
std::string drop_front(std::string s, std::size_t n) { return n >= s.size() ? std::string() : s.substr(n); }
std::string drop_back(std::string s) {
    if (!s.empty()) s.pop_back();
    return s;
}

// "arg0", "arg1", ...: made once.
Name argument_name(std::size_t i) {
    static std::vector<Name> names;
    while (names.size() <= i) names.push_back(Name::intern("arg" + std::to_string(names.size())));
    return names[i];
}

std::shared_ptr<const CallForm> form_of(const Token& token) {
    if (!token.call) token.call = std::make_shared<CallForm>(parse_call(token.text));
    return token.call;
}

ValueRef run_call(const CallForm& form, const View& table) {
    NestingGuard nested;
    ValueRef callee = evaluate(form.callee, table, true);

    VarTable arguments;
    if (form.args_error) throw *form.args_error;
    if (form.has_args) {
        const std::vector<std::string>& params = callee->params();
        for (std::size_t i = 0; i < form.args.size(); ++i) {
            ValueRef arg = evaluate(form.args[i], table, true);
            // Each argument gets a record of its own.
            ValueRef record = arg->refs == 1 ? std::move(arg) : new_value(*arg);
            arguments.bind(i < params.size() ? Name::intern(params[i]) : argument_name(i), std::move(record));
        }
    }

    VarTable scope;
    if (form.group_error) throw *form.group_error;
    if (form.has_group) {
        for (const std::string& name : form.group)
            if (Value* v = table.find(name)) scope.bind(name, ValueRef(v));
    } else {
        scope = table.table();
    }
    overlay(scope, arguments);
    static const Name self = Name::intern("self");
    if (callee->is_method && callee->owner()) scope.bind(self, callee->extra->owner);
    return call_value(*callee, std::move(scope));
}

}  // namespace

CallForm parse_call(std::string_view text) {
    CallForm form;
    std::vector<std::string> pieces = split_on(text.substr(text.empty() ? 0 : 1), '$');
    form.callee.text = pieces.empty() ? std::string() : pieces.front();
    std::size_t next = 1;
    if (next < pieces.size()) {
        form.has_args = true;
        std::string arg_text;
        for (std::size_t i = next; i < pieces.size(); ++i)
            if (pieces[i].empty() || pieces[i][0] != 'L') arg_text += "$" + pieces[i];
        arg_text = drop_front(drop_back(std::move(arg_text)), 2);
        try {
            form.args = std::move(tokenize(arg_text).lines.front().tokens);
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
            Program names = tokenize(group_text);
            for (Token& t : names.lines.front().tokens) form.group.push_back(std::move(t.text));
        } catch (const ParseError& e) {
            form.group_error = std::make_shared<ParseError>(e);
        }
    }
    return form;
}

ValueRef evaluate_call(const Token& token, const View& table) {
    if (token.text.empty() || token.text[0] != '$') return new_value();
    std::shared_ptr<const CallForm> form = form_of(token);
    return run_call(*form, table);
}

ValueRef evaluate_call(std::string_view token_text, const View& table) {
    if (token_text.empty() || token_text[0] != '$') return new_value();
    CallForm form = parse_call(token_text);
    return run_call(form, table);
}

ValueRef call_value(const Value& callee, VarTable scope) {
    switch (callee.type) {
        case Type::Func: {
            const std::string& t = callee.text;
            std::string body = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string();
            std::shared_ptr<const Program> program = parse_cached(body);
            FreshNesting own_count;
            return execute_detached(*program, std::move(scope)).result();
        }
        case Type::Scaffold: return instantiate(callee, std::move(scope));
        case Type::Cfunc: {
            BuiltinFn fn = callee.cfunc();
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

ValueRef instantiate(const Value& callee, VarTable scope) {
    Value* origin = callee.members().find("origin");
    if (!origin) fail("cannot make an object", "the called scaffold has no \"origin\" member");
    ValueRef origin_ref(origin);
    const std::string& src = origin->text;
    std::string body = src.size() >= 2 ? src.substr(1, src.size() - 2) : std::string();
    // Class bodies are tokenized once per distinct text (the parse cache).
    std::shared_ptr<const Program> program = parse_cached(body);
    VarTable members;
    {
        FreshNesting own_count;
        execute(*program, &scope, &members);
    }

    ValueRef object = make_scaffold(std::move(members), std::move(origin_ref));
    return new_value(*object);
}
