// Statement executor: the run loop, its tables, assignment and the block statements.
#include "core/executor.h"

#include <cstring>
#include <new>

#include "builtins/registry.h"
#include "core/attention.h"
#include "core/call.h"
#include "core/convert.h"
#include "core/error.h"
#include "core/evaluate.h"
#include "core/helpers.h"
#include "core/interrupt.h"
#include "core/limits.h"
#include "core/native_library.h"
#include "core/out_of_memory.h"
#include "core/suggest.h"

namespace {

// What a line does, decided once from its first word: a keyword's
// statement, a call, or an assignment.
enum class Form : std::int8_t { Assign, Call, Blank, Compare, Each, Until, End, Add, Remove, List, Where, Index,
                                Exec, Also, Class, Delete };

Form keyword_by_text(const std::string& w) {
    switch (w.size()) {
        case 3:
            if (w == "end") return Form::End;
            if (w == "add") return Form::Add;
            break;
        case 4:
            if (w == "each") return Form::Each;
            if (w == "list") return Form::List;
            if (w == "exec") return Form::Exec;
            if (w == "also") return Form::Also;
            break;
        case 5:
            if (w == "until") return Form::Until;
            if (w == "where") return Form::Where;
            if (w == "index") return Form::Index;
            if (w == "class") return Form::Class;
            break;
        case 6:
            if (w == "remove") return Form::Remove;
            if (w == "delete") return Form::Delete;
            break;
        case 7:
            if (w == "compare") return Form::Compare;
            break;
    }
    return Form::Assign;
}

// The statement as the error report shows it; a huge one is cut short.
std::string join_words(const TokenLine& line) {
    constexpr std::size_t kShown = 300;
    std::string s;
    for (const Token& t : line.tokens) {
        if (t.text.empty()) continue;
        if (!s.empty()) s += ' ';
        // A token over several lines shows its line ends as "\n".
        for (char c : t.text) {
            if (c == '\n')
                s += "\\n";
            else
                s += c;
            if (s.size() > kShown) {
                s.resize(kShown);
                return s + "...";
            }
        }
    }
    return s;
}

// The block view: every entry of the outer table, then the own table's over it.
VarTable block_view(const Run& run) { return merged(run.own, run.outer); }

void take_return(Run& run, ExecResult& body) {
    if (!body.returned) return;
    run.result = std::move(body.value);
    run.returned = true;
}

// "name not bound", with the visible name nearest to `name` as the hint.
[[noreturn]] void fail_unbound(std::string detail, std::string_view name, const View& view) {
    OrvaError e("name not bound", std::move(detail));
    std::string close = closest_name(name, view);
    if (!close.empty()) e.hint = "did you mean \"" + close + "\"?";
    throw e;
}

// The errors of a member path, out of line.
[[noreturn, gnu::noinline]] void unbound_path(const Run& run, const Token& target, const Token& first) {
    fail_unbound("\"" + first.text + "\" in the member path " + target.text, first.text, run.view());
}
[[noreturn, gnu::noinline]] void missing_member(const Token& target, const Token& member) {
    fail("no such member", "\"" + member.text + "\" in the member path " + target.text);
}

ValueRef resolve_member_path(Run& run, const Token& target) {
    // The path's names are the group's tokens, as an expression reads them.
    const std::vector<Token>& names = expr_of(target).tokens;
    const ValueRef* cell = run.view().find_ref(name_of(names.front()), names.front().lookup);
    Value* v = cell ? cell->get() : nullptr;
    if (!v) unbound_path(run, target, names.front());
    ValueRef current(v);
    for (std::size_t i = 1; i < names.size(); ++i) {
        const ValueRef* cell = current->members().find_cell_near(name_of(names[i]), names[i].lookup.place);
        Value* m = cell ? cell->get() : nullptr;
        if (!m) missing_member(target, names[i]);
        current = ValueRef(m);
    }
    return current;
}

// A number, a string or an unspecified Value with nothing but its own fields.
bool holds_nothing_else(const Value& v) {
    return !v.dirty && !v.extra && !v.is_method && v.items.empty();
}

// `n += k` or `n -= k` on an integer, wrapping as the operators do.
inline void add_in_place(Value& target, std::int64_t k, char op) {
    auto a = static_cast<std::uint64_t>(target.integer), b = static_cast<std::uint64_t>(k);
    target.integer = static_cast<std::int64_t>(op == '+' ? a + b : a - b);
}

// A condition's number, read without a Value when it is a pair at hand.
inline std::int64_t condition_value(const Token& condition, const View& view) {
    std::int64_t n;
    const Expr* e = condition.expr.get();
    if (e && e->shape == Expr::kPlainPair) {
        // `i < n` of two integers at hand, read here. The comparisons are
        // integer_pair_result's, tested first: a condition seldom adds.
        Value* a = quick_operand(e->tokens[0], view);
        Value* b = a ? quick_operand(e->tokens[2], view) : nullptr;
        if (b) {
            const auto op = static_cast<OpCode>(e->pair_op);
            if (a->type == Type::Integer && b->type == Type::Integer && integer_comparison(op, a->integer, b->integer, n))
                return n;
            if (pair_integer(*a, *b, op, n)) return n;
            return evaluate_integer(condition, view, true);
        }
    }
    if (e && quick_integer(*e, view, n)) return n;
    return evaluate_integer(condition, view, true);
}

// `s += "x"` and `n += 1` on a plain string or integer: the same result as
// computing a new value and copying it in, without building the copy.
// The text's growth is out of line: inlined, its registers would be saved
// and restored on every integer update too.
[[gnu::noinline]] void append_in_place(Value& target, const Value& value) { target.text += value.text; }
inline bool update_in_place(Value& target, const Value& value, char op) {
    if (target.dirty || target.extra || target.is_method || target.type != value.type) return false;
    if (target.type == Type::Integer) {
        if (op != '+' && op != '-') return false;
        add_in_place(target, value.integer, op);
        return true;
    }
    if (op == '+' && target.type == Type::String) {
        append_in_place(target, value);
        return true;
    }
    return false;
}

Words words_of(const TokenLine& line) { return Words{line.words, static_cast<std::size_t>(line.word_count)}; }

// The end of an assignment once the target is known: `value` is the right
// side's value, held in `hold` when it was made for this line.
[[gnu::always_inline]] inline void finish_assign(const TokenLine& line, Value& target, Value* value, ValueRef& hold) {
    if (line.compound) {
        if (update_in_place(target, *value, line.compound_op)) return;
        hold = apply_operator(target, *value, static_cast<OpCode>(line.compound_code));
        value = hold.get();
    }
    if (value != hold.get()) hold = ValueRef(value);
    assign(target, std::move(hold));
}

// `x = (a < b)`, `k += (c == d)` and the like, of numbers and strings at
// hand, into a target with nothing but its own fields: the number goes
// straight in, as a new integer Value copied in would leave it.
bool assign_quick_integer(const TokenLine& line, const Expr& right, const View& view, Value& target) {
    std::int64_t n;
    if (line.compound) {
        if (target.type != Type::Integer || (line.compound_op != '+' && line.compound_op != '-')) return false;
        if (!quick_integer(right, view, n)) return false;
        add_in_place(target, n, line.compound_op);
        return true;
    }
    if (!quick_integer(right, view, n)) return false;
    target.type = Type::Integer;
    target.integer = n;
    std::memset(target.floating_bytes, 0, kFloatBytes);
    target.text.clear();
    return true;
}

// `s += CALL`, where the call is an operand that goes straight to the call
// (see running_operand): the digits of `$str$(n)` go onto the text where
// it is, as adding the string they make would put them. False, with
// nothing done, when the operand is not such a call.
bool append_call(const Token& call, const View& view, Value& target, const TokenLine& line) {
    if (!goes_to_call(call)) return false;
    char digits[20];
    std::size_t size = 0;
    ValueRef hold = evaluate_call_or_digits(call, view, digits, size);
    if (!hold) {
        if (target.type == Type::String && !target.dirty && !target.extra && !target.is_method) {
            target.text.append(digits, size);
            return true;
        }
        hold = make_string(std::string(digits, size));
    }
    finish_assign(line, target, hold.get(), hold);
    return true;
}

// TARGET OP EXPR, in general.
void line_assign(Run& run, const TokenLine& line) {
    const Words w = words_of(line);
    need_words(w, 3, "assignment", "TARGET OP EXPR");
    const Token& target_token = *w[0];
    // A plain right side runs no code, so the target can be borrowed from
    // its table; otherwise it is held while the right side runs.
    const Expr& right = line.right ? *line.right : expr_of(*w[2]);
    const bool plain = right.plain;
    const View view = run.view();
    ValueRef pinned;
    Value* target;
    if (line.member_target) {
        pinned = resolve_member_path(run, target_token);
        target = pinned.get();
    } else if (const ValueRef* cell = view.find_ref(name_of(target_token), target_token.lookup); cell && *cell) {
        target = cell->get();
        if (!plain) pinned = *cell;
    } else {
        pinned = new_value();
        run.own.bind(name_of(target_token), pinned);
        target = pinned.get();
    }
    if (right.shape == Expr::kPlainPair && right.pair_op != kOpMember && holds_nothing_else(*target) &&
        assign_quick_integer(line, right, view, *target))
        return;
    if (line.compound && line.right_operand && called_text_form(*line.right_operand) && line.compound_op == '+' &&
        append_call(*line.right_operand, view, *target, line))
        return;
    ValueRef hold;
    const bool member = right.shape == Expr::kPlainPair && right.pair_op == kOpMember;
    Value* value = member                ? borrowed_member(right, view, false, hold)
                   : !line.right_operand ? evaluate_borrowed(right, view, false, hold)
                   : plain               ? operand_ptr(*line.right_operand, view, false, hold)
                                         : running_operand(*line.right_operand, view, false, hold);
    finish_assign(line, *target, value, hold);
}

// NAME OP OPERAND with a name that is bound and an operand that runs no
// code: `i += 1`, `x = y`. Nothing runs between reading the target and
// assigning it, so both are borrowed.
[[gnu::noinline]] void assign_plain_slow(Run& run, const TokenLine& line) {
    const View view = run.view();
    const Token& t = *line.words[0];
    const ValueRef* cell = view.find_ref(name_of(t), t.lookup);
    if (!cell || !*cell) return line_assign(run, line);
    ValueRef hold;
    Value* value = operand_ptr(*line.right_operand, view, false, hold);
    finish_assign(line, **cell, value, hold);
}

void line_assign_plain(Run& run, const TokenLine& line) {
    // With both sides at hand: `n += 1` and `s += t` on numbers and strings
    // of their own change the target where it is, `x = y` copies.
    const View view = run.view();
    if (Value* value = quick_operand(*line.right_operand, view)) {
        const Token& t = *line.words[0];
        const ValueRef* cell = view.remembers(t.lookup) ? t.lookup.cell : view.first->recall(t.name, t.lookup);
        if (cell && *cell) {
            Value& target = **cell;
            if (line.compound) {
                if (update_in_place(target, *value, line.compound_op)) return;
            } else {
                assign(target, ValueRef(value));
                return;
            }
        }
    }
    assign_plain_slow(run, line);
}

// `(obj name) OP OPERAND` with an operand that runs no code: the member is
// changed where it is, as line_assign would change it.
void line_assign_member_plain(Run& run, const TokenLine& line) {
    Value* value = quick_operand(*line.right_operand, run.view());
    if (!value) return line_assign(run, line);
    const ValueRef target = resolve_member_path(run, *line.words[0]);
    if (line.compound && update_in_place(*target, *value, line.compound_op)) return;
    ValueRef hold;
    finish_assign(line, *target, value, hold);
}

// end [EXPR]
void line_end(Run& run, const TokenLine& line) {
    if (line.word_count >= 2)
        run.result = evaluate(*line.words[1], run.view(), true);
    else
        run.result = nullptr;
    run.returned = true;
}

// end (A op B), where an operand runs code: `end ($f$(n) + 1)`.
void line_end_pair(Run& run, const TokenLine& line) {
    run.result = evaluate_pair(*line.right, run.view());
    run.returned = true;
}

// end OPERAND, of an operand that runs no code: its Value, not a copy (a
// caller that keeps or changes a result copies it when it is shared).
inline ValueRef plain_end_value(const TokenLine& line, const View& view) {
    ValueRef hold;
    Value* v = operand_ptr(*line.right_operand, view, true, hold);
    return v == hold.get() ? std::move(hold) : ValueRef(v);
}
void line_end_plain(Run& run, const TokenLine& line) {
    run.result = plain_end_value(line, run.view());
    run.returned = true;
}

void line_call(Run& run, const TokenLine& line) { call_statement(*line.words[0], run.view()); }

void line_blank(Run&, const TokenLine&) {}

void run_program(Run& run, const Program& program);
inline void run_steps(Run& run, const Program& program);
inline void run_step(Run& run, const TokenLine& line);
inline bool between_lines_due();
void between_lines(const Run& run);
bool binds_nothing(const Program& program);
void plan_program(const Program& program);

// A block in tables of its own; its `end` ends the run.
[[gnu::noinline]] void run_block_detached(Run& run, const Program& body) {
    ExecResult result = execute_detached(body, block_view(run));
    take_return(run, result);
}

void line_compare(Run& run, const TokenLine& line) {
    const Words w = words_of(line);
    need_words(w, 3, "compare", "compare EXPR BLOCK");
    if (condition_value(*w[1], run.view()) == 0) return;
    NestingGuard nested;
    const Program& body = body_of(*w[2]);
    // A block that binds no name, seen from a run whose own table adds
    // nothing to its outer one, sees exactly what this run sees: it runs
    // here, without tables of its own. (Its `end` ends this run.)
    if ((run.own.empty() || run.own.same_body(run.outer)) && binds_nothing(body)) {
        run_program(run, body);
        return;
    }
    run_block_detached(run, body);
}

// `compare EXPR { end x }`, the guard at the top of so many functions, as
// planned: its block is known to be that one plain `end`, which runs here
// directly, without the stack check, while the run's own table adds
// nothing to its outer one.
void line_compare_end(Run& run, const TokenLine& line) {
    if (condition_value(*line.words[1], run.view()) == 0) return;
    NestingGuard nested;
    if (!run.own.empty() && !run.own.same_body(run.outer)) [[unlikely]]
        return run_block_detached(run, *line.words[2]->body);
    if (between_lines_due()) [[unlikely]] between_lines(run);
    run_step(run, *line.words[2]->body->steps[0]);
}
// Whether a compare line's block is `{ end x }` of a plain operand, on one
// line or among blank ones (the `end` returns before a blank last line
// would be reached). Only a short block whose lines all start with `end`
// is taken apart to see, so that planning a line never descends into the
// blocks nested in it.
bool block_ends_plainly(const Token& block) {
    constexpr std::size_t kLongest = 256;
    if (block.text.size() > kLongest || block.text.front() != '{') return false;
    try {
        const Program& body = body_of(block);
        for (const TokenLine& l : body.lines)
            for (const Token& t : l.tokens)
                if (!t.text.empty()) {
                    if (t.text != "end") return false;
                    break;
                }
        return binds_nothing(body) && body.steps.size() == 1 && body.steps[0]->handler == line_end_plain;
    } catch (const ParseError&) {
        return false;  // left for the run to report, in its turn
    }
}

// One round of a loop body, planned, from a stack checked before the
// first: the state a fresh run would start from, in a Run kept from round
// to round.
ExecResult run_round(Run& body_run, const Program& body) {
    body_run.outer.enter_registry();
    body_run.result = nullptr;
    body_run.returned = false;
    run_steps(body_run, body);
    return ExecResult{std::move(body_run.result), body_run.returned};
}
// What a run does before its lines, and a loop once before its rounds.
void prepare_run(const Program& program) {
    check_stack();
    if (!program.planned) [[unlikely]] plan_program(program);
}

// While `each` walks a list, the list's elements are taken one at a time,
// from the list itself: a snapshot is made only if the body changes the
// list's shape (see ItemPin). An integer element is held in place again
// once the round that used it is over and nothing else refers to it.
struct PinGuard {
    ItemPin& pin;
    explicit PinGuard(ItemPin& p) : pin(p) { g_item_pins.push_back(&pin); }
    ~PinGuard() { std::erase(g_item_pins, &pin); }
    PinGuard(const PinGuard&) = delete;
    PinGuard& operator=(const PinGuard&) = delete;
};

void line_each(Run& run, const TokenLine& line) {
    const Words w = words_of(line);
    need_words(w, 3, "each", "each EXPR BLOCK");
    ValueRef v = evaluate(*w[1], run.view(), true);
    // A text's bytes are fixed now, and each one's Value is made as its
    // round comes: a Value per byte made in advance takes some 100 times
    // the text's size.
    std::string characters;
    const bool text = v->type == Type::String;
    if (text) characters = v->refs == 1 ? std::move(v->text) : v->text;
    ItemPin pin{v.get(), text ? characters.size() : v->items.size(), {}};
    if (pin.count == 0) return;
    PinGuard pinned(pin);
    NestingGuard nested;
    const Program& body = body_of(*w[2]);
    static const Name element = Name::intern("element");
    prepare_run(body);
    Run body_run;
    body_run.outer = block_view(run);
    auto settle = [&](std::size_t i) {
        if (!text && !pin.snapshot && i < v->items.size()) v->items[i].settle();
    };
    std::size_t i = 0;
    std::uint32_t element_place = ~std::uint32_t(0);  // where the outer table binds "element"
    for (; i < pin.count; ++i) {
        // The last round's byte, held by nothing but "element", takes this
        // round's byte: the same as a new Value bound there, without one.
        Value* last = nullptr;
        if (text)
            if (const ValueRef* cell = body_run.outer.sole_cell_at(element_place, element)) last = cell->get();
        if (last && last->refs == 1 && last->type == Type::String && holds_nothing_else(*last)) {
            last->text.assign(1, characters[i]);
        } else {
            ValueRef item = text           ? make_character(characters[i])
                            : pin.snapshot ? pin.taken[i]
                                           : element_ref(v->items, i);  // the list's own element
            // Each round sees the names the last one left in the outer
            // table, and an own table of its own.
            if (!body_run.outer.rebind_at(element_place, element, item))
                element_place = body_run.outer.bind(element, std::move(item));
        }
        if (i > 0) settle(i - 1);
        body_run.own.clear();
        ExecResult r = run_round(body_run, body);
        take_return(run, r);
        if (run.returned) break;
    }
    body_run = Run();
    settle(std::min(i, pin.count - 1));
}

// Whether any token of `line` holds `name`'s text: the line may read it.
bool mentions(const TokenLine& line, const std::string& name) {
    for (const Token& t : line.tokens)
        if (t.text.find(name) != std::string::npos) return true;
    return false;
}

// A line that reads no name but those its tokens hold and runs no code:
// an assignment, `add` or `remove` of a plain expression.
bool plain_step(const TokenLine& line) {
    switch (static_cast<Form>(line.kind)) {
        case Form::Assign: return line.right && line.right->plain;
        case Form::Add:
        case Form::Remove:
        case Form::Index:
            try {
                return line.word_count >= 3 && expr_of(*line.words[2]).plain;
            } catch (const ParseError&) {
                return false;
            }
        default: return false;
    }
}

// Whether a block run from a round may read `name`: its text names it, or
// it can make names at run time (a call, `exec`, `also`).
bool block_may_read(const Token& block, const std::string& name) {
    const std::string& t = block.text;
    return t.find(name) != std::string::npos || t.find('$') != std::string::npos ||
           t.find("exec") != std::string::npos || t.find("also") != std::string::npos;
}

// `index NAME EXPR DEST` rebinds DEST, and a round run in place would
// start the next round with DEST bound as this one left it, not as the
// loop found it. No line can tell while nothing before the round's first
// `index` into DEST reads DEST: the lines before it are plain steps that
// don't name it, and the index's own NAME and EXPR don't either. A later
// `index` into the same DEST finds it rebound in both cases. Blocks after
// it are different: a block sees the round's own table first, which holds
// DEST as the loop found it, so none may read DEST.
bool index_in_place(const Program& body) {
    if (body.index_in_place >= 0) return body.index_in_place == 1;
    bool ok = true;
    const auto& steps = body.steps;
    for (std::size_t i = 0; i < steps.size() && ok; ++i) {
        const TokenLine& line = *steps[i];
        if (static_cast<Form>(line.kind) != Form::Index) continue;
        if (line.word_count < 4) {
            ok = false;
            break;
        }
        const std::string& dest = line.words[3]->text;
        // A built-in's name bound in the table would be entered again
        // before every round.
        if (const Name n = Name::lookup(dest); n && n.registry_index() >= 0) {
            ok = false;
            break;
        }
        bool first = true;
        for (std::size_t j = 0; j < i; ++j)
            if (static_cast<Form>(steps[j]->kind) == Form::Index && steps[j]->word_count >= 4 &&
                steps[j]->words[3]->text == dest)
                first = false;
        if (!first) continue;
        if (!plain_step(line) || line.words[1]->text.find(dest) != std::string::npos ||
            line.words[2]->text.find(dest) != std::string::npos)
            ok = false;
        for (std::size_t j = 0; j < i && ok; ++j)
            if (!plain_step(*steps[j]) || mentions(*steps[j], dest)) ok = false;
        for (std::size_t j = i + 1; j < steps.size() && ok; ++j) {
            const TokenLine& later = *steps[j];
            const auto form = static_cast<Form>(later.kind);
            if ((form == Form::Compare || form == Form::Each || form == Form::Until) &&
                (later.word_count < 3 || block_may_read(*later.words[2], dest)))
                ok = false;
        }
    }
    body.index_in_place = ok ? 1 : 0;
    return ok;
}

// Whether a loop body's rounds can all run in the table the first round
// starts from: each line assigns to a name bound already (in place), calls,
// ends, adds to or removes from a list, runs a block or a loop of its own,
// or is an `index` into a name bound already that no line can tell from a
// fresh one (see index_in_place). Nothing else such a round does binds or
// rebinds a name, so each round would start from the very table the last
// one started from.
bool rounds_in_place(const Program& body, const Run& run) {
    if (!body.planned) plan_program(body);
    if (body.rounds_in_place == 0) return false;
    const View view = run.view();
    if (view.remembers(body.rounds_seen)) return true;
    for (const TokenLine* line : body.steps) {
        switch (static_cast<Form>(line->kind)) {
            case Form::Assign:
                if (!line->member_target && !view.find_ref(name_of(*line->words[0]))) return false;
                break;
            case Form::Index:
                if (!index_in_place(body)) {
                    body.rounds_in_place = 0;
                    return false;
                }
                if (!view.find_ref(name_of(*line->words[3]))) return false;
                break;
            case Form::Call:
            case Form::End:
            case Form::Compare:
            case Form::Each:
            case Form::Until:
            case Form::Add:
            case Form::Remove: break;
            default: body.rounds_in_place = 0; return false;
        }
    }
    body.rounds_seen = LookupCache{nullptr, view.first->stamp(), view.second->stamp()};
    return true;
}

// How a round through resolved cells went (see run_resolved_round).
// kPlain: resolved, of plain assignments alone. kLooked: resolved, and a
// look between lines ran after its last line.
enum class Round { kNotRun, kResolved, kPlain, kLooked, kLeft };
Round run_resolved_round(Run& run, const Program& body);
const ValueRef* operand_cell(const Token& token, const View& view);

// A loop's condition `a < b` (or another comparison) of two plain
// operands, their cells found once, after the first round, for the tables
// the condition is read in. Rounds in place leave those tables alone, so
// the cells stay where they are; the stamps are checked all the same.
struct ResolvedCondition {
    const ValueRef* left = nullptr;
    const ValueRef* right = nullptr;
    LookupCache seen;
    std::uint64_t odd_names_version = 0;
    OpCode op = kOpEmpty;
    bool tried = false;

