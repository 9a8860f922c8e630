// Expressions: operands, left-to-right operator chains, `not`, truth.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/tokenizer.h"
#include "core/value.h"

// The tokens of an expression text: the first token line of the text, after
// a leading "(" and the last character are dropped. Empty tokens are kept.
struct Expr {
    std::vector<Token> tokens;
    // Per token, read once when the text is parsed: the operator it names
    // where it stands as one, and whether it is "not".
    std::vector<std::uint8_t> ops;
    std::vector<std::uint8_t> is_not;
    // Per token: whether it runs code when evaluated (a call, a block, a
    // group holding either). An expression with none of them is `plain`:
    // evaluating it changes no Value, so Values read from the tables can be
    // borrowed.
    std::vector<std::uint8_t> runs_code;
    bool plain = true;
    // The commonest shapes, told apart once: a lone operand, `a op b` that
    // runs no code, and `a op b` that does (their operator in `pair_op`).
    enum Shape : std::uint8_t { kGeneral, kOperand, kPlainPair, kPair };
    Shape shape = kGeneral;
    std::uint8_t pair_op = 0;
};

// The parsed form of an expression token, made on first use and kept.
const Expr& parse_expr_of(const Token& token);
inline const Expr& expr_of(const Token& token) {
    if (const Expr* e = token.expr.get()) [[likely]]
        return *e;
    return parse_expr_of(token);
}

// Operators by code; an empty text and an unknown text are told apart, as
// an empty pending operator just hands on its right side.
enum OpCode : std::uint8_t { kOpEmpty, kOpAdd, kOpSub, kOpMul, kOpDiv, kOpGt, kOpLt, kOpEq, kOpNe,
                             kOpGe, kOpLe, kOpOr, kOpAnd, kOpMember, kOpUnknown };
OpCode op_code(std::string_view op);

// Integer arithmetic wraps, as the operators do.
inline std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

// `l op r` of two integers. They compare exactly as the numeric comparison
// would; a division by 0 or of 0 gives 0, and INT64_MIN / -1 wraps.
[[gnu::always_inline]] inline bool integer_pair_result(std::int64_t l, std::int64_t r, OpCode op, std::int64_t& out) {
    // The commonest operators are tested one by one: a jump table shared by
    // every expression keeps guessing the last one's operator.
    if (op == kOpAdd) {
        out = wrap_add(l, r);
        return true;
    }
    if (op == kOpSub) {
        out = wrap_sub(l, r);
        return true;
    }
    if (op == kOpLt) {
        out = l < r;
        return true;
    }
    switch (op) {
        case kOpAdd: out = wrap_add(l, r); return true;
        case kOpSub: out = wrap_sub(l, r); return true;
        case kOpMul: out = wrap_mul(l, r); return true;
        case kOpDiv: out = l == 0 || r == 0 ? 0 : r == -1 ? wrap_sub(0, l) : l / r; return true;
        case kOpGt: out = l > r; return true;
        case kOpLt: out = l < r; return true;
        case kOpGe: out = l >= r; return true;
        case kOpLe: out = l <= r; return true;
        case kOpEq: out = l == r; return true;
        case kOpNe: out = l != r; return true;
        case kOpOr: out = l != 0 || r != 0; return true;
        case kOpAnd: out = l != 0 && r != 0; return true;
        default: return false;
    }
}

// `l op r` when `op` compares; false for the other operators.
[[gnu::always_inline]] inline bool integer_comparison(OpCode op, std::int64_t l, std::int64_t r, std::int64_t& out) {
    switch (op) {
        case kOpLt: out = l < r; return true;
        case kOpGt: out = l > r; return true;
        case kOpLe: out = l <= r; return true;
        case kOpGe: out = l >= r; return true;
        case kOpEq: out = l == r; return true;
        case kOpNe: out = l != r; return true;
        default: return false;
    }
}

std::shared_ptr<const Expr> parse_expr(std::string_view text);

// What an operand token that starts like a literal evaluates to while its
// text is bound as a name nowhere.
struct OperandCache {
    std::uint64_t unbound_version = ~std::uint64_t(0);  // g_odd_names_version when checked
    ValueRef literal;                                   // a string or number literal
    Name member;                                        // the string literal as a member name
    std::uint32_t member_place = ~std::uint32_t(0);     // where a member table had it last
};

