// Tokenizer: one pass over the bytes, tracking quotes, braces and parentheses.
#include "core/tokenizer.h"

#include <algorithm>
#include <unordered_map>

#include "core/error.h"
#include "core/io.h"
#include "core/native_library.h"

namespace {
std::uint64_t g_tokenize_count = 0;
}

std::uint64_t tokenize_count() { return g_tokenize_count; }

namespace {

// Bytes that matter to a token at top level; any other byte just joins it.
constexpr struct PlainRunEnds {
    bool at[256] = {};
    constexpr PlainRunEnds() {
        for (unsigned char c : {' ', '\t', '\n', '"', '\'', '{', '('}) at[c] = true;
    }
} kPlainRunEnds;
inline bool ends_plain_run(char c) { return kPlainRunEnds.at[static_cast<unsigned char>(c)]; }

// How one byte changes the open markers. At most one marker is open at a
// time: one opens only at top level, and while it is open only its own
// characters count.
inline void step_markers(Markers& m, char c) {
    if (m.at_top()) {
        if (c == '"') m.dquote = 1;
        else if (c == '\'') m.squote = 1;
        else if (c == '{') m.brace = 1;
        else if (c == '(') m.paren = 1;
    } else if (m.dquote) {
        if (c == '"') m.dquote = 0;
    } else if (m.squote) {
        if (c == '\'') m.squote = 0;
    } else if (m.brace) {
        if (c == '{') ++m.brace;
        else if (c == '}') --m.brace;
    } else {
        if (c == '(') ++m.paren;
        else if (c == ')') --m.paren;
    }
}

// The line (from 0) where the marker left open at the end of `text` was
// opened. Only an unbalanced text needs it, so it is found by a second walk.
std::uint32_t open_marker_line(std::string_view text) {
    Markers m;
    std::uint32_t line = 0, opened = 0;
    for (char c : text) {
        if (m.at_top() && (c == '"' || c == '\'' || c == '{' || c == '(')) opened = line;
        step_markers(m, c);
        if (c == '\n') ++line;
    }
    return opened;
}

// The one pass: hands each token's text (a piece of `text`: a token's bytes
// are always contiguous) and each line's end to `sink`, then fails on an
// unbalanced text.
template <class Sink>
void split(std::string_view text, int trace, Sink& sink) {
    ++g_tokenize_count;
    bool token_started = false;
    bool skip_blanks = false;
    Markers m;
    std::uint32_t line_no = 0, token_line = 0;
    std::size_t start = 0;

    auto finish_token = [&](std::size_t end) {
        if (token_started)
            sink.token(token_line, text.substr(start, end - start));
        else
            sink.token(line_no, std::string_view());
        token_started = false;
    };

    if (trace == 1)
        console().write("debugging mode is activated, printing debug information while parsing.\n"),
            console().flush();

    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (!trace && token_started) {
            // Runs of bytes that change nothing but the position (and the
            // line count) are passed over in one go.
            std::size_t j = i;
            if (m.dquote || m.squote) {
                const char close = m.dquote ? '"' : '\'';
                while (j < n && text[j] != close) ++j;
            } else if (m.brace) {
                while (j < n && text[j] != '{' && text[j] != '}') ++j;
            } else if (m.paren) {
                while (j < n && text[j] != '(' && text[j] != ')') ++j;
            } else {
                while (j < n && !ends_plain_run(text[j])) ++j;
            }
            if (j > i) {
                if (m.dquote || m.squote || m.brace || m.paren)
                    line_no += static_cast<std::uint32_t>(std::count(text.begin() + i, text.begin() + j, '\n'));
                i = j - 1;
                continue;
            }
        }
        if (trace) {
            std::string line = std::to_string(i) + "/" + std::string(1, c) + "\n";
            if (c == '\n') line += "detected newline, reset\n";
            console().write(line);
            console().flush();
        }
        bool top = m.at_top();
        if (c == '\n' && top) {
            finish_token(i);
            sink.end_line();
            ++line_no;
            sink.begin_line(line_no);
            skip_blanks = true;
            continue;
        }
        step_markers(m, c);
        bool blank = c == ' ' || c == '\t';
        if (blank && skip_blanks) continue;
        if (!token_started) {
            token_line = line_no;
            start = i;
            token_started = true;
        }
        // A blank at top level ends the token without joining it.
        if (blank && m.at_top()) finish_token(i);
        skip_blanks = false;
        if (c == '\n') ++line_no;
    }
    finish_token(text.size());
    sink.end_line();
    if (!m.at_top()) {
        ParseError e("parser error, markers over 1, grammatically not valid." + std::to_string(m.brace) + "/" +
                     std::to_string(m.paren) + "/" + std::to_string(m.dquote) + "/" + std::to_string(m.squote) + "/0/");
        e.marker = m.brace ? '{' : m.paren ? '(' : m.dquote ? '"' : '\'';
        e.line = open_marker_line(text);
        throw e;
    }
}

