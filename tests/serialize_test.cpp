/*
 * Tests how lists and byte arrays are turned into text and read back, including the inputs that
 * must be refused. Some tests call the encode and decode functions directly; others go through the
 * registered builtins, fetched by name from one shared table. Decoded lists are compared with
 * hand-built ones recursively, so a wrong type deep inside is noticed even where the texts agree.
 * The fixture counts live Values around each test, which is why the shared table must exist before
 * the first count is taken.
 */
#include <gtest/gtest.h>

#include <limits>

#include "builtins/registry.h"
#include "builtins/serialize.h"
#include "core/convert.h"
#include "core/error.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Filled on the first call and then kept until the process ends, so its builtins stay among the
// live Values of every later test.
VarTable& registry() {
    static VarTable r = [] {
        VarTable t;
        register_serialize(t);
        return t;
    }();
    return r;
}

// Runs a builtin the way a program's call with one argument would, with the value bound to "arg0".
ValueRef call(const char* name, ValueRef arg) {
    Value* fn = registry().find(name);
    EXPECT_NE(fn, nullptr) << name;
    VarTable args;
    args.bind("arg0", std::move(arg));
    return fn->cfunc()(args);
}

// The new list refers to the given Values instead of copying them; the cycle test depends on this
// to make two lists hold each other.
ValueRef list_of(std::vector<ValueRef> items) { return make_list(Items(items.begin(), items.end())); }

// Same types and contents at every depth.
void expect_same(const Value& got, const Value& want, const std::string& where) {
    // A failed ASSERT leaves only this call, so after a mismatch in one element the caller's loop
    // still goes on to its siblings.
    ASSERT_EQ(type_name(got.type), type_name(want.type)) << where;
    if (want.type == Type::List) {
        // Must come before the loop, which indexes got.items up to the size of want.items.
        ASSERT_EQ(got.items.size(), want.items.size()) << where;
        // The path grows with the depth: a mismatch at the "x" in (1 ("x")) is reported under the
        // list's text followed by [1][0].
        for (std::size_t i = 0; i < want.items.size(); ++i)
            expect_same(*element_ref(got.items, i), *element_ref(want.items, i), where + "[" + std::to_string(i) + "]");
    } else if (want.type == Type::String || want.type == Type::Func) {
        // Functions are compared by source text, and must come back with no parameter names.
        EXPECT_EQ(got.text, want.text) << where;
        EXPECT_TRUE(got.params().empty()) << where;
    } else {
        EXPECT_EQ(to_text(got), to_text(want)) << where;
    }
}

// Every Value a test makes is gone once the test is over, failures included.
class NoValuesLeft : public ::testing::Test {
protected:
    // The order matters: the table is built first so that its Values belong to the baseline, and
    // garbage cycles from earlier tests are collected before counting so that they do not.
    void SetUp() override {
        registry();
        collect_cycles();
        live_ = live_value_count();
    }
    // Lists that hold each other keep their counts above zero after the test's references go, so
    // the collector has to run before the count means anything.
    void TearDown() override {
        collect_cycles();
        EXPECT_EQ(live_value_count(), live_);
    }
    std::size_t live_ = 0;
};
using EncodeList = NoValuesLeft;
using DecodeList = NoValuesLeft;
using ListText = NoValuesLeft;
using ByteText = NoValuesLeft;

// Gives the message of the error that decoding raises. A text that decodes after all yields "(no
// error)", which then shows up as an ordinary mismatch.
std::string error_of(std::string_view text) {
    try {
        decode_list(text);
    } catch (const OrvaError& e) {
        return e.message;
    }
    return "(no error)";
}

TEST_F(EncodeList, WritesElementTexts) {
    struct Case {
        Items items;
        std::string text;
    };
    // Quotes and line ends inside a string are written raw, without escapes. Bytes and empty
    // values write nothing but keep their separators, hence "( 1 )" for three elements. A whole
    // float loses its fraction: 3.0 becomes 3.
    const Case cases[] = {
        {{}, "()"},
        {{make_string("abc"), make_integer(5), list_of({make_string("x")}), make_integer(-7)}, "(\"abc\" 5 (\"x\") -7)"},
        {{list_of({})}, "(())"},
        {{make_float(2.5L), make_float(3.0L), make_float(-0.5L)}, "(2.5 3 -0.5)"},
        {{make_func("{end 5}")}, "({end 5})"},
        {{make_string("say \"hi\"\n")}, "(\"say \"hi\"\n\")"},
        {{make_bytes({1, 2})}, "()"},
        {{make_bytes({1}), make_integer(1), new_value()}, "( 1 )"},
        {{Item::number(3), Item::number(-40)}, "(3 -40)"},
        {{make_list({make_integer(1), make_list({make_string("")})})}, "((1 (\"\")))"},
    };
    for (const Case& c : cases) EXPECT_EQ(encode_list(c.items), c.text) << c.text;
}