    void resolve(const Token& condition, const View& view) {
        tried = true;
        const Expr* e = condition.expr.get();
        if (!e || e->shape != Expr::kPlainPair) return;
        op = static_cast<OpCode>(e->pair_op);
        if (std::int64_t n; !integer_comparison(op, 0, 0, n)) return;
        left = operand_cell(e->tokens[0], view);
        right = left ? operand_cell(e->tokens[2], view) : nullptr;
        if (!right) left = nullptr;
        seen = LookupCache{nullptr, view.first->stamp(), view.second->stamp()};
        odd_names_version = g_odd_names_version;
    }
    // Whether the cells are known for the tables `view` has now.
    bool holds_for(const View& view) const {
        return left && view.remembers(seen) && odd_names_version == g_odd_names_version;
    }
    // The comparison of the Values in the cells, while they hold, when both
    // are integers.
    bool compare_cells(std::int64_t& n) const {
        const Value* a = left->get();
        const Value* b = right->get();
        return a && b && a->type == Type::Integer && b->type == Type::Integer &&
               integer_comparison(op, a->integer, b->integer, n);
    }
    // As condition_value.
    std::int64_t value(const Token& condition, const View& view) {
        if (holds_for(view)) {
            if (std::int64_t n; compare_cells(n)) return n;
        } else if (!tried) {
            resolve(condition, view);
        }
        return condition_value(condition, view);
    }
};

// What run_plain_rounds leaves to its loop.
enum class PlainRounds { kDone, kRoundDue, kRoundLeft };
PlainRounds run_plain_rounds(Run& body_run, const Program& body, ResolvedCondition& condition, const Token& text,
                             const View& outer);

void line_until(Run& run, const TokenLine& line) {
    const Words w = words_of(line);
    need_words(w, 3, "until", "until EXPR BLOCK");
    NestingGuard nested;
    const Program& body = body_of(*w[2]);
    // A loop that runs no round needs no tables.
    if (condition_value(*w[1], run.view()) == 0) return;
    Run body_run;
    if (rounds_in_place(body, run)) {
        // Every round sees the table the first one starts from: one table
        // serves them all. Such rounds bind no name but an index's DEST,
        // never a built-in's, so the built-ins stay entered as the first
        // round finds them; and every round starts as deep in the stack
        // as the first.
        body_run.outer = block_view(run);
        body_run.outer.enter_registry();
        prepare_run(body);
        // The first round runs through the line handlers, which learn
        // where the names and literals are; later ones go by the cells.
        // Rounds left half-way (a line that changes the table, a sweep)
        // find their cells again each time: after a few of them the
        // handlers take the rest.
        // Once a round of plain assignments alone went by the cells, the
        // rounds after it and their conditions run together (kPlain).
        enum { kFirst, kResolved, kPlain, kHandlers } rounds = kFirst;
        constexpr int kRoundsLeft = 16;
        int left = 0;
        ResolvedCondition condition;
        do {
            Round done = Round::kNotRun;
            if (rounds == kPlain) {
                const PlainRounds plain = run_plain_rounds(body_run, body, condition, *w[1], run.view());
                if (plain == PlainRounds::kDone) return;
                if (plain == PlainRounds::kRoundLeft)
                    done = Round::kLeft;
                else
                    rounds = kResolved;
            }
            if (rounds == kResolved) {
                done = run_resolved_round(body_run, body);
                if (done == Round::kPlain && condition.left) rounds = kPlain;
            }
            if (done == Round::kNotRun) {
                if (rounds == kResolved) rounds = kHandlers;
                run_steps(body_run, body);
            } else if (done == Round::kLeft && ++left == kRoundsLeft) {
                rounds = kHandlers;
            }
            if (rounds == kFirst) rounds = kResolved;
            if (body_run.returned) {
                run.result = std::move(body_run.result);
                run.returned = true;
                return;
            }
            maybe_collect_cycles();
        } while (condition.value(*w[1], run.view()) != 0);
        return;
    }
    body_run.own = block_view(run);
    VarTable::RestorePlan restore;
    prepare_run(body);
    do {
        // Each round starts from the table the last one ended with, as both
        // its outer and its own table. An outer table that only rebound
        // names (`index` in the loop) is a layer over it: bound back.
        if (!body_run.outer.same_body(body_run.own) && !body_run.outer.restore_over(body_run.own, restore))
            body_run.outer = body_run.own;
        ExecResult r = run_round(body_run, body);
        take_return(run, r);
        if (run.returned) return;
        maybe_collect_cycles();
    } while (condition_value(*w[1], run.view()) != 0);
}

// The statements whose handlers take the words after the keyword.
template <void (*Statement)(Run&, const Words&)>
void line_keyword(Run& run, const TokenLine& line) {
    Statement(run, words_of(line).after_first());
}

Form form_of(const Words& w) {
    if (w.empty()) return Form::Blank;
    const std::string& first = w[0]->text;
    if (first[0] == '$') return Form::Call;
    return keyword_by_text(first);
}

LineHandler handler_of(Form form) {
    switch (form) {
        case Form::Assign: return line_assign;
        case Form::Call: return line_call;
        case Form::Blank: return line_blank;
        case Form::Compare: return line_compare;
        case Form::Each: return line_each;
        case Form::Until: return line_until;
        case Form::End: return line_end;
        case Form::Add: return line_keyword<statement_add>;
        case Form::Remove: return line_keyword<statement_remove>;
        case Form::List: return line_keyword<statement_list>;
        case Form::Where: return line_keyword<statement_where>;
        case Form::Index: return line_keyword<statement_index>;
        case Form::Exec: return line_keyword<statement_exec>;
        case Form::Also: return line_keyword<statement_also>;
        case Form::Class: return line_keyword<statement_class>;
        case Form::Delete: return line_keyword<statement_delete>;
    }
    return line_blank;
}

// Where a line's first words stand, what it does and how, found on its first run.
void plan_line(const TokenLine& line) {
    std::int8_t n = 0;
    for (std::size_t i = 0; i < line.tokens.size() && n < static_cast<std::int8_t>(TokenLine::kWords); ++i)
        if (!line.tokens[i].text.empty()) line.words[n++] = &line.tokens[i];
    line.word_count = n;
    const Form form = form_of(Words{line.words, static_cast<std::size_t>(n)});
    line.kind = static_cast<std::int8_t>(form);
    line.right = nullptr;
    line.right_operand = nullptr;
    line.compound = false;
    line.member_target = false;
    LineHandler handler = handler_of(form);
    if (form == Form::Assign && n >= 3) {
        const Token& target = *line.words[0];
        line.member_target = !target.text.empty() && target.text[0] == '(';
        const std::string& op = line.words[1]->text;
        line.compound = op.size() > 1;
        line.compound_op = op[0];
        line.compound_code = static_cast<std::uint8_t>(op_code(std::string_view(&line.compound_op, 1)));
        try {
            const Expr& right = expr_of(*line.words[2]);
            line.right = &right;
            if (right.shape == Expr::kOperand) line.right_operand = &right.tokens[0];
            if (line.right_operand && right.plain)
                handler = line.member_target ? line_assign_member_plain : line_assign_plain;
        } catch (const ParseError&) {
            // Left for the run to report, in its turn.
        }
    }
    if (form == Form::Call) form_of_call(*line.words[0]);  // taken apart now, not on every run
    if (form == Form::Compare && n >= 3 && block_ends_plainly(*line.words[2])) handler = line_compare_end;
    if (form == Form::End && n >= 2) {
        try {
            const Expr& e = expr_of(*line.words[1]);
            if (e.shape == Expr::kOperand && e.plain) {
                line.right_operand = &e.tokens[0];
                handler = line_end_plain;
            } else if (e.shape == Expr::kPair) {
                line.right = &e;
                handler = line_end_pair;
            }
        } catch (const ParseError&) {
        }
    }
    line.handler = handler;
}

// The operands of a line `compare (a OP b) { end x }` of plain operands,
// with a comparison for OP; none for a line of another form.
Program::LeadingGuard leading_guard_of(const TokenLine& line) {
    if (line.handler != line_compare_end) return {};
    try {
        const Expr& e = expr_of(*line.words[1]);
        std::int64_t n;
        if (e.shape != Expr::kPlainPair || !integer_comparison(static_cast<OpCode>(e.pair_op), 0, 0, n)) return {};
        return {&e.tokens[0], &e.tokens[2], line.words[2]->body->steps[0]->right_operand, e.pair_op};
    } catch (const ParseError&) {
        return {};
    }
}

void plan_program(const Program& program) {
    std::vector<const TokenLine*> steps;
    steps.reserve(program.lines.size());
    bool none = true;
    for (const TokenLine& line : program.lines) {
        if (!line.handler) plan_line(line);
        const auto form = static_cast<Form>(line.kind);
        if (form != Form::End && form != Form::Call && form != Form::Blank) none = false;
        if (form != Form::Blank) steps.push_back(&line);
    }
    program.blank_tail = static_cast<Form>(program.lines.back().kind) == Form::Blank;
    program.binds_nothing = none ? 1 : 0;
    program.leading_guard = steps.empty() ? Program::LeadingGuard{} : leading_guard_of(*steps[0]);
    program.steps = std::move(steps);
    program.planned = true;
}

bool binds_nothing(const Program& program) {
    if (!program.planned) plan_program(program);
    return program.binds_nothing == 1;
}

inline bool anything_due() {
    return interrupt_pending() || g_cycle_candidates >= g_cycle_threshold || any_dirty_values();
}
// What the run loop looks after between lines, rarely needed: a pending
// Ctrl-C, a due cycle collection, and the sweep of Values that may hold
// fields their type does not use (only Values marked dirty can).
[[gnu::noinline]] void between_lines(const Run& run) {
    // Whatever is still due afterwards asks again, also when an interrupt
    // leaves by an exception.
    struct Rearm {
        ~Rearm() {
            if (anything_due()) need_attention();
        }
    } rearm;
    if (interrupt_pending()) take_interrupt();
    maybe_collect_cycles();
    if (any_dirty_values()) run.view().for_each_dirty(clear_unused_fields);
}
// Whether between_lines is due. The flag is cleared before the look, so
// that one a Ctrl-C sets meanwhile stays set.
inline bool between_lines_due() {
    if (!g_attention.load(std::memory_order_relaxed)) [[likely]]
        return false;
    g_attention.store(false, std::memory_order_relaxed);
    return anything_due();
}

[[gnu::noinline]] void report_line(const TokenLine& line) {
    try {
        throw;
    } catch (OrvaError& e) {
        record_line(e, line.tokens.front().source, line.line, join_words(line));
        throw;
    } catch (ParseError& e) {
        // A text made at run time (a list text, an expression for eval)
        // is named by the statement that read it.
        const Source* source = line.tokens.front().source;
        if (e.where.empty() && e.during.empty() && source)
            e.during = "line " + std::to_string(line.line) + " of " + source->name;
        throw;
    } catch (const std::bad_alloc&) {
        OrvaError e = out_of_memory();
        record_line(e, line.tokens.front().source, line.line, join_words(line));
        throw e;
    }
}

inline void run_step(Run& run, const TokenLine& line) {
    try {
        line.handler(run, line);
    } catch (...) {
        report_line(line);
    }
}

// The lines of a planned Program from step `first` on, from a stack
// already checked.
inline void run_steps_from(Run& run, const Program& program, std::size_t first) {
    const std::size_t n = program.steps.size();
    for (std::size_t k = first; k < n; ++k) {
        if (between_lines_due()) [[unlikely]] between_lines(run);
        run_step(run, *program.steps[k]);
        if (run.returned) return;
    }
    if (program.blank_tail && between_lines_due()) between_lines(run);
}

inline void run_steps(Run& run, const Program& program) { run_steps_from(run, program, 0); }

}  // namespace

