// Expressions: operands, left-to-right operator chains, `not`, truth.
#include "core/evaluate.h"

#include <cmath>

#include "core/call.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/executor.h"
#include "core/helpers.h"
#include "core/limits.h"
#include "core/suggest.h"

namespace {
std::shared_ptr<const Expr> parse_expr_at(std::string_view text, int depth, const Origin& origin);
}

const Expr& parse_expr_of(const Token& token) {
    if (!token.expr) token.expr = parse_expr_at(token.text, 0, Origin(token.source, token.line));
    return *token.expr;
}

namespace {

// Makes sure a borrowed operand outlives code that is about to run.
void pin(Value* v, ValueRef& hold) {
    if (hold.get() != v) hold = ValueRef(v);
}

// An operand read before code runs keeps the value it had when it was read:
// code that runs later may assign in place to a Value anything else holds
// (a variable, a member, a call's result that is a variable's own Value),
// so such a Value is copied now. A literal's kept Value is never assigned.
void freeze(Value*& v, ValueRef& hold, const Token& from) {
    if (hold.get() == v && v->refs == 1) return;
    if (from.operand && from.operand->literal.get() == v) return;
    hold = new_value(*v);
    v = hold.get();
}

// A Value of our own to change: operands may be shared with a variable.
ValueRef own(ValueRef v) { return v->refs == 1 ? v : new_value(*v); }

ValueRef flip_integer(ValueRef v, bool zero_or_less) {
    v = own(std::move(v));
    v->type = Type::Integer;
    bool off = zero_or_less ? v->integer <= 0 : v->integer == 0;
    v->integer = off ? 1 : 0;
    refresh_dirty(*v);
    return v;
}

bool truth(const Value& v);

bool mixed_integer_result(const Value& left, const Value& right, OpCode op, std::int64_t& out);
[[gnu::always_inline]] inline bool integer_result(const Value& left, const Value& right, OpCode op,
                                                  std::int64_t& out) {
    if (left.type == Type::Integer && right.type == Type::Integer)
        return integer_pair_result(left.integer, right.integer, op, out);
    return mixed_integer_result(left, right, op, out);
}

// Walks `[not] a op b` pairs left to right, each pair joined to the result
// so far by the operator between them. With `as_integer`, a last step that
// gives a number writes it there and the walk returns null.
ValueRef run_expr(const Expr& expr, const View& table, bool run_blocks, std::int64_t* as_integer) {
    // Only calls, groups and blocks nest; a plain expression adds no depth.
    if (!expr.plain) check_stack();
    const std::vector<Token>& t = expr.tokens;
    const std::size_t n = t.size();
    if (expr.shape == Expr::kOperand) return evaluate_operand(t[0], table, run_blocks);
    if (expr.shape == Expr::kPlainPair) {
        // `a op b` with nothing to run: both operands borrowed.
        ValueRef hold_a, hold_b;
        Value* a = operand_ptr(t[0], table, run_blocks, hold_a);
        Value* b = operand_ptr(t[2], table, run_blocks, hold_b);
        const auto op = static_cast<OpCode>(expr.pair_op);
        if (as_integer && integer_result(*a, *b, op, *as_integer)) return nullptr;
        // A member is handed out shared, as a bound name's Value is.
        if (op == kOpMember) return ValueRef(&member_of(*a, *b, &t[2]));
        return apply_operator(*a, *b, op);
    }
    if (expr.shape == Expr::kPair) {
        // `a op b` where an operand runs code: `a` keeps the value it had
        // when it was read.
        ValueRef hold_a, hold_b;
        Value* a = expr.runs_code[0] ? running_operand(t[0], table, run_blocks, hold_a)
                                     : operand_ptr(t[0], table, run_blocks, hold_a);
        if (expr.runs_code[2]) freeze(a, hold_a, t[0]);
        const auto op = static_cast<OpCode>(expr.pair_op);
        if (op == kOpAdd && called_text_form(t[2]) && goes_to_call(t[2])) {
            // `("n = " + $str$(n))`: the digits join the text with no string of their own.
            char digits[20];
            std::size_t size = 0;
            hold_b = evaluate_call_or_digits(t[2], table, digits, size);
            if (!hold_b) {
                if (a->type == Type::String) {
                    std::string s;
                    s.reserve(a->text.size() + size);
                    s.append(a->text).append(digits, size);
                    return make_string(std::move(s));
                }
                hold_b = make_string(std::string(digits, size));
            }
        }
        Value* b = hold_b               ? hold_b.get()
                   : expr.runs_code[2] ? running_operand(t[2], table, run_blocks, hold_b)
                                       : operand_ptr(t[2], table, run_blocks, hold_b);
        std::int64_t n_out;
        if (integer_result(*a, *b, op, n_out)) {
            if (as_integer) {
                *as_integer = n_out;
                return nullptr;
            }
            // A number made for this expression alone takes the result.
            for (ValueRef* h : {&hold_a, &hold_b})
                if (Value* v = h->get(); v && v->refs == 1 && v->type == Type::Integer && !v->dirty && !v->extra &&
                                          !v->is_method && v->items.empty() && v->text.empty()) {
                    v->integer = n_out;
                    return std::move(*h);
                }
            return make_integer(n_out);
        }
        if (op == kOpMember) return new_value(member_of(*a, *b, &t[2]));
        return apply_operator(*a, *b, op);
    }
    std::size_t i = 0;
    ValueRef result;
    int pending = -1;  // the operator joining the next pair to the result
    while (i < n) {
        bool negated = false;
        if (expr.is_not[i]) {
            negated = true;
            ++i;
        }
        if (i >= n) fail("incomplete expression", "an operand is missing after \"not\"");
        // Operands are borrowed while nothing can run code before they are used.
        ValueRef hold_a;
        Value* a = operand_ptr(t[i++], table, run_blocks, hold_a);
        if (pending >= 0 && pending != kOpEmpty) {
            hold_a = apply_operator(*result, *a, static_cast<OpCode>(pending));
            if (negated) hold_a = flip_integer(std::move(hold_a), false);
            a = hold_a.get();
        }
        if (i >= n) {
            pin(a, hold_a);
            result = std::move(hold_a);
            if (negated) {
                result = own(std::move(result));
                result->integer = result->integer == 0 ? 1 : 0;
                refresh_dirty(*result);
            }
            return result;
        }
        const std::size_t op_at = i++;
        if (i >= n) fail("incomplete expression", "an operand is missing after \"" + t[op_at].text + "\"");
        if (expr.runs_code[i]) freeze(a, hold_a, t[op_at - 1]);
        ValueRef hold_b;
        Value* b = expr.runs_code[i] ? running_operand(t[i], table, run_blocks, hold_b)
                                     : operand_ptr(t[i], table, run_blocks, hold_b);
        ++i;
        const auto op = static_cast<OpCode>(expr.ops[op_at]);
        if (i >= n && as_integer && !negated && integer_result(*a, *b, op, *as_integer)) return nullptr;
        if (op == kOpMember)
            result = new_value(member_of(*a, *b, &t[i - 1]));
        else
            result = apply_operator(*a, *b, op);
        if (negated) result = flip_integer(std::move(result), true);
        if (i < n)
            pending = expr.ops[i++];
        else
            break;
    }
    return result ? result : make_integer(0);
}

bool truth(const Value& v) { return to_integer(v) != 0; }

}  // namespace

