#include <gtest/gtest.h>

#include "core/error.h"
#include "core/tokenizer.h"

namespace {

// Keeps only the token texts. Empty tokens stay in the result, so expected values must spell out
// each one.
std::vector<std::vector<std::string>> lines_of(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    for (const TokenLine& l : tokenize(text).lines) {
        out.emplace_back();
        for (const Token& t : l.tokens) out.back().push_back(t.text);
    }
    return out;
}

using Lines = std::vector<std::vector<std::string>>;

TEST(Tokenizer, SplitsLinesAndTokens) {
    struct Case {
        std::string text;
        Lines expected;
    };
    // Each space ends a token, so two in a row leave an empty one between them, while a tab run
    // counts once here. Four spaces at the very start give four empty tokens, yet the same indent
    // after a newline vanishes. Newlines and spaces inside quotes, parentheses or braces stay in
    // the token.
    const Case cases[] = {
        {"", {{""}}},
        {"\n", {{""}, {""}}},
        {"a  b", {{"a", "", "b"}}},
        {"a\tb", {{"a", "b"}}},
        {"    x", {{"", "", "", "", "x"}}},
        {"a\n    x", {{"a"}, {"x"}}},
        {"s = \"a\nb\" c", {{"s", "=", "\"a\nb\"", "c"}}},
        {"a)b}c", {{"a)b}c"}}},
        {"x = (a + b)", {{"x", "=", "(a + b)"}}},
        {"a \n", {{"a", ""}, {""}}},
        {"a\r\nb\r\n", {{"a\r"}, {"b\r"}, {""}}},
        {"f = {\n    end 1\n}", {{"f", "=", "{\n    end 1\n}"}}},
        {"x\"a b\"y z", {{"x\"a b\"y", "z"}}},
        {"temp = $_readfile$((\"lib/\" + element))", {{"temp", "=", "$_readfile$((\"lib/\" + element))"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.text), c.expected) << c.text;
}

TEST(Tokenizer, BootstrapShape) {
    std::string text =
        "\n$print$(\"Starting ORVA 3\")\nREPL = \"abc=\"\ncompare $_exists$(\"main.ORVA\") {\n"
        "        __REPL__ = $_readfile$(\"main.ORVA\")\n        also \"main\"\n}\n";
    Program p = tokenize(text);
    ASSERT_EQ(p.lines.size(), 5u);
    EXPECT_EQ(p.lines[3].tokens.size(), 3u);
    EXPECT_EQ(p.lines[3].line, 4u);
    std::string block = p.lines[3].tokens[2].text;
    // Cutting off the outer braces leaves text that starts and ends with a newline, hence the
    // empty first and last lines.
    Lines inner = lines_of(block.substr(1, block.size() - 2));
    EXPECT_EQ(inner, (Lines{{""}, {"__REPL__", "=", "$_readfile$(\"main.ORVA\")"}, {"also", "\"main\""}, {""}}));
}

TEST(Tokenizer, UnbalancedTextsFail) {
    struct Case {
        std::string text;
        std::string counters;
    };
    // The results fit a scan that counts only the kind of marker already open. In $print$(")") the
    // first quote is skipped, the quoted parenthesis closes the count, and the next quote opens a
    // string that never ends: 0/0/1/0/0/.
    const Case cases[] = {
        {"(", "0/1/0/0/0/"},
        {"it's here", "0/0/0/1/0/"},
        {"$print$(\"(\")", "0/1/0/0/0/"},
        {"$print$(\")\")", "0/0/1/0/0/"},
        {"{ {", "2/0/0/0/0/"},
        {"\"abc", "0/0/1/0/0/"},
        {"{ \"}\" }", "0/0/1/0/0/"},  // the quoted brace closes the block
    };
    for (const Case& c : cases) {
        try {
            tokenize(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.text, "parser error, markers over 1, grammatically not valid." + c.counters) << c.text;
        }
        // The shell's continuation lines count the open markers the same way.
        Markers m = open_markers(c.text);
        // The fifth counter is a literal 0 because Markers is compared on four fields only.
        EXPECT_EQ(std::to_string(m.brace) + "/" + std::to_string(m.paren) + "/" + std::to_string(m.dquote) + "/" +
                      std::to_string(m.squote) + "/0/",
                  c.counters)
            << c.text;
    }
    EXPECT_TRUE(open_markers("f = { $print$(\"}{\") }\nx = (1 + (2))").at_top());
}

// Lines count from the first line of the text's origin; tokens know their source.
TEST(Tokenizer, RecordsLinesOfStatementsAndTokens) {
    Program p = tokenize("a\n\"x\ny\" b\nc");
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[1].line, 2u);
    EXPECT_EQ(p.lines[1].tokens[1].line, 3u);
    EXPECT_EQ(p.lines[2].line, 4u);
    // The origin's number belongs to the first line of the text, so the second line is 10 + 1 =
    // 11.
    const Origin origin("lib/x.ORVA", 10);
    Program placed = tokenize("a\nb c", 0, origin);
    EXPECT_EQ(placed.lines[1].line, 11u);
    EXPECT_EQ(placed.lines[1].tokens[1].line, 11u);
    EXPECT_EQ(placed.lines[1].tokens[1].source, origin.source);
    try {
        tokenize("x = 1\ny = (2 +\n3", 0, origin);
        ADD_FAILURE() << "an open parenthesis must fail";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.where, "line 11 of lib/x.ORVA");
        EXPECT_EQ(e.marker, '(');
    }
}

// A function body runs without a counted reference to its Program: the
// cache may let go of it meanwhile, the run still reads it, and the last
// run to end deletes it (the sanitizer build reports a read of freed
// memory or a leak).
TEST(ParseCache, ARunningBodyOutlivesItsLastOwner) {
    const std::string text = "x = 1\ny = 2\n";
    std::weak_ptr<const Program> weak = parse_cached(text, Origin("cache-test", 1));
    ASSERT_FALSE(weak.expired()) << "the cache holds it";
    const Program* program = weak.lock().get();
    {
        RunningBody outer(*program);
        {
            RunningBody inner(*program);
            drop_parse_cache();
            EXPECT_TRUE(weak.expired());
            EXPECT_TRUE(program->orphaned);
        }
        EXPECT_EQ(program->lines.front().tokens.front().text, "x");
    }
    // A Program that no run holds goes with its last owner.
    weak = parse_cached(text, Origin("cache-test", 1));
    ASSERT_FALSE(weak.expired());
    drop_parse_cache();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
