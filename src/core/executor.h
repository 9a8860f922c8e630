// Statement executor: the run loop, its tables, assignment and the block statements.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "core/tokenizer.h"
#include "core/value.h"

struct ExecResult {
    ValueRef value;         // the `end` value; null stands for the integer 0
    bool returned = false;  // the run stopped at an `end`, its own or a nested body's

    // The run's value, as a caller that uses it sees it.
    ValueRef result() const { return value ? value : make_integer(0); }
};

// Runs `program`. It works on copies of `outer` and `own` (either may be
// null) and writes them back when it ends; a run without `own` drops the
// names it bound first.
ExecResult execute(const Program& program, VarTable* outer, VarTable* own);
// Runs with an outer table that nobody reads back (a call scope, a block view).
ExecResult execute_detached(const Program& program, VarTable outer);
// A function body run in its call scope: the value of its `end`, or the
// integer 0 (null when `result_used` is false: the caller drops it).
// `first`: the lines before that step were decided already (a leading
// guard, see Program::leading_guard).
ValueRef run_function_body(const Program& program, VarTable&& scope, bool result_used, std::size_t first = 0);
// The native form of a library function, for a call whose body would run
// in `scope`: its result, or null when the body must run (see
// core/native_library.h).
struct NativeForm;
ValueRef run_native_body(const NativeForm& form, VarTable&& scope);
// A brace token's inside run at once with `outer` as its outer table.
ExecResult execute_block(const Token& block, VarTable outer);
// The Program inside a brace token (first and last characters dropped).
const Program& body_of(const Token& block);

// The state of one run, shared with the statement handlers.
struct Run {
    VarTable outer;  // working copy of the outer table, built-ins entered
    VarTable own;    // working copy of the own table
    ValueRef result;  // null until an `end` sets it: the integer 0
    bool returned = false;

    View view() const { return View(outer, own); }
    // The Value a statement's NAME refers to: outer table first, then own.
    Value* lookup(Name name) const;
    ValueRef lookup_or_fail(const Token& name, std::string_view statement) const;
    // Binds NAME where it already lives: outer table if it has it, else own.
    void bind(Name name, ValueRef v);
    void bind(const Token& name, ValueRef v) { bind(name_of(name), std::move(v)); }
    // The same for a statement's DEST: found at once where it was bound last.
    void bind_to(const Token& dest, ValueRef v);
};

// Statement handlers: `words` are the non-empty tokens after the keyword.
// The first non-empty tokens of a line: no statement form reads more than
// four, and the rest are ignored. A view of the line's own tokens.
struct Words {
    static constexpr std::size_t kKept = TokenLine::kWords;
    const Token* const* w = nullptr;
    std::size_t n = 0;

    std::size_t size() const { return n; }
    bool empty() const { return n == 0; }
    const Token* operator[](std::size_t i) const { return w[i]; }
    Words after_first() const { return n ? Words{w + 1, n - 1} : *this; }
};
void statement_list(Run& run, const Words& words);
void statement_add(Run& run, const Words& words);
void statement_index(Run& run, const Words& words);
void statement_where(Run& run, const Words& words);
void statement_remove(Run& run, const Words& words);
void statement_exec(Run& run, const Words& words);
// exec's text run in the statement's tables; `operand` tells where it came from.
void exec_text(Run& run, const Token& operand, const std::string& code);
Origin exec_origin(const Token& operand, const std::string& code);
void statement_also(Run& run, const Words& words);
void statement_class(Run& run, const Words& words);
void statement_delete(Run& run, const Words& words);

// Ends with a clear error when a statement lacks one of its tokens.
[[noreturn]] void incomplete_statement(std::string_view statement, std::string_view form);
inline void need_words(const Words& words, std::size_t count, std::string_view statement, std::string_view form) {
    if (words.size() < count) incomplete_statement(statement, form);
}
// Copies `v` into `target` in place; a Value nobody else holds is moved.
void assign(Value& target, ValueRef v);