namespace {

// Groups are looked into this deep to find whether they run code; a group
// nested deeper counts as running code, so that parsing stays linear.
constexpr int kPlainDepth = 4;

// `origin` is where the text starts: its tokens know their place, so that
// a function written in it knows its line.
std::shared_ptr<const Expr> parse_expr_at(std::string_view text, int depth, const Origin& origin) {
    std::string_view inner = text;
    if (!inner.empty() && inner.front() == '(') inner = inner.substr(1, inner.size() >= 2 ? inner.size() - 2 : 0);
    Program p = tokenize(inner, 0, origin);
    auto expr = std::make_shared<Expr>();
    expr->tokens = std::move(p.lines.front().tokens);
    for (Token& tok : expr->tokens) {
        expr->ops.push_back(op_code(tok.text));
        expr->is_not.push_back(tok.text == "not");
        const char c = tok.text.empty() ? '\0' : tok.text.front();
        bool runs = c == '$' || c == '{';
        if (c == '(') {
            // A group of plain operands runs nothing either. One whose text
            // does not parse fails when it is evaluated, in its turn.
            runs = true;
            if (depth < kPlainDepth) {
                try {
                    tok.expr = parse_expr_at(tok.text, depth + 1, Origin(tok.source, tok.line));
                    runs = !tok.expr->plain;
                } catch (const ParseError&) {
                }
            }
        }
        expr->runs_code.push_back(runs);
        if (runs) expr->plain = false;
    }
    const std::size_t n = expr->tokens.size();
    if (n == 1 && !expr->is_not[0]) expr->shape = Expr::kOperand;
    if (n == 3 && !expr->is_not[0]) {
        expr->shape = expr->plain ? Expr::kPlainPair : Expr::kPair;
        expr->pair_op = expr->ops[1];
    }
    return expr;
}

}  // namespace