TEST_F(EncodeList, BuiltinTakesItemsOfListsOnly) {
    EXPECT_EQ(call("encodelist", list_of({make_integer(1), make_string("a")}))->text, "(1 \"a\")");
    // Anything but a list encodes as an empty list, even a string that already looks like an
    // encoded one.
    for (ValueRef other : {make_string("(1 2)"), make_integer(5), make_bytes({7})}) {
        ValueRef result = call("encodelist", other);
        EXPECT_EQ(result->type, Type::String);
        EXPECT_EQ(result->text, "()");
    }
}

// Meeting a list twice is no cycle. Only a list found inside itself may be refused, so one that
// has been written completely must be accepted again, beside itself or deeper down.
TEST_F(EncodeList, SharedElementsAreWrittenEachTime) {
    ValueRef shared = list_of({make_integer(1)});
    EXPECT_EQ(encode_list({shared, shared, list_of({shared})}), "((1) (1) ((1)))");
}

TEST_F(EncodeList, ListHoldingItselfFails) {
    ValueRef self = list_of({make_integer(1)});
    self->items.push_back(self);
    ValueRef a = list_of({});
    ValueRef b = list_of({a});
    a->items.push_back(b);
    // The first list holds itself directly, the second through another list, so a check of direct
    // membership alone would not pass.
    for (const ValueRef& cyclic : {self, a}) {
        try {
            encode_list(cyclic->items);
            ADD_FAILURE() << "no error";
        } catch (const OrvaError& e) {
            EXPECT_EQ(e.message, "list contains itself");
        }
    }
    // The refusal leaves no list marked: once the cycles are cut, all is normal.
    self->items.pop_back();
    a->items.clear();
    // With the cycles cut, self is (1) and b still holds the now empty a, which gives (()).
    EXPECT_EQ(encode_list({self, b}), "((1) (()))");
    EXPECT_EQ(to_text(*self), "[1]");
}

TEST_F(DecodeList, ReadsElementsByFirstCharacter) {
    struct Case {
        std::string text;
        ValueRef expected;
    };
    // The first character picks the kind of element. Strings lose just their first and last
    // character, so "a"b reads as a followed by a quote. Numbers stop at the first character that
    // does not fit: 12abc is 12 and 1e3 is 1. A line break outside quotes ends the list, so 3 and
    // 4 are dropped. The outer brackets are removed unchecked, which makes [] and a lone ( empty
    // lists.
    const Case cases[] = {
        {"(\"a b\" \"c\")", list_of({make_string("a b"), make_string("c")})},
        {"('x' 3.5 -2)", list_of({make_string("x"), make_float(3.5L), make_integer(-2)})},
        {"({end 5})", list_of({make_func("{end 5}")})},
        {"(1 2\n3 4)", list_of({make_integer(1), make_integer(2)})},
        {"(\"a\nb\" 1)", list_of({make_string("a\nb"), make_integer(1)})},
        {"((1 (\"x\")) ())", list_of({list_of({make_integer(1), list_of({make_string("x")})}), list_of({})})},
        {"(12abc 1e3)", list_of({make_integer(12), make_integer(1)})},
        {"(\"a\"b 'it''s')", list_of({make_string("a\""), make_string("it''s")})},
        {"()", list_of({})},
        {"[]", list_of({})},
        {"(", list_of({})},
        {"", list_of({})},
    };
    for (const Case& c : cases) expect_same(*decode_list(c.text), *c.expected, c.text);
}

