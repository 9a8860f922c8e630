// Values, tables and the small shared helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "core/convert.h"
#include "core/error.h"
#include "core/helpers.h"
#include "core/value.h"

namespace {

// A reset Value is not the same as a new one: the type name goes from "unspecified" to empty. The
// local element handle keeps the record alive, so its content can still be read after the list is
// emptied.
TEST(Value, ConstructionAndReset) {
    ValueRef v = new_value();
    EXPECT_EQ(type_name(v->type), "unspecified");
    EXPECT_EQ(v->integer, 0);
    EXPECT_EQ(v->floating(), 0);
    EXPECT_EQ(v->text, "");
    ValueRef element = make_integer(3);
    v->type = Type::List;
    v->items.push_back(element);
    v->is_method = true;
    reset(*v);
    EXPECT_EQ(type_name(v->type), "");
    EXPECT_TRUE(v->items.empty());
    EXPECT_FALSE(v->is_method);
    EXPECT_EQ(element->integer, 3) << "reset leaves the elements alone";
}

// What survives depends on the type: a function keeps its text and parameters but loses a leftover
// integer, while a string keeps its text alone. The string is given a leftover in every other kind
// of field tested here, so that each has to be cleared.
TEST(Value, ClearUnusedFieldsKeepsWhatTheTypeUses) {
    ValueRef f = make_func("{ end 1 }");
    f->ext().params = {"a"};
    f->integer = 5;
    clear_unused_fields(*f);
    EXPECT_EQ(f->text, "{ end 1 }");
    EXPECT_EQ(f->params(), std::vector<std::string>{"a"});
    EXPECT_EQ(f->integer, 0);

    ValueRef s = make_string("x");
    ValueRef element = make_integer(1);
    ValueRef member = make_integer(2);
    s->integer = 1;
    s->set_floating(2);
    s->items.push_back(element);
    s->ext().bytes = {1, 2};
    s->ext().members.bind("m", member);
    clear_unused_fields(*s);
    EXPECT_EQ(s->text, "x");
    EXPECT_EQ(s->integer, 0);
    EXPECT_EQ(s->floating(), 0);
    EXPECT_TRUE(s->items.empty());
    EXPECT_TRUE(s->bytes().empty());
    EXPECT_TRUE(s->members().empty());
    EXPECT_EQ(element->integer, 1);
    EXPECT_EQ(member->integer, 2) << "a member held elsewhere keeps its content";
}

// The copy has its own list of items, but both lists must reach the same elements, even one that
// was stored in place when the copy was made. Writing 9 and 8 through the copy therefore shows in
// the original, while the appended 3 does not.
TEST(Value, CopiesShareElementsButNotTheList) {
    // Elements held in place and elements with records alike.
    ValueRef list = make_list({Item::number(1), make_integer(2)});
    ASSERT_TRUE(list->items[0].is_inline());
    ValueRef copy = new_value(*list);
    copy->items[0].materialize()->integer = 9;
    copy->items[1].materialize()->integer = 8;
    EXPECT_EQ(to_text(*list), "[9, 8]");
    copy->items.push_back(make_integer(3));
    EXPECT_EQ(list->items.size(), 2u);
}

TEST(Value, IntegerElementsHeldInPlaceSettleBackWhenFree) {
    ValueRef list = make_list({Item::number(-5), Item::number(INT64_MAX)});
    EXPECT_TRUE(list->items[0].is_inline());
    EXPECT_FALSE(list->items[1].is_inline()) << "past 63 bits an integer needs a record";
    EXPECT_EQ(to_text(*list), "[-5, 9223372036854775807]");
    {
        // Asking for a reference gives the in-place integer a record that can be shared. The inner
        // scope matters: while held is alive settle must leave the record alone, or the handle and
        // the list would drift apart.
        ValueRef held = element_ref(list->items, 0);
        held->integer = 7;
        list->items[0].settle();
        EXPECT_FALSE(list->items[0].is_inline()) << "a record something else holds stays";
    }
    // With held gone the list is the only owner, so the same call now moves the 7 back in place.
    list->items[0].settle();
    ASSERT_TRUE(list->items[0].is_inline());
    EXPECT_EQ(list->items[0].inline_integer(), 7);
    ValueRef text = element_ref(list->items, 0);
    text->type = Type::String;
    text->text = "7";
    // This drops the handle and leaves the Value's fields as they are, unlike the free function
    // reset. With no other holder left, the string type is the only reason for settle to refuse.
    text.reset();
    list->items[0].settle();
    EXPECT_FALSE(list->items[0].is_inline()) << "only integers go back in place";
    EXPECT_EQ(to_text(*list), "[\"7\", 9223372036854775807]");
}

// Numbers compare across types, and an integer also equals a string with the same text. NaN equals
// nothing, itself included, as in ordinary floating-point comparison.
TEST(Value, Equality) {
    EXPECT_TRUE(equals(*make_integer(1), *make_float(1.0L)));
    EXPECT_TRUE(equals(*make_integer(1), *make_string("1")));
    EXPECT_TRUE(equals(*make_string("ab"), *make_string("ab")));
    EXPECT_FALSE(equals(*make_string("ab"), *make_string("abc")));
    EXPECT_FALSE(equals(*make_float(NAN), *make_float(NAN)));
    // Tables a and b bind this one record, while c gets a separate record with the same content,
    // so only identity can tell them apart.
    ValueRef shared = make_integer(1);
    ValueRef a = new_value(), b = new_value(), c = new_value();
    for (ValueRef* s : {&a, &b, &c}) (*s)->type = Type::Scaffold;
    a->ext().members.bind("x", shared);
    b->ext().members.bind("x", shared);
    c->ext().members.bind("x", make_integer(1));
    EXPECT_TRUE(equals(*a, *b));
    EXPECT_FALSE(equals(*a, *c)) << "scaffolds compare member identity, not content";
}

TEST(VarTable, ByteOrderAndMerging) {
    VarTable t;
    for (const char* n : {"arg2", "a", "Z", "arg10", "_cd", "__RED"}) t.bind(n, make_integer(0));
    std::vector<std::string> names;
    for (const auto& e : t) names.push_back(e.name);
    // Names sort by byte value: Z is 0x5A, the underscore 0x5F and a 0x61. In the same way arg10
    // comes before arg2, because the character 1 is less than 2; numbers inside names have no
    // special order.
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "__RED", "_cd", "a", "arg10", "arg2"}));

    VarTable first, second;
    ValueRef one = make_integer(1), two = make_integer(2), three = make_integer(3);
    first.bind("x", one);
    second.bind("x", two);
    second.bind("y", three);
    // On a shared name the first table wins, so x stays one and two is left out. Comparing
    // pointers also shows that merging passes on the same records and does not copy them.
    VarTable m = merged(first, second);
    EXPECT_EQ(m.find("x"), one.get());
    EXPECT_EQ(m.find("y"), three.get());
}

