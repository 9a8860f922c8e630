// Tokenizer: one pass over the bytes, tracking quotes, braces and parentheses.
#include "core/tokenizer.h"

#include <unordered_map>

#include "core/error.h"
#include "core/io.h"

namespace {
std::uint64_t g_tokenize_count = 0;
}

std::uint64_t tokenize_count() { return g_tokenize_count; }

Program tokenize(std::string_view text, int trace) {
    ++g_tokenize_count;
    Program program;
    TokenLine current;
    Token token;
    bool token_started = false;
    bool skip_blanks = false;
    long brace = 0, paren = 0;
    int dquote = 0, squote = 0;
    std::uint32_t line_no = 0;

    auto finish_token = [&] {
        if (!token_started) token.line = line_no;
        current.tokens.push_back(std::move(token));
        token = Token();
        token_started = false;
    };
    auto finish_line = [&] {
        finish_token();
        program.lines.push_back(std::move(current));
        current = TokenLine();
    };

    if (trace == 1)
        console().write("debugging mode is activated, printing debug information while parsing.\n"),
            console().flush();

    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (trace) {
            std::string line = std::to_string(i) + "/" + std::string(1, c) + "\n";
            if (c == '\n') line += "detected newline, reset\n";
            console().write(line);
            console().flush();
        }
        bool top = brace == 0 && paren == 0 && dquote == 0 && squote == 0;
        if (c == '\n' && top) {
            finish_line();
            ++line_no;
            current.line = line_no;
            skip_blanks = true;
            continue;
        }
        if (top) {
            if (c == '"') dquote = 1;
            else if (c == '\'') squote = 1;
            else if (c == '{') brace = 1;
            else if (c == '(') paren = 1;
        } else if (dquote) {
            if (c == '"') dquote = 0;
        } else if (squote) {
            if (c == '\'') squote = 0;
        } else if (brace) {
            if (c == '{') ++brace;
            else if (c == '}') --brace;
        } else {
            if (c == '(') ++paren;
            else if (c == ')') --paren;
        }
        bool blank = c == ' ' || c == '\t';
        if (blank && skip_blanks) continue;
        if (!token_started) {
            token.line = line_no;
            token_started = true;
        }
        token.text.push_back(c);
        if (blank && brace == 0 && paren == 0 && dquote == 0 && squote == 0) {
            token.text.pop_back();
            finish_token();
        }
        skip_blanks = false;
        if (c == '\n') ++line_no;
    }
    finish_line();
    if (brace || paren || dquote || squote) {
        throw ParseError("parser error, markers over 1, grammatically not valid." + std::to_string(brace) + "/" +
                         std::to_string(paren) + "/" + std::to_string(dquote) + "/" + std::to_string(squote) +
                         "/0/");
    }
    return program;
}

std::shared_ptr<const Program> parse_cached(const std::string& text) {
    // Keyed by the text itself: equal texts always tokenize alike. Emptied as
    // a whole when it grows large; Programs still in use stay alive.
    static std::unordered_map<std::string, std::shared_ptr<const Program>> cache;
    static std::size_t cached_bytes = 0;
    auto it = cache.find(text);
    if (it != cache.end()) return it->second;
    auto program = std::make_shared<const Program>(tokenize(text));
    if (cached_bytes + text.size() > (std::size_t(64) << 20)) {
        cache.clear();
        cached_bytes = 0;
    }
    cached_bytes += text.size();
    cache.emplace(text, program);
    return program;
}