std::shared_ptr<const Expr> parse_expr(std::string_view text) { return parse_expr_at(text, 0, Origin()); }

ValueRef evaluate(std::string_view text, const View& table, bool run_blocks) {
    return run_expr(*parse_expr(text), table, run_blocks, nullptr);
}

ValueRef evaluate(const Token& token, const View& table, bool run_blocks) {
    const Expr& e = expr_of(token);
    if (e.shape == Expr::kOperand) {
        if (e.plain) return evaluate_operand(e.tokens[0], table, run_blocks);
        ValueRef hold;
        Value* v = running_operand(e.tokens[0], table, run_blocks, hold);
        pin(v, hold);
        return hold;
    }
    // `(n - 1)` and the like: a new number, nothing else to make.
    if (std::int64_t n; quick_integer(e, table, n)) return make_integer(n);
    return run_expr(e, table, run_blocks, nullptr);
}

namespace {
// A plain group operand, `(k > 0)`, whose value is a number made without a
// Value, while its text is bound as a name nowhere.
bool quick_group(const Token& t, const View& table, std::int64_t& out) {
    const OperandCache* o = t.operand.get();
    const Expr* e = t.expr.get();
    return o && e && e->plain && o->unbound_version == g_odd_names_version && !t.text.empty() && t.text[0] == '(' &&
           quick_integer(*e, table, out);
}

// `a op b` where an operand is such a group: the group stands for an
// integer Value of its number.
[[gnu::noinline]] bool quick_integer_of_groups(const Expr& e, const View& table, std::int64_t& out) {
    std::int64_t numbers[2];
    Value* sides[2];
    for (int i = 0; i < 2; ++i) {
        const Token& t = e.tokens[i * 2];
        if (!(sides[i] = quick_operand(t, table))) {
            if (!quick_group(t, table, numbers[i])) return false;
        } else if (sides[i]->type == Type::Integer) {
            numbers[i] = sides[i]->integer;
            sides[i] = nullptr;
        }
    }
    const auto op = static_cast<OpCode>(e.pair_op);
    if (!sides[0] && !sides[1]) return integer_pair_result(numbers[0], numbers[1], op, out);
    // A number beside a float or a string.
    Value left, right;
    if (!sides[0]) {
        left.type = Type::Integer;
        left.integer = numbers[0];
        sides[0] = &left;
    }
    if (!sides[1]) {
        right.type = Type::Integer;
        right.integer = numbers[1];
        sides[1] = &right;
    }
    return integer_result(*sides[0], *sides[1], op, out);
}
}  // namespace

ValueRef evaluate_pair(const Expr& expr, const View& table) { return run_expr(expr, table, true, nullptr); }

bool pair_integer(const Value& left, const Value& right, OpCode op, std::int64_t& out) {
    return integer_result(left, right, op, out);
}

bool quick_integer(const Expr& e, const View& table, std::int64_t& out) {
    if (e.shape != Expr::kPlainPair) return false;
    Value* a = quick_operand(e.tokens[0], table);
    Value* b = a ? quick_operand(e.tokens[2], table) : nullptr;
    if (!b) return quick_integer_of_groups(e, table, out);
    return integer_result(*a, *b, static_cast<OpCode>(e.pair_op), out);
}