// The value of an expression text. `run_blocks` decides whether a brace
// operand runs at once (true) or becomes a "func" value (false).
ValueRef evaluate(std::string_view text, const View& table, bool run_blocks);
// The same for a token of a Program, whose parsed form is kept on the token.
ValueRef evaluate(const Token& token, const View& table, bool run_blocks);
// The same as to_integer(*evaluate(...)), without making a Value for a
// last step that gives a number (a comparison, integer arithmetic).
std::int64_t evaluate_integer(const Token& token, const View& table, bool run_blocks);
// A call's callee: as evaluate, but a member read `(object -> name)` hands
// out the member itself, not a copy: the call only reads it.
ValueRef evaluate_callee(const Token& token, const View& table);
// The member `right` names in `left`, or a clear error. `right_token`, when
// given, is the operand `right` came from: a string literal there keeps its
// name for the next time.
Value& member_of(const Value& left, const Value& right, const Token* right_token = nullptr);
ValueRef evaluate_operand(const Token& token, const View& table, bool run_blocks);
// An operand without copying or counting: a bound name's Value or a
// literal's kept Value, borrowed; anything computed is kept in `hold`.
// The remembered cases are checked here, the rest out of line.
Value* operand_slow(const Token& token, const View& table, bool run_blocks, ValueRef& hold);
[[gnu::always_inline]] inline Value* operand_ptr(const Token& token, const View& table, bool run_blocks,
                                                 ValueRef& hold) {
    // Only a token that starts like a name remembers a look-up, and only
    // one that doesn't keeps a literal.
    if (table.remembers(token.lookup)) return token.lookup.cell->get();
    if (const OperandCache* o = token.operand.get(); o && o->literal && o->unbound_version == g_odd_names_version)
        return o->literal.get();
    if (const ValueRef* c = table.first->recall(token.name, token.lookup)) return c->get();
    return operand_slow(token, table, run_blocks, hold);
}
// The value of a call token (core/call.h). A token is taken apart only if
// it starts with "$", so one taken apart already goes straight to its call.
ValueRef run_call(const CallForm& form, const View& table, bool result_used);
ValueRef evaluate_call_first(const Token& token, const View& table);
inline ValueRef evaluate_call(const Token& token, const View& table) {
    if (const CallForm* form = token.call.get()) [[likely]]
        return run_call(*form, table, true);
    return evaluate_call_first(token, table);
}
// An operand that runs code: a call goes straight to it while no table
// anywhere binds its text as a name (operand_slow has checked that once).
inline bool goes_to_call(const Token& token) {
    const OperandCache* o = token.operand.get();
    return o && !o->literal && o->unbound_version == g_odd_names_version && token.text[0] == '$';
}
inline Value* running_operand(const Token& token, const View& table, bool run_blocks, ValueRef& hold) {
    if (goes_to_call(token)) {
        hold = evaluate_call(token, table);
        return hold.get();
    }
    return operand_ptr(token, table, run_blocks, hold);
}
// An operand whose value is at hand without any work: a name whose last
// look-up still holds, or a literal's kept Value. Null otherwise (then
// operand_ptr does the work); changes nothing.
[[gnu::always_inline]] inline Value* quick_operand(const Token& token, const View& table) {
    if (table.remembers(token.lookup)) return token.lookup.cell->get();
    if (const OperandCache* o = token.operand.get(); o && o->literal && o->unbound_version == g_odd_names_version)
        return o->literal.get();
    if (const ValueRef* c = table.first->recall(token.name, token.lookup)) return c->get();
    return nullptr;
}
// `a op b` of two such operands as a number, when that needs no Value (a
// comparison, arithmetic on integers): false when it does, or when an
// operand is not at hand. Fails as evaluating the pair would.
bool quick_integer(const Expr& expr, const View& table, std::int64_t& out);
// `a op b` where an operand runs code (an Expr::kPair), as evaluate gives it.
ValueRef evaluate_pair(const Expr& expr, const View& table);
// The same for the pair's two operands, read already.
bool pair_integer(const Value& left, const Value& right, OpCode op, std::int64_t& out);
// The same without counting a reference where none is needed: a bound
// name's Value or a literal's is borrowed and stays valid until a table
// changes or code runs; a computed Value is kept in `hold`.
Value* evaluate_borrowed(const Token& token, const View& table, bool run_blocks, ValueRef& hold);
Value* evaluate_borrowed(const Expr& expr, const View& table, bool run_blocks, ValueRef& hold);
// `(object -> "name")` with nothing to run, as evaluate_borrowed gives it: a
// member of an object at hand is borrowed as the object is; one of a Value
// made here is held.
Value* borrowed_member(const Expr& expr, const View& table, bool run_blocks, ValueRef& hold);
ValueRef apply_operator(const Value& left, const Value& right, std::string_view op);
ValueRef apply_operator(const Value& left, const Value& right, OpCode op);