// A loop body whose rounds run in place, with lines that assign a plain
// operand to a bound name (`s += i`, `x = 1`): the cells of those names,
// found once for the table the rounds run in. While that table keeps its
// stamp its cells stay where they are, and no such line moves them, so a
// round reads and writes them with no look-up at all. Its other lines run
// their handlers; one of them that changes the table (or runs this body
// elsewhere, finding its cells there) leaves the rest of the round to the
// handlers too.
struct ResolvedRound {
    struct Step {
        const TokenLine* line;
        const ValueRef* target;   // null for a line of another form
        const ValueRef* operand;  // a name's cell, or a literal's kept Value
        char adds;                // '+' or '-' for `+=` and `-=`, else 0
    };
    LookupCache seen;
    std::uint64_t odd_names_version = 0;  // a literal holds while no odd name is bound
    std::vector<Step> steps;
    bool all_plain = false;

    bool holds_for(const View& view) const {
        return view.remembers(seen) && odd_names_version == g_odd_names_version;
    }
};

namespace {

// Where a plain operand's Value is now, as quick_operand finds it: a name's
// cell, or a literal's Value while no name of its text is bound. Null when
// it is not at hand.
const ValueRef* operand_cell(const Token& token, const View& view) {
    if (view.remembers(token.lookup)) return token.lookup.cell;
    if (const OperandCache* o = token.operand.get(); o && o->literal && o->unbound_version == g_odd_names_version)
        return &o->literal;
    return view.first->recall(token.name, token.lookup);
}

// Finds the cells of a body's rounds in `view`; false, leaving the rounds
// to the line handlers, when too few lines are plain assignments or a name
// is not at hand.
bool resolve_round(const Program& body, const View& view) {
    if (body.resolvable == -1) {
        // Each line of another form costs a look at the stamps after it:
        // worth it while the plain assignments are at least as many.
        std::size_t plain = 0;
        for (const TokenLine* line : body.steps) plain += line->handler == line_assign_plain;
        body.resolvable = plain > 0 && 2 * plain >= body.steps.size();
        if (body.resolvable) body.resolved_round = std::make_shared<ResolvedRound>();
    }
    if (body.resolvable == 0) return false;
    ResolvedRound& r = *body.resolved_round;
    r.seen = LookupCache{};
    r.steps.resize(body.steps.size());
    r.all_plain = true;
    for (std::size_t k = 0; k < body.steps.size(); ++k) {
        const TokenLine& line = *body.steps[k];
        ResolvedRound::Step& step = r.steps[k];
        step = ResolvedRound::Step{&line, nullptr, nullptr, 0};
        if (line.handler != line_assign_plain) {
            r.all_plain = false;
            continue;
        }
        const Token& t = *line.words[0];
        step.adds = line.compound && (line.compound_op == '+' || line.compound_op == '-') ? line.compound_op : 0;
        step.target = view.remembers(t.lookup) ? t.lookup.cell : view.first->recall(t.name, t.lookup);
        step.operand = operand_cell(*line.right_operand, view);
        if (!step.target || !*step.target || !step.operand || !*step.operand) return false;
    }
    r.seen = LookupCache{nullptr, view.first->stamp(), view.second->stamp()};
    r.odd_names_version = g_odd_names_version;
    return true;
}

// The rest of a resolved round from step `k` on, by the line handlers.
// `due`: the look between lines before it asked for the work it does.
[[gnu::noinline]] void leave_round(Run& run, const Program& body, std::size_t k, bool due) {
    if (due) between_lines(run);
    run_step(run, *body.steps[k]);
    if (!run.returned) run_steps_from(run, body, k + 1);
}

// What line_assign_plain does with the target and value it found.
[[gnu::noinline]] void assign_resolved(const TokenLine& line, Value& target, Value* value) {
    try {
        ValueRef hold;
        finish_assign(line, target, value, hold);
    } catch (...) {
        report_line(line);
    }
}

inline bool plain_integer(const Value& v) {
    return v.type == Type::Integer && !v.dirty && !v.is_method && !v.extra;
}

// The steps of a resolved round. `kMixed`: some lines are of other forms
// (kept apart so that a round of plain assignments alone tests nothing
// for them).
template <bool kMixed>
[[gnu::always_inline]] inline Round resolved_steps(Run& run, const Program& body, const ResolvedRound& r,
                                                   const View& view) {
    const ResolvedRound::Step* const first = r.steps.data();
    const ResolvedRound::Step* const last = first + r.steps.size();
    for (const ResolvedRound::Step* s = first; s != last; ++s) {
        if (between_lines_due()) [[unlikely]] {
            leave_round(run, body, s - first, true);
            return Round::kLeft;
        }
        if constexpr (kMixed) {
            if (!s->target) {
                run_step(run, *s->line);
                if (run.returned) return Round::kResolved;
                if (!r.holds_for(view)) [[unlikely]] {
                    run_steps_from(run, body, s - first + 1);
                    return Round::kLeft;
                }
                continue;
            }
        }
        Value* target = s->target->get();
        Value* value = s->operand->get();
        if (!target || !value) [[unlikely]] {
            leave_round(run, body, s - first, false);
            return Round::kLeft;
        }
        if (s->adds && value->type == Type::Integer && plain_integer(*target)) {
            add_in_place(*target, value->integer, s->adds);
            continue;
        }
        assign_resolved(*s->line, *target, value);
    }
    if (body.blank_tail && between_lines_due()) [[unlikely]] {
        between_lines(run);
        return Round::kLooked;
    }
    return kMixed ? Round::kResolved : Round::kPlain;
}

// One round of a body whose rounds run in place, through its resolved
// cells, doing what the line handlers would do. Before a line that has
// something due (a Ctrl-C, a sweep), that line and the rest go to their
// handlers: the round is left. kNotRun, with nothing run, when the cells
// are not known for this table.
Round run_resolved_round(Run& run, const Program& body) {
    const View view = run.view();
    const ResolvedRound* r = body.resolved_round.get();
    if (!r || !r->holds_for(view)) [[unlikely]] {
        if (body.resolvable == 0 || !resolve_round(body, view)) return Round::kNotRun;
        r = body.resolved_round.get();
    }
    return r->all_plain ? resolved_steps<false>(run, body, *r, view) : resolved_steps<true>(run, body, *r, view);
}

// Rounds of plain assignments alone (`s += i`), each followed by the loop's
// condition, without the loop's own bookkeeping between them. kDone when
// the condition is false; kRoundDue when the cells are not known for the
// next round, which the loop then runs; kRoundLeft when a round was left
// half-way to the line handlers, and the loop goes on from its end.
[[gnu::noinline]] PlainRounds run_plain_rounds(Run& body_run, const Program& body, ResolvedCondition& condition,
                                               const Token& text, const View& outer) {
    const ResolvedRound* r = body.resolved_round.get();
    if (!r || !r->all_plain) return PlainRounds::kRoundDue;
    const View view = body_run.view();
    for (;;) {
        if (!r->holds_for(view) || !condition.holds_for(outer)) return PlainRounds::kRoundDue;
        // The cells stay where they are while only these rounds run: a
        // plain assignment changes a Value, never a table. A look between
        // lines, or a collection of cycles, may move them; the stamps are
        // then looked at again.
        for (;;) {
            const Round done = resolved_steps<false>(body_run, body, *r, view);
            if (done == Round::kLeft) return PlainRounds::kRoundLeft;
            bool moved = done == Round::kLooked;
            if (g_cycle_candidates >= g_cycle_threshold) [[unlikely]] {
                collect_cycles();
                moved = true;
            }
            if (moved) {
                if (condition.value(text, outer) == 0) return PlainRounds::kDone;
                break;
            }
            std::int64_t n;
            if (!condition.compare_cells(n)) [[unlikely]]
                n = condition_value(text, outer);
            if (n == 0) return PlainRounds::kDone;
        }
    }
}

void run_program(Run& run, const Program& program) {
    prepare_run(program);
    run_steps(run, program);
}

}  // namespace

