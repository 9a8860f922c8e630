// Tokenizer: source text to token lines, keeping strings, groups and blocks whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/lookup_cache.h"
#include "core/name.h"
#include "core/origin.h"

struct Program;
struct Expr;
struct CallForm;
struct OperandCache;
struct ClassPlan;
struct NativeForm;
struct ResolvedRound;

struct Token {
    std::string text;
    // Where its first byte stands: the line in its source, recorded when the
    // text is tokenized (a function written here will know its line).
    const Source* source = nullptr;
    std::uint32_t line = 0;
    // Parsed forms, made on first use and kept: a token's text never changes
    // once it sits in a Program, so nothing here can go stale.
    mutable std::shared_ptr<const Program> body;   // a brace token's inside
    mutable std::shared_ptr<const Expr> expr;      // the token as an expression
    mutable std::shared_ptr<const CallForm> call;  // the token as a call
    mutable std::shared_ptr<OperandCache> operand; // the token as a literal
    mutable Name name;                             // the token as a variable name
    mutable LookupCache lookup;                    // where the name was found last
};

// The token's text as an interned name.
inline Name name_of(const Token& t) {
    if (!t.name) t.name = Name::intern(t.text);
    return t.name;
}

struct Run;
struct TokenLine;
// What running a line does, chosen for its statement form and shape when it
// first runs.
using LineHandler = void (*)(Run&, const TokenLine&);

struct TokenLine {
    std::vector<Token> tokens;  // at least one; tokens may be empty
    std::uint32_t line = 0;     // line of the statement's start in its source

    TokenLine() = default;
    // A copy plans itself again: its plan would point into the original's tokens.
    TokenLine(const TokenLine& o) : tokens(o.tokens), line(o.line) {}
    TokenLine(TokenLine&& o) noexcept : tokens(std::move(o.tokens)), line(o.line) {}
    TokenLine& operator=(const TokenLine& o) {
        if (this != &o) *this = TokenLine(o);
        return *this;
    }
    TokenLine& operator=(TokenLine&& o) noexcept {
        tokens = std::move(o.tokens);
        line = o.line;
        handler = nullptr;
        return *this;
    }

    // The plan, made on the line's first run. Where its first non-empty
    // tokens stand (no statement reads more than six).
    static constexpr std::size_t kWords = 6;
    mutable LineHandler handler = nullptr;  // null until planned
    mutable const Token* words[kWords] = {};
    mutable std::int8_t word_count = -1;
    mutable std::int8_t kind = -1;  // the statement form
    // An assignment's parts: its right side parsed (null if it does not
    // parse: running the line reports that), that side's lone operand when
    // it is one, whether the operator is one like "+=" and its first
    // character, and whether the target is a member path.
    mutable const Expr* right = nullptr;
    mutable const Token* right_operand = nullptr;
    mutable bool compound = false;
    mutable char compound_op = 0;
    mutable std::uint8_t compound_code = 0;  // the operator that character names
    mutable bool member_target = false;
};

struct Program {
    std::vector<TokenLine> lines;  // at least one

    Program() = default;
    // A copy or a moved-to Program plans itself again.
    Program(const Program& o) : lines(o.lines) {}
    Program(Program&& o) noexcept : lines(std::move(o.lines)) {}
    Program& operator=(const Program& o) {
        if (this != &o) *this = Program(o);
        return *this;
    }
    Program& operator=(Program&& o) noexcept {
        lines = std::move(o.lines);
        planned = false;
        steps.clear();
        binds_nothing = -1;
        rounds_in_place = -1;
        rounds_seen = LookupCache{};
        index_in_place = -1;
        resolvable = -1;
        resolved_round.reset();
        class_planned = false;
        class_plan.reset();
        leading_guard = LeadingGuard{};
        return *this;
    }