// The sweep before each line looks only at dirty Values, and only at those
// the view shows: one bound under a name that a table searched first also
// binds is hidden, and so is a layer's body entry that the layer rebinds.
TEST(VarTable, DirtyValuesAreVisitedWhereTheViewShowsThem) {
    // Builds a string with a leftover integer, a field its type does not use. refresh_dirty runs
    // after the write so that the mark reflects it, and before the Value is bound. The leftover
    // number also tells the checks below which Value was visited.
    auto dirty_string = [](std::int64_t stale) {
        ValueRef v = make_string("s");
        v->integer = stale;
        refresh_dirty(*v);
        return v;
    };
    std::vector<std::int64_t> seen;
    // A static can be used in a lambda without being captured, so visit captures nothing. It
    // points at the local seen and is only valid while this test runs.
    static std::vector<std::int64_t>* sink;
    sink = &seen;
    auto visit = [](Value& v) { sink->push_back(v.integer); };

    VarTable outer, own;
    outer.bind("a", dirty_string(1));
    outer.bind("c", make_integer(9));  // clean: never visited
    own.bind("a", dirty_string(2));    // hidden behind the outer table's "a"
    own.bind("b", dirty_string(3));
    // The first table is searched first: its a reports 1 and its clean c is skipped. The second
    // table's a, holding 2, is hidden, and its b reports 3.
    View(outer, own).for_each_dirty(visit);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 3}));

    seen.clear();
    VarTable body;
    body.bind("x", dirty_string(4));  // rebound by the layer: hidden
    body.bind("y", dirty_string(5));
    VarTable layer = VarTable::layer_over(body);
    layer.bind("x", dirty_string(6));
    // The layer's own x reports 6 and the body's y shows through as 5, while the 4 under the
    // body's x must not appear.
    View(layer).for_each_dirty(visit);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{6, 5}));

    seen.clear();
    View(layer, layer).for_each_dirty(visit);  // one body twice: each Value once
    EXPECT_EQ(seen, (std::vector<std::int64_t>{6, 5}));
}