Value* Run::lookup(Name name) const {
    if (const ValueRef* c = outer.find_cell(name)) return c->get();
    if (const ValueRef* c = own.find_cell(name)) return c->get();
    return nullptr;
}

namespace {
[[noreturn, gnu::noinline]] void unbound_in_statement(const Run& run, const Token& name, std::string_view statement) {
    fail_unbound("\"" + name.text + "\" given to " + std::string(statement), name.text, run.view());
}
}  // namespace

ValueRef Run::lookup_or_fail(const Token& name, std::string_view statement) const {
    const ValueRef* cell = view().find_ref(name_of(name), name.lookup);
    Value* v = cell ? cell->get() : nullptr;
    if (!v) unbound_in_statement(*this, name, statement);
    return ValueRef(v);
}

void Run::bind(Name name, ValueRef v) {
    if (outer.contains(name))
        outer.bind(name, std::move(v));
    else
        own.bind(name, std::move(v));
}

void Run::bind_to(const Token& dest, ValueRef v) {
    const Name name = name_of(dest);
    if (outer.rebind_at(dest.lookup.place, name, v)) return;
    // The place is a hint that rebind_at and look-ups check by name.
    if (outer.contains(name))
        dest.lookup.place = outer.bind(name, std::move(v));
    else
        own.bind(name, std::move(v));
}

