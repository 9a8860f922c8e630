// Calls: taking a call token apart, arguments, the call scope, dispatch.
#pragma once
#include <string>
#include <vector>

#include "core/error.h"
#include "core/tokenizer.h"
#include "core/value.h"

// A call token taken apart once; it depends on the token's text alone.
struct CallForm {
    Token callee;                     // the name part, evaluated as an expression
    bool has_args = false;
    std::vector<Token> args;          // argument tokens, empty ones included
    bool has_group = false;
    std::vector<Name> group;          // names of the variable group
    // An unbalanced argument or group text fails when the call reaches it,
    // after what runs before it (the callee, the arguments) has run.
    std::shared_ptr<const ParseError> args_error, group_error;
    // Arguments from this index on are evaluated after the last one that
    // runs code (a call, a group, a block): nothing can change them before
    // the callee starts.
    std::size_t settled_from = 0;
    bool args_run_code = false;  // some argument is a call, a block or a group holding one
    bool one_argument = false;   // one argument that reads, and no group or one that reads
    // The body this call site ran last, tokenized: a call site nearly always
    // calls the same function, and comparing texts costs less than hashing.
    mutable std::string last_body;
    mutable Origin last_written;
    mutable std::weak_ptr<const Program> last_program;
    mutable const Program* last_program_at = nullptr;  // what last_program points to
    // What the built-in this site called last is (see builtins/registry.h).
    mutable BuiltinFn last_builtin = nullptr;
    mutable bool last_reads_scope = false, last_changes_arguments = false;
    mutable UnaryBuiltinFn last_unary = nullptr;
    mutable bool last_unary_text = false;  // that form is str's, which builds text
};

// `origin` is where the token stands: its parts know their place.
CallForm parse_call(std::string_view token_text, const Origin& origin = {});

// The token taken apart, once: kept on the token.
const CallForm& form_of_call(const Token& token);

// The value of a call token (starting with "$") against the caller's table:
// evaluate_call(token, table), in core/evaluate.h.
ValueRef evaluate_call(std::string_view token_text, const View& table);
// The same, but `$str$(x)` of an integer that holds nothing but its number,
// through the built-in's one-argument form at hand, makes no Value: its
// digits go to `digits` (room for 20), `size` says how many, and the
// result is null. Text is built that way, `s += $str$(n)`.
ValueRef evaluate_call_or_digits(const Token& token, const View& table, char* digits, std::size_t& size);
// Whether the call token went to str's one-argument form when it ran last:
// only then is evaluate_call_or_digits worth asking.
inline bool called_text_form(const Token& token) {
    const CallForm* form = token.call.get();
    return form && form->last_unary_text;
}
// A call token as a statement: the same, its result dropped.
void call_statement(const Token& token, const View& table);

// Runs `callee` in `scope`, which the call hands over: a function body, an
// instantiation, or a built-in. Other types give an unspecified Value.
// `site`, when given, keeps the tokenized body for the next call.
// With `result_used` false the result may be null (the caller drops it).
ValueRef call_value(const Value& callee, VarTable scope, const CallForm* site = nullptr, bool result_used = true);

// A new class or object record with these members, its functions made its
// methods, and "origin" bound to `origin`.
ValueRef make_scaffold(VarTable members, ValueRef origin);

// Makes a new object from a class or an object record.
ValueRef instantiate(const Value& callee, VarTable scope, const CallForm* site = nullptr);
// The same for a call without arguments from `view`, as with its call scope.
ValueRef instantiate_from(const Value& callee, const View& view, const CallForm* site);