TEST(Helpers, SplitRepeatAndNumbers) {
    // A separator at the end adds no empty piece, but one at the start or two in a row do. Empty
    // text gives no pieces at all.
    EXPECT_EQ(split_on("$print$", '$'), (std::vector<std::string>{"", "print"}));
    EXPECT_EQ(split_on("", '$'), std::vector<std::string>{});
    EXPECT_EQ(split_on("a$$b", '$'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(repeat_text("ab", 3), "ababab");
    EXPECT_EQ(repeat_text("ab", 0), "");
    EXPECT_EQ(repeat_text("ab", -2), "");
    // Leading spaces and trailing characters are accepted. The range is that of a 32-bit integer
    // although larger numbers can be stored: 2147483647 passes and 2147483648 fails.
    EXPECT_EQ(parse_int("12abc"), 12);
    EXPECT_EQ(parse_int(" -7"), -7);
    EXPECT_EQ(parse_int("2147483647"), 2147483647);
    EXPECT_EQ(parse_int("-2147483648"), -2147483648LL);
    for (const char* bad : {"abc", "2147483648", "", "-", "99999999999999999999999"}) {
        try {
            parse_int(bad);
            ADD_FAILURE() << bad;
        } catch (const OrvaError& e) {
            // Text without a number and a number out of range give the same message, so callers
            // cannot tell them apart by it.
            EXPECT_EQ(e.message, "stoi") << bad;
        }
    }
    EXPECT_EQ(parse_float("1.5e3"), 1500.0L);
    EXPECT_EQ(parse_float(" .5x"), 0.5L);
    // The last text is well formed but too large for a long double, so it takes the same error
    // path as text with no number.
    for (const char* bad : {"x", "", "1e99999"}) {
        try {
            parse_float(bad);
            ADD_FAILURE() << bad;
        } catch (const OrvaError& e) {
            EXPECT_EQ(e.message, "stold") << bad;
        }
    }
}

TEST(Convert, TextForms) {
    struct Case {
        ValueRef value;
        const char* text;
    };
    // Floats drop trailing zeros and switch to an exponent when large. Strings are quoted inside a
    // list. Bytes have no text form, and a list holding only bytes prints as if it were empty.
    const Case cases[] = {
        {make_integer(-42), "-42"},
        {make_float(2.5L), "2.5"},
        {make_float(3.0L), "3"},
        {make_float(0.0001L), "0.0001"},
        {make_float(1e20L), "1e+20"},
        {make_float(-0.5L), "-0.5"},
        {make_list({}), "[]"},
        {make_list({make_integer(1), make_string("a"), make_float(2.5L)}), "[1, \"a\", 2.5]"},
        {make_list({make_integer(1), make_list({make_integer(2), make_string("x")})}), "[1, [2, \"x\"]]"},
        {make_list({make_bytes({1, 2})}), "[]"},
        {make_bytes({65}), ""},
        {new_value(), ""},
        {make_func("{ end 1 }"), "{ end 1 }"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_text(*c.value), c.text);
}

TEST(Convert, FunctionTextsAndNumbers) {
    // Converting to a function does not use the to_text forms: 2.5 gets six decimals, and list
    // elements are joined with a space before the comma and no quotes.
    EXPECT_EQ(convert(*make_float(2.5L), Type::Func)->text, "2.500000");
    EXPECT_EQ(convert(*make_list({make_integer(1), make_string("a")}), Type::Func)->text, "[1 ,a]");
    EXPECT_EQ(convert(*make_list({}), Type::Func)->text, "[]");
    // Fractions are cut toward zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(to_integer(*make_float(2.9L)), 2);
    EXPECT_EQ(to_integer(*make_float(-2.9L)), -2);
    // Ten billion does not fit in 32 bits; it and NaN both give the lowest 32-bit integer instead
    // of an error.
    EXPECT_EQ(to_integer(*make_float(10000000000.0L)), -2147483648LL);
    EXPECT_EQ(to_integer(*make_float(NAN)), -2147483648LL);
    EXPECT_EQ(to_integer(*make_list({})), 0) << "values without a number count as 0";
    EXPECT_EQ(to_float(*new_value()), 0.0L);
    EXPECT_EQ(to_float(*make_integer(INT64_MAX)), static_cast<long double>(INT64_MAX));
    ValueRef unchanged = convert(*make_integer(5), "number");
    EXPECT_EQ(unchanged->type, Type::Integer);
    EXPECT_EQ(convert(*make_string("abc"), Type::Bytes)->bytes().size(), 0u);
}

// The list holds itself as its second element, so plain recursion would never end. The inner
// occurrence prints as [...] once the list is met again while it is being rendered.
TEST(Convert, SelfContainingListRendersFinitely) {
    ValueRef list = make_list({make_integer(1)});
    list->items.push_back(list);
    EXPECT_EQ(to_text(*list), "[1, [...]]");
    list->items.clear();  // break the cycle
}

}  // namespace