void incomplete_statement(std::string_view statement, std::string_view form) {
    fail("incomplete statement", std::string(statement) + " needs the form: " + std::string(form));
}

void assign(Value& target, ValueRef v) {
    if (v.get() == &target) return;
    if (v->refs == 1) {
        target.take(*v);
    } else if (holds_nothing_else(*v) && holds_nothing_else(target)) {
        // `x = 0` and the like: the same as a copy, without building one,
        // and a string reuses the room the target's text had.
        target.type = v->type;
        target.integer = v->integer;
        std::memcpy(target.floating_bytes, v->floating_bytes, kFloatBytes);
        target.text = v->text;
    } else {
        target = *v;
    }
}

const Program& body_of(const Token& block) {
    if (!block.body) {
        const std::string& s = block.text;
        // The inside starts on the line of the opening brace.
        block.body = parse_cached(s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string(),
                                  Origin(block.source, block.line));
    }
    return *block.body;
}

ExecResult execute(const Program& program, VarTable* outer, VarTable* own) {
    Run run;
    if (outer) run.outer = *outer;
    if (own) run.own = *own;
    run.outer.enter_registry();
    // Also when an error leaves the run: a caller that survives it (a typed
    // line at the prompt) keeps the bindings made before the error.
    struct WriteBack {
        Run& run;
        VarTable* outer;
        VarTable* own;
        ~WriteBack() {
            if (outer) *outer = run.outer;
            if (own) *own = std::move(run.own);
        }
    } write_back{run, outer, own};
    run_program(run, program);
    return ExecResult{std::move(run.result), run.returned};
}