std::int64_t evaluate_integer(const Token& token, const View& table, bool run_blocks) {
    std::int64_t n = 0;
    const Expr& e = expr_of(token);
    if (e.shape == Expr::kOperand) {
        // A lone operand: its number, read where it is.
        ValueRef hold;
        const Value* v = operand_ptr(e.tokens[0], table, run_blocks, hold);
        return v->type == Type::Integer ? v->integer : to_integer(*v);
    }
    if (e.shape == Expr::kPlainPair) {
        // The common condition `a < b`: both operands borrowed, no Value made.
        ValueRef hold_a, hold_b;
        Value* a = operand_ptr(e.tokens[0], table, run_blocks, hold_a);
        Value* b = operand_ptr(e.tokens[2], table, run_blocks, hold_b);
        const auto op = static_cast<OpCode>(e.pair_op);
        if (integer_result(*a, *b, op, n)) return n;
        if (op == kOpMember) return to_integer(member_of(*a, *b, &e.tokens[2]));
        return to_integer(*apply_operator(*a, *b, op));
    }
    ValueRef v = run_expr(e, table, run_blocks, &n);
    return v ? to_integer(*v) : n;
}

OpCode op_code(std::string_view op) {
    switch (op.size()) {
        case 0: return kOpEmpty;
        case 1:
            switch (op[0]) {
                case '+': return kOpAdd;
                case '-': return kOpSub;
                case '*': return kOpMul;
                case '/': return kOpDiv;
                case '>': return kOpGt;
                case '<': return kOpLt;
            }
            break;
        case 2:
            if (op == "==") return kOpEq;
            if (op == "!=") return kOpNe;
            if (op == ">=") return kOpGe;
            if (op == "<=") return kOpLe;
            if (op == "or") return kOpOr;
            if (op == "->") return kOpMember;
            break;
        case 3:
            if (op == "and") return kOpAnd;
            break;
    }
    return kOpUnknown;
}

namespace {

bool mixed_integer_result(const Value& left, const Value& right, OpCode op, std::int64_t& out) {
    if (left.type == Type::String && right.type == Type::String && (op == kOpEq || op == kOpNe)) {
        // Two strings are equal when their texts are. Single characters (a
        // text walked byte by byte) are compared without a call.
        const std::size_t n = left.text.size();
        const bool same = n == right.text.size() &&
                          (n == 1 ? left.text[0] == right.text[0]
                                  : n == 0 || std::memcmp(left.text.data(), right.text.data(), n) == 0);
        out = op == kOpEq ? same : !same;
        return true;
    }
    switch (op) {
        case kOpGt: out = to_float(left) > to_float(right); return true;
        case kOpLt: out = to_float(left) < to_float(right); return true;
        case kOpGe: out = to_float(left) >= to_float(right); return true;
        case kOpLe: out = to_float(left) <= to_float(right); return true;
        case kOpEq: out = equals(left, right); return true;
        case kOpNe: out = !equals(right, left); return true;
        case kOpOr: out = truth(left) || truth(right); return true;
        case kOpAnd: out = truth(left) && truth(right); return true;
        default: return false;
    }
}

}  // namespace

namespace {

// A number literal; failing that, neither bound nor a number: most likely
// a mistyped or unset name, which the report says.
[[gnu::noinline]] ValueRef number_operand(const std::string& s, const View& table) {
    try {
        if (s.find('.') == std::string::npos) return make_integer(parse_int(s));
        return make_float(parse_float(s));
    } catch (OrvaError& e) {
        if (e.detail == "invalid argument" && starts_like_name(s)) e.hint = unbound_name_hint(s, table);
        throw;
    }
}

// The operand forms after the look-up: literals, calls, groups, blocks.
// `constant` tells whether the value depends on the text alone.
ValueRef unbound_operand(const Token& token, const View& table, bool run_blocks, bool& constant) {
    const std::string& s = token.text;
    char c = s.empty() ? '\0' : s.front();
    constant = false;
    if (c == '$') return evaluate_call(token, table);
    if (c == '(') {
        NestingGuard nested;
        return evaluate(token, table, true);
    }
    if (c == '{') {
        if (!run_blocks) return make_func(s, Origin(token.source, token.line));
        NestingGuard nested;
        return execute_block(token, table.table()).result();
    }
    constant = true;
    if (c == '"' || c == '\'') return make_string(s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string());
    return number_operand(s, table);
}

}  // namespace