TEST_F(DecodeList, TextsThatAreNoNumbersFail) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The message names the conversion that refused the token. One space separates elements, so a
    // doubled, leading or trailing space leaves an empty token that is no number. A dot selects
    // the float conversion, as in .x, and a failure in a nested list reaches the caller unchanged.
    const Case cases[] = {
        {"(1  2)", "stoi"}, {"(abc)", "stoi"}, {"( 1)", "stoi"}, {"(1 )", "stoi"},
        {"($f)", "stoi"},   {"(.x)", "stold"}, {"((a))", "stoi"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST_F(DecodeList, UnbalancedTextFailsInTheTokenizer) {
    // The last text is unbalanced because the quoted parenthesis sits in a nested group, where it
    // is counted: three open, two close.
    for (std::string text : {"(\"abc)", "((1)", "({end)", "('x)", "((\"(\"))"})
        EXPECT_THROW(decode_list(text), ParseError) << text;
}

TEST_F(DecodeList, BuiltinReadsTextForm) {
    ValueRef result = call("decodelist", make_string("(1 \"a\")"));
    expect_same(*result, *list_of({make_integer(1), make_string("a")}), "builtin");
    // The text form of a non-string: the integer 5 reads as "5", whose inside is empty.
    expect_same(*call("decodelist", make_integer(5)), *list_of({}), "integer");
}

TEST_F(ListText, RoundTripsEveryElementType) {
    struct Case {
        ValueRef element;
        ValueRef back;
    };
    // The second column differs from the first where the text loses the type: 3.0 is written
    // without a dot and returns as an integer, and 1e20 returns as 1 because reading stops at the
    // exponent. 2147483647 is the largest value a 32-bit int can hold.
    const Case cases[] = {
        {make_integer(0), make_integer(0)},
        {make_integer(-7), make_integer(-7)},
        {make_integer(2147483647), make_integer(2147483647)},
        {make_string(""), make_string("")},
        {make_string("a b\tc\nd  e"), make_string("a b\tc\nd  e")},
        {make_string("it's {x} (y) )("), make_string("it's {x} (y) )(")},
        {make_float(3.5L), make_float(3.5L)},
        {make_float(-0.25L), make_float(-0.25L)},
        {make_float(3.0L), make_integer(3)},
        {make_float(1e20L), make_integer(1)},
        {make_func("{ end (arg0 + 1) }"), make_func("{ end (arg0 + 1) }")},
        {list_of({}), list_of({})},
        {list_of({make_integer(1), list_of({make_string("x(y)z"), make_string("a b")}), make_float(0.5L)}),
         list_of({make_integer(1), list_of({make_string("x(y)z"), make_string("a b")}), make_float(0.5L)})},
    };
    for (const Case& c : cases) {
        // The 9 behind each element shows that the element's text ended where it should; one that
        // ran on would swallow or damage it.
        std::string text = encode_list({c.element, make_integer(9)});
        expect_same(*decode_list(text), *list_of({c.back, make_integer(9)}), text);
    }
}

TEST_F(ListText, ElementsThatCannotComeBack) {
    // No leading digits in the text form: "inf".
    EXPECT_EQ(error_of(encode_list({make_float(std::numeric_limits<long double>::infinity())})), "stoi");
    // An empty element text next to another element is an empty token.
    EXPECT_EQ(error_of(encode_list({make_bytes({1}), make_integer(2)})), "stoi");
    // Alone, an element with empty text gives "()", so it vanishes without an error, unlike the
    // one with a neighbour above.
    EXPECT_EQ(decode_list(encode_list({new_value()}))->items.size(), 0u);
    // Inside a nested group quotes do not protect parentheses.
    EXPECT_THROW(decode_list(encode_list({list_of({make_string("a(b")})})), ParseError);
}

TEST_F(ByteText, EncodesThreeDigitsPerByte) {
    // Small values are padded with zeros, 65 to 065, because decoding cuts the text by position
    // and has no separators to go by.
    EXPECT_EQ(encode_bytes({0, 65, 255}), "000065255");
    EXPECT_EQ(encode_bytes({}), "");
    Bytes all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
    std::string text = encode_bytes(all);
    EXPECT_EQ(text.size(), 3 * all.size());
    EXPECT_EQ(decode_bytes(text), all);
}

TEST_F(ByteText, DecodesPiecesToLowBits) {
    struct Case {
        std::string text;
        Bytes bytes;
    };
    // The text is cut into pieces of three characters, each read as an integer and reduced to its
    // low eight bits. 6566 gives 656 and 6, and 656 - 512 is 144; 999 - 768 is 231; -01 wraps to
    // 255. Leading blanks are skipped and trailing characters ignored, so " 7 " is 7 and "1x2" is
    // 1.
    const Case cases[] = {
        {"", {}},          {"000065255", {0, 65, 255}}, {"6566", {144, 6}}, {"999", {231}},
        {"-01", {255}},    {"256", {0}},                {" 7 8", {7, 8}},    {"1x2003", {1, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_bytes(c.text), c.bytes) << c.text;
    // One piece without a number fails the whole text, even after a good one: 001 does not save
    // abc or a lone plus sign.
    for (std::string bad : {"abc", "   ", "001abc", "001+"}) {
        try {
            decode_bytes(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const OrvaError& e) {
            EXPECT_EQ(e.message, "stoi") << bad;
        }
    }
}

TEST_F(ByteText, Builtins) {
    ValueRef text = call("encodebytes", make_bytes({1, 2, 3}));
    EXPECT_EQ(text->type, Type::String);
    EXPECT_EQ(text->text, "001002003");
    // A value that is not Bytes encodes as empty text, not as an error.
    EXPECT_EQ(call("encodebytes", make_string("abc"))->text, "");
    ValueRef bytes = call("decodebytes", make_string("001002003"));
    EXPECT_EQ(bytes->type, Type::Bytes);
    EXPECT_EQ(bytes->bytes(), (Bytes{1, 2, 3}));
    // Text form of an integer: "65065" is the pieces 650 and 65.
    EXPECT_EQ(call("decodebytes", make_integer(65065))->bytes(), (Bytes{138, 65}));
    EXPECT_EQ(call("decodebytes", make_string(""))->type, Type::Bytes);
}

}  // namespace