    // The plan, made on the first run: the lines that do something, in
    // order. A blank line does nothing but what comes before every line, so
    // it is left out, but for a blank last line: after it nothing runs.
    mutable bool planned = false;
    mutable bool blank_tail = false;
    mutable std::vector<const TokenLine*> steps;
    // Its first step's operands when that is `compare (a OP b) { end x }`
    // of plain operands, which a call may decide before it makes a scope
    // (see core/call.cpp); null operands when it is not.
    struct LeadingGuard {
        const Token* left = nullptr;
        const Token* right = nullptr;
        const Token* result = nullptr;  // x
        std::uint8_t op = 0;            // an OpCode
    };
    mutable LeadingGuard leading_guard;
    // Whether the lines bind no name (only `end`, calls and blank lines).
    mutable std::int8_t binds_nothing = -1;
    // 0 once a line is found that binds names by its form (see rounds_in_place).
    mutable std::int8_t rounds_in_place = -1;
    // The stamps of the tables its rounds were last found to run in place
    // in: while they are the same, the names they bind are too.
    mutable LookupCache rounds_seen;
    // Whether its `index` lines leave a round in place unchanged (see
    // index_in_place), once found.
    mutable std::int8_t index_in_place = -1;
    // Whether every line of its rounds in place assigns a plain operand to
    // a bound name (0 once one is found that does not), and the cells those
    // lines read and write, found for the tables of the last loop that ran
    // it (see run_resolved_round).
    mutable std::int8_t resolvable = -1;
    mutable std::shared_ptr<ResolvedRound> resolved_round;
    // As a class body: what it binds when it only binds names to literals
    // (see instantiate), found on its first instantiation.
    mutable bool class_planned = false;
    mutable std::shared_ptr<const ClassPlan> class_plan;
    // Holders without a counted reference: runs of this Program as a
    // function body (see RunningBody), and functions that remember it as
    // their text's (ValueExtra::body). Its last owner letting go while one
    // holds it leaves it `orphaned`, and the last holder to let go deletes it.
    mutable std::uint32_t holders = 0;
    mutable bool orphaned = false;
    // As a function body: the library function it is exactly, when that has
    // a native form (see core/native_library.h).
    const NativeForm* native = nullptr;
};

// A Program that parse_cached made is kept alive by holders that take no
// shared reference to it, whose count's updates are atomic.
inline void hold_program(const Program& p) { ++p.holders; }
inline void let_go_program(const Program& p) {
    if (--p.holders == 0 && p.orphaned) delete &p;
}

// Holds a Program while it runs as a function body.
struct RunningBody {
    const Program& program;
    explicit RunningBody(const Program& p) : program(p) { hold_program(p); }
    ~RunningBody() { let_go_program(program); }
    RunningBody(const RunningBody&) = delete;
    RunningBody& operator=(const RunningBody&) = delete;
};

// The quotes, braces and parentheses still open at the end of a text, as
// the tokenizer counts them: quotes are not tracked inside a group or block.
struct Markers {
    long brace = 0, paren = 0;
    int dquote = 0, squote = 0;
    bool at_top() const { return brace == 0 && paren == 0 && dquote == 0 && squote == 0; }
};
Markers open_markers(std::string_view text);

// Splits `text`, which came from `origin`, into token lines. An unbalanced
// text throws ParseError. A trace level other than 0 writes the per-byte
// debugging lines.
Program tokenize(std::string_view text, int trace = 0, const Origin& origin = {});

// The texts of the first line's tokens, as tokenize would split them (and
// failing as it would), without making Tokens: pieces of `text`.
std::vector<std::string_view> first_line_tokens(std::string_view text);

// The Program of `text` from `origin`, tokenized once and kept while the
// text is in use (or runs under a RunningBody). An unbalanced text's error
// names the place (ParseError::where).
std::shared_ptr<const Program> parse_cached(const std::string& text, const Origin& origin = {});

// Empties the cache parse_cached keeps, as it does when it grows large (for tests).
void drop_parse_cache();

// How many times tokenize has run (for tests of the parse caches).
std::uint64_t tokenize_count();