// A bound name wins over every literal form, so a variable named "5"
// shadows the number 5. Texts that don't start like a name are bound
// almost never: their look-up is skipped while no table anywhere ever
// bound that text, and a literal's value is kept on its token.
//
// The operand is the bound Value itself, not a copy: whoever keeps or
// changes an evaluated Value copies it first when something else holds it
// too (see `own`, `assign`).
Value* operand_slow(const Token& token, const View& table, bool run_blocks, ValueRef& hold) {
    const std::string& s = token.text;
    bool constant = false;
    if (starts_like_name(s)) {
        if (const ValueRef* bound = table.find_and_remember(name_of(token), token.lookup)) return bound->get();
        hold = unbound_operand(token, table, run_blocks, constant);
        return hold.get();
    }
    if (!token.operand) token.operand = std::make_shared<OperandCache>();
    OperandCache& cache = *token.operand;
    if (cache.unbound_version != g_odd_names_version) {
        if (const ValueRef* bound = table.find_ref(Name::lookup(s))) return bound->get();
        if (ever_bound_as_name(s)) {
            hold = unbound_operand(token, table, run_blocks, constant);
            return hold.get();
        }
        cache.unbound_version = g_odd_names_version;
    }
    if (cache.literal) return cache.literal.get();
    if (!s.empty() && s.front() == '$') {
        // A call: straight to it.
        hold = evaluate_call(token, table);
        return hold.get();
    }
    hold = unbound_operand(token, table, run_blocks, constant);
    if (constant) cache.literal = new_value(*hold);
    return hold.get();
}

ValueRef evaluate_operand(const Token& token, const View& table, bool run_blocks) {
    ValueRef hold;
    Value* v = operand_ptr(token, table, run_blocks, hold);
    pin(v, hold);
    return hold;
}

Value* evaluate_borrowed(const Token& token, const View& table, bool run_blocks, ValueRef& hold) {
    return evaluate_borrowed(expr_of(token), table, run_blocks, hold);
}

Value* evaluate_borrowed(const Expr& e, const View& table, bool run_blocks, ValueRef& hold) {
    if (e.shape == Expr::kOperand)
        return e.plain ? operand_ptr(e.tokens[0], table, run_blocks, hold)
                       : running_operand(e.tokens[0], table, run_blocks, hold);
    hold = run_expr(e, table, run_blocks, nullptr);
    return hold.get();
}

Value* borrowed_member(const Expr& e, const View& table, bool run_blocks, ValueRef& hold) {
    ValueRef hold_object, hold_name;
    Value* object = operand_ptr(e.tokens[0], table, run_blocks, hold_object);
    Value* name = operand_ptr(e.tokens[2], table, run_blocks, hold_name);
    Value* member = &member_of(*object, *name, &e.tokens[2]);
    if (hold_object) hold = ValueRef(member);
    return member;
}

namespace {
// member_of when the member was not where its literal found it before:
// the name is looked up, or the error made, out of line.
[[gnu::noinline]] Value& member_looked_up(const Value& left, const Value& right, OperandCache* literal) {
    std::string name = right.type == Type::String ? std::string() : to_text(right);
    const std::string& key = right.type == Type::String ? right.text : name;
    Value* member = nullptr;
    if (!literal || !literal->member) {
        Name n = Name::lookup(key);
        if (literal && n) literal->member = n;
        member = left.members().find(n);
    }
    if (!member) {
        if (left.members().empty()) {
            OrvaError e("no such member", "\"" + key + "\" read from a value without members");
            const std::string& type = type_name(left.type);
            e.hint = "the left side of \"->\" is " + (type.empty() ? std::string("an emptied value") : (type[0] == 'i' || type[0] == 'u' ? "an " : "a ") + type) +
                     ", not an object or a class";
            throw e;
        }
        OrvaError e("no such member", "\"" + key + "\"");
        e.hint = "the members are:";
        std::size_t shown = 0;
        for (const auto& entry : left.members()) {
            if (++shown > 12) {
                e.hint += " ...";
                break;
            }
            e.hint += (shown == 1 ? " " : ", ") + entry.name.text();
        }
        throw e;
    }
    return *member;
}
}  // namespace