struct ProgramSink {
    Program program;
    TokenLine current;
    Origin origin;
    explicit ProgramSink(const Origin& o) : origin(o) { current.line = o.first_line; }
    void token(std::uint32_t line, std::string_view text) {
        Token& t = current.tokens.emplace_back();
        t.text.assign(text);
        t.source = origin.source;
        t.line = origin.first_line + line;
    }
    void end_line() {
        program.lines.push_back(std::move(current));
        current = TokenLine();
    }
    void begin_line(std::uint32_t line) { current.line = origin.first_line + line; }
};

struct FirstLineSink {
    std::vector<std::string_view> texts;
    bool first = true;
    void token(std::uint32_t, std::string_view text) {
        if (first) texts.push_back(text);
    }
    void end_line() { first = false; }
    void begin_line(std::uint32_t) {}
};

}  // namespace

Program tokenize(std::string_view text, int trace, const Origin& origin) {
    ProgramSink sink(origin);
    try {
        split(text, trace, sink);
    } catch (ParseError& e) {
        locate_parse_error(e, origin);
        throw;
    }
    return std::move(sink.program);
}

std::vector<std::string_view> first_line_tokens(std::string_view text) {
    FirstLineSink sink;
    split(text, 0, sink);
    return std::move(sink.texts);
}

Markers open_markers(std::string_view text) {
    Markers m;
    for (char c : text) step_markers(m, c);
    return m;
}

namespace {
// Keyed by the text, then by where it came from: equal texts always
// tokenize alike, and their tokens carry their place. Emptied as a whole
// when it grows large; Programs still in use stay alive.
struct Placed {
    Origin origin;
    std::shared_ptr<const Program> program;
};
std::unordered_map<std::string, std::vector<Placed>>& parse_cache() {
    static std::unordered_map<std::string, std::vector<Placed>> cache;
    return cache;
}
std::size_t g_cached_bytes = 0;
}  // namespace

void drop_parse_cache() {
    parse_cache().clear();
    g_cached_bytes = 0;
}

std::shared_ptr<const Program> parse_cached(const std::string& text, const Origin& origin) {
    auto& cache = parse_cache();
    std::size_t& cached_bytes = g_cached_bytes;
    auto it = cache.find(text);
    if (it != cache.end())
        for (const Placed& p : it->second)
            if (p.origin.source == origin.source && p.origin.first_line == origin.first_line) return p.program;
    // Deleted once its last owner lets go, or once the last run that
    // holds it without a reference ends (RunningBody).
    const NativeForm* native = native_form_for(text);
    Program* made = new Program(tokenize(text, 0, origin));
    made->native = native;
    std::shared_ptr<const Program> program(made, [](const Program* p) {
        if (p->holders)
            p->orphaned = true;
        else
            delete p;
    });
    if (cached_bytes + text.size() > (std::size_t(64) << 20)) {
        cache.clear();
        cached_bytes = 0;
        it = cache.end();
    }
    cached_bytes += text.size();
    if (it == cache.end()) it = cache.emplace(text, std::vector<Placed>()).first;
    it->second.push_back(Placed{origin, program});
    return program;
}
