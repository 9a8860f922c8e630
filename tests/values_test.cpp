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

TEST(Value, ClearUnusedFieldsKeepsWhatTheTypeUses) {
    ValueRef f = make_func("{ end 1 }");
    f->ext().params = {Name::intern("a")};
    f->integer = 5;
    clear_unused_fields(*f);
    EXPECT_EQ(f->text, "{ end 1 }");
    ASSERT_EQ(f->params().size(), 1u);
    EXPECT_EQ(f->params()[0].text(), "a");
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

TEST(Value, CopiesShareElementsButNotTheList) {
    // Elements held in place and elements with records alike.
    ValueRef list = make_list({Item::number(1), make_integer(2)});
    ASSERT_TRUE(list->items[0].is_inline_integer());
    ValueRef copy = new_value(*list);
    copy->items[0].materialize()->integer = 9;
    copy->items[1].materialize()->integer = 8;
    EXPECT_EQ(to_text(*list), "[9, 8]");
    copy->items.push_back(make_integer(3));
    EXPECT_EQ(list->items.size(), 2u);
}

TEST(Value, IntegerElementsHeldInPlaceSettleBackWhenFree) {
    ValueRef list = make_list({Item::number(-5), Item::number(INT64_MAX)});
    EXPECT_TRUE(list->items[0].is_inline_integer());
    EXPECT_FALSE(list->items[1].is_inline_integer()) << "past 63 bits an integer needs a record";
    EXPECT_EQ(to_text(*list), "[-5, 9223372036854775807]");
    {
        ValueRef held = element_ref(list->items, 0);
        held->integer = 7;
        list->items[0].settle();
        EXPECT_FALSE(list->items[0].is_inline_integer()) << "a record something else holds stays";
    }
    list->items[0].settle();
    ASSERT_TRUE(list->items[0].is_inline_integer());
    EXPECT_EQ(list->items[0].inline_integer(), 7);
    ValueRef text = element_ref(list->items, 0);
    text->type = Type::String;
    text->text = "7";
    text.reset();
    list->items[0].settle();
    EXPECT_FALSE(list->items[0].is_inline_integer()) << "only integers go back in place";
    EXPECT_EQ(to_text(*list), "[\"7\", 9223372036854775807]");
}

TEST(Value, ShortTextElementsAreHeldInPlaceUntilReferred) {
    // Up to seven bytes, any bytes at all; an eighth needs a record.
    const std::string odd("a\0\xff\n\"b", 6);
    ValueRef list = make_list({Item::text(""), Item::text(odd), Item::text("1234567"), Item::text("12345678")});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(list->items[i].is_inline_text()) << i;
    EXPECT_FALSE(list->items[3].held_in_place());
    EXPECT_EQ(list->items[1].inline_text(), odd);
    EXPECT_EQ(to_text(*list), "[\"\", \"" + odd + "\", \"1234567\", \"12345678\"]");
    // A copy of the list shares the element, which gets its record first.
    ValueRef copy = new_value(*list);
    ASSERT_FALSE(list->items[1].held_in_place());
    EXPECT_EQ(list->items[1].record(), copy->items[1].record());
    ValueRef element = element_ref(copy->items, 1);
    EXPECT_EQ(element->type, Type::String);
    EXPECT_EQ(element->text, odd);
    element->text = "changed";
    EXPECT_EQ(to_text(*list), "[\"\", \"changed\", \"1234567\", \"12345678\"]");
    std::string seen;
    for_each_element(list->items, [&](const Value& v) { seen += type_name(v.type) + ":" + v.text + ";"; });
    EXPECT_EQ(seen, "string:;string:changed;string:1234567;string:12345678;");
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

// Tables that share a body, and the layers made over one, show exactly
// what copies of the tables with the same bindings would.
TEST(VarTable, LayersShowWhatCopiesWould) {
    auto numbered = [](char letter, int i) {
        std::string name(1, letter);
        name += std::to_string(i);
        return name;
    };
    auto walk = [](const VarTable& t) {
        std::vector<std::pair<std::string, Value*>> out;
        for (const auto& e : t) out.emplace_back(e.name, e.value.get());
        return out;
    };
    // Binding in a large table that another holds too.
    VarTable a;
    for (int i = 0; i < 40; ++i) a.bind(numbered('n', i), make_integer(i));
    const auto before = walk(a);
    VarTable b = a;
    ValueRef fresh = make_integer(100), other = make_integer(200);
    b.bind("n7", fresh);
    b.bind("m", other);
    EXPECT_EQ(walk(a), before) << "the other holder keeps its bindings";
    EXPECT_EQ(b.find("n7"), fresh.get());
    EXPECT_EQ(b.find("m"), other.get());
    EXPECT_EQ(b.find("n8"), a.find("n8"));
    EXPECT_EQ(walk(b).size(), before.size() + 1);
    // A block's view of a loop round whose outer table rebound a name: the
    // round's own table (the shared body) wins, a name it lacks shows.
    EXPECT_EQ(walk(merged(a, b)), (std::vector<std::pair<std::string, Value*>>(
                                      [&] {
                                          auto w = before;
                                          w.insert(w.begin(), {"m", other.get()});
                                          return w;
                                      }())));
    VarTable rebound = a;
    rebound.bind("n9", make_integer(-1));
    EXPECT_EQ(walk(merged(a, rebound)), before);
    for (int i = 0; i < 50; ++i) b.bind(numbered('k', i), make_integer(i));  // grows past a layer's size
    EXPECT_EQ(walk(b).size(), before.size() + 51);
    EXPECT_EQ(b.find("n7"), fresh.get());

    // A call's layer made with its arguments, against binding them one by one.
    VarTable body;
    body.bind("arg0", make_integer(0));
    body.bind("x", make_integer(1));
    VarTable caller = VarTable::layer_over(body);
    caller.bind("arg0", make_integer(2));
    caller.bind("self", make_integer(3));
    for (const char* name : {"arg0", "a", "zz"}) {
        ValueRef v = make_integer(9);
        VarTable expected = VarTable::layer_over(caller);
        expected.bind(name, v);
        EXPECT_EQ(walk(VarTable::layer_over(caller, caller, Name::intern(name), v)), walk(expected)) << name;
    }
    Name names[2] = {Name::intern("arg0"), Name::intern("self")};
    ValueRef values[2] = {make_integer(7), make_integer(8)};
    VarTable expected = VarTable::layer_over(caller);
    expected.bind(names[0], values[0]);
    expected.bind(names[1], values[1]);
    EXPECT_EQ(walk(VarTable::layer_over(caller, VarTable(), names, values, 2)), walk(expected));

    // A look-up made in one call's layer holds in the next one laid out alike,
    // for a name in the layer and for one in the body under it.
    VarTable first = VarTable::layer_over(body);
    first.bind("arg0", make_integer(4));
    LookupCache in_layer, in_body;
    ASSERT_TRUE(View(first).find_ref(Name::intern("arg0"), in_layer));
    ASSERT_TRUE(View(first).find_ref(Name::intern("x"), in_body));
    ValueRef next_arg = make_integer(5);
    VarTable second = VarTable::layer_over(body, VarTable(), Name::intern("arg0"), next_arg);
    EXPECT_EQ(second.recall(Name::intern("arg0"), in_layer)->get(), next_arg.get());
    EXPECT_EQ(second.recall(Name::intern("x"), in_body)->get(), body.find("x"));
    VarTable shadowing = VarTable::layer_over(body, VarTable(), Name::intern("x"), make_integer(6));
    const ValueRef* recalled = shadowing.recall(Name::intern("x"), in_body);
    EXPECT_TRUE(!recalled || recalled->get() == shadowing.find("x")) << "a name the layer binds is not taken from below";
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
    EXPECT_EQ(split_on("$print$", '$'), (std::vector<std::string>{"", "print"}));
    EXPECT_EQ(split_on("", '$'), std::vector<std::string>{});
    EXPECT_EQ(split_on("a$$b", '$'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(repeat_text("ab", 3), "ababab");
    EXPECT_EQ(repeat_text("ab", 0), "");
    EXPECT_EQ(repeat_text("ab", -2), "");
    EXPECT_EQ(parse_int("12abc"), 12);
    EXPECT_EQ(parse_int(" -7"), -7);
    EXPECT_EQ(parse_int("2147483647"), 2147483647);
    EXPECT_EQ(parse_int("-2147483648"), -2147483648LL);
    for (const char* bad : {"abc", "2147483648", "", "-", "99999999999999999999999"}) {
        try {
            parse_int(bad);
            ADD_FAILURE() << bad;
        } catch (const OrvaError& e) {
            EXPECT_EQ(e.message, "stoi") << bad;
        }
    }
    // Every length of number, both sides of 32 bits, and the extremes.
    const std::int64_t numbers[] = {0, 7, -7, 10, 99, 100, 12345, 999999999, 1000000000, 4294967295LL,
                                    4294967296LL, -4294967296LL, 9999999999LL, 10000000000LL, INT64_MAX, INT64_MIN};
    for (std::int64_t n : numbers) {
        char buf[20];
        EXPECT_EQ(std::string(buf, write_decimal(buf, n)), std::to_string(n));
    }
    EXPECT_EQ(parse_float("1.5e3"), 1500.0L);
    EXPECT_EQ(parse_float(" .5x"), 0.5L);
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