ExecResult execute_detached(const Program& program, VarTable outer) {
    Run run;
    run.outer = std::move(outer);
    run.outer.enter_registry();
    run_program(run, program);
    return ExecResult{std::move(run.result), run.returned};
}

ValueRef run_function_body(const Program& program, VarTable&& scope, bool result_used, std::size_t first) {
    scope.enter_registry();
    if (program.native) [[unlikely]]
        if (ValueRef result = run_native_form(*program.native, View(scope))) return result;
    prepare_run(program);
    if (first < program.steps.size() && !g_attention.load(std::memory_order_relaxed)) [[likely]] {
        // A step that is `end x` or `end (a OP b)` (as the line after a
        // leading guard that held not often is) ends the run: its value is
        // the result, taken in the scope as the run would see it, with no
        // run to set up.
        const TokenLine& line = *program.steps[first];
        if (line.handler == line_end_pair || line.handler == line_end_plain) {
            try {
                if (line.handler == line_end_pair) return evaluate_pair(*line.right, View(scope));
                return plain_end_value(line, View(scope));
            } catch (...) {
                report_line(line);
            }
        }
    }
    Run run;
    run.outer = std::move(scope);
    run_steps_from(run, program, first);
    if (run.result || !result_used) return std::move(run.result);
    return make_integer(0);
}

ValueRef run_native_body(const NativeForm& form, VarTable&& scope) {
    scope.enter_registry();
    return run_native_form(form, View(scope));
}

ExecResult execute_block(const Token& block, VarTable outer) {
    return execute_detached(body_of(block), std::move(outer));
}