Value& member_of(const Value& left, const Value& right, const Token* right_token) {
    OperandCache* literal = right_token && right_token->operand && right_token->operand->literal.get() == &right
                                ? right_token->operand.get()
                                : nullptr;
    // A literal name found before is tried where it was found.
    if (literal && literal->member) {
        const ValueRef* cell = left.members().find_cell_near(literal->member, literal->member_place);
        if (cell && *cell) return **cell;
    }
    return member_looked_up(left, right, literal);
}

ValueRef evaluate_callee(const Token& token, const View& table) {
    const Expr& e = expr_of(token);
    if (e.shape == Expr::kPlainPair && e.pair_op == kOpMember) {
        // `(object -> "name")` with nothing to run: both sides borrowed.
        ValueRef hold;
        Value* member = borrowed_member(e, table, true, hold);
        return member == hold.get() ? std::move(hold) : ValueRef(member);
    }
    if (e.tokens.size() == 3 && !e.is_not[0] && e.ops[1] == kOpMember) {
        check_stack();
        ValueRef object = evaluate_operand(e.tokens[0], table, true);
        ValueRef name = evaluate_operand(e.tokens[2], table, true);
        return ValueRef(&member_of(*object, *name, &e.tokens[2]));
    }
    if (e.shape == Expr::kOperand) return evaluate_operand(e.tokens[0], table, true);
    return run_expr(e, table, true, nullptr);
}

ValueRef apply_operator(const Value& left, const Value& right, std::string_view op) {
    return apply_operator(left, right, op_code(op));
}

ValueRef apply_operator(const Value& left, const Value& right, OpCode op) {
    if (left.type == Type::Integer && right.type == Type::Integer) {
        std::int64_t n;
        if (integer_result(left, right, op, n)) return make_integer(n);
    }
    const bool either_float = left.type == Type::Float || right.type == Type::Float;
    switch (op) {
        case kOpAdd:
            if (left.type == Type::String && right.type == Type::String) {
                std::string s;
                s.reserve(left.text.size() + right.text.size());
                s.append(left.text).append(right.text);
                return make_string(std::move(s));
            }
            if (either_float) return make_float(to_float(left) + to_float(right));
            return make_integer(wrap_add(to_integer(left), to_integer(right)));
        case kOpSub:
            if (either_float) return make_float(to_float(left) - to_float(right));
            return make_integer(wrap_sub(to_integer(left), to_integer(right)));
        case kOpMul:
            if (left.type == Type::String && right.type == Type::Integer)
                return make_string(repeat_text(left.text, right.integer));
            if (either_float) return make_float(to_float(left) * to_float(right));
            return make_integer(wrap_mul(to_integer(left), to_integer(right)));
        case kOpDiv:
            if (either_float) {
                long double l = to_float(left), r = to_float(right);
                return make_float(l == 0 || r == 0 ? 0.0L : l / r);
            } else {
                std::int64_t l = to_integer(left), r = to_integer(right);
                if (l == 0 || r == 0) return make_integer(0);
                if (r == -1) return make_integer(wrap_sub(0, l));  // INT64_MIN / -1 wraps
                return make_integer(l / r);
            }
        case kOpGt: return make_integer(to_float(left) > to_float(right));
        case kOpLt: return make_integer(to_float(left) < to_float(right));
        case kOpEq: return make_integer(equals(left, right));
        case kOpNe: return make_integer(!equals(right, left));
        case kOpGe: return make_integer(to_float(left) >= to_float(right));
        case kOpLe: return make_integer(to_float(left) <= to_float(right));
        case kOpOr: return make_integer(truth(left) || truth(right));
        case kOpAnd: return make_integer(truth(left) && truth(right));
        case kOpMember: return new_value(member_of(left, right));
        case kOpEmpty:
        case kOpUnknown: break;
    }
    return new_value();  // no such operator: "unspecified"
}
