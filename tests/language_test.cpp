// Whole programs run in-process: statements, expressions, calls.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

struct Case {
    const char* program;
    const char* output;
};

void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // "<status N>..." checks the failure and the output before it, not the report.
        std::string expected = c.output;
        std::string got = output_of(c.program);
        if (expected.rfind("<status", 0) == 0)
            EXPECT_EQ(got.substr(0, expected.size()), expected) << c.program;
        else
            EXPECT_EQ(got, expected) << c.program;
    }
}

TEST(Expressions, FoldLeftToRightWithoutPrecedence) {
    check_cases({
        {"x = 5\n$print$((x))\n$print$(((x)))\n$print$(x)", "5\n5\n5\n"},
        {"$print$((1 + 2 * 3))\n$print$((2 * 3 + 1))", "9\n7\n"},
        {"low = 1\nhigh = 100\n$print$(((low + high) / 2))", "50\n"},
        {"$print$((7 / 2))\n$print$((7.0 / 2))\n$print$((5 / 0))\n$print$((0 / 5))\n$print$((-7 / 2))",
         "3\n3.5\n0\n0\n-3\n"},
        {"$print$((\"ab\" + \"cd\"))\n$print$((\"ab\" * 3))\n$print$((\"ab\" * 0))", "abcd\nababab\n\n"},
        {"x = -1\n$print$((1 == 1.0))\n$print$((\"1\" == 1))\n$print$((x == -1))", "1\n1\n1\n"},
        {"$print$((not 0))\n$print$((not 5))\n$print$((not -5 + 3))", "1\n0\n1\n"},
        {"$print$((1 and 0))\n$print$((0 or 0))\n$print$((2 and 3))", "0\n0\n1\n"},
        {"$print$($typeof$((1 = 2)))\n$print$($typeof$((1 % 2)))", "unspecified\nunspecified\n"},
        {"$print$(2147483647)\n$print$((2147483647 + 1))", "2147483647\n2147483648\n"},
        {"$print$(1e3)\n$print$(1.5e3)", "1\n1500\n"},
        {"a = 1\nb = 2\n$print$((a + b ))\n$print$((a + b -))", "3\n3\n"},
        {"$print$((\"12\" + 1))\n$print$((\"2\" > 1))", "13\n1\n"},
        {"out = \"n\"\n$print$(((out == \"y\") or (out == \"n\")))\nout = \"x\"\n$print$(((out == \"y\") or (out == "
         "\"n\")))",
         "1\n0\n"},
        {"a = 0\nb = 0\n$print$((not a or b))", "1\n"},
        {"a = 0\nb = 1\n$print$((a or (not b)))", "0\n"},
        {"$print$($typeof$({ end 5 }))\nf = { end 5 }\n$print$($typeof$(f))\n$print$(f)", "integer\nfunc\n{ end 5 }\n"},
        {"$print$({ x = 1 })", "0\n"},
        {"$print$((9223372036854775807 + 0))", "<status 1>orva: error: stoi (out of range)\n"
                                               "  in statement: $print$((9223372036854775807 + 0))\n"
                                               "  at line 1 of test.ORVA\n"},
        {"$print$((1 < 2))\n$print$((2 <= 2))\n$print$((3 >= 4))\n$print$((1 != 2))", "1\n1\n0\n1\n"},
        {"$print$((0.1 + 0.2))\n$print$((2.5 * 2))\n$print$((1.0 / 3))", "0.30000000000000000001\n5\n0.33333333333333333334\n"},
    });
}

TEST(Expressions, NumberReadingErrorsEndTheProgram) {
    struct ErrCase {
        const char* program;
        const char* message;
    };
    const ErrCase cases[] = {
        {"$print$(abc)", "stoi (invalid argument)"},
        {"$print$(2147483648)", "stoi (out of range)"},
        {"$print$(a.b)", "stold (invalid argument)"},
        {"$print$((\"abc\" + 1))", "stoi (invalid argument)"},
        {"$print$((\"a\" < \"b\"))", "stold (invalid argument)"},
        {"$print$(())", "stoi (invalid argument)"},
        {"a = 1\nb = 2\n$print$((a  + b))", "stoi (invalid argument)"},
        {"a = 1\nb = 2\n$print$(( a + b))", "stoi (invalid argument)"},
        {"a = 1\nb = 2\n$print$((a or not b))", "stoi (invalid argument)"},
        {"x = 1\n$print$((x +))", "incomplete expression"},
        {"x = 1\n$print$((not))", "incomplete expression"},
        {"x = 1\n$print$((x -> \"y\"))", "no such member"},
    };
    for (const ErrCase& c : cases) {
        RunOutput r = run_script(c.program);
        EXPECT_EQ(r.status, 1) << c.program;
        EXPECT_NE(r.err.find(std::string("orva: error: ") + c.message), std::string::npos) << c.program << r.err;
    }
}

TEST(Expressions, VariableShadowsLiteral) {
    check_cases({
        {"exec (\"5 = 7\")\n$print$(5)\n$print$((5 + 1))", "7\n8\n"},
        // A call's text, once bound as a name, is read as that name where the call ran before.
        {"f = { end arg0 }\nlist l\nadd l 5\nr = 0\nuntil (r < 2) {\n$print$((1 + $f$(2)))\n$print$($f$(2))\n"
         "x = $f$(2)\n$print$(x)\nexec (\"index l 0 $f$(2)\")\nr += 1\n}",
         "3\n2\n2\n6\n5\n5\n"},
        {"list m\nadd m \"z\"\nt = \"\"\nr = 0\nuntil (r < 2) {\nt += $str$(2)\nexec (\"index m 0 $str$(2)\")\nr += 1\n}\n"
         "$print$(t)",
         "2z\n"},
    });
}

// An operand keeps the value it had when it was read, even when a later
// operand of the same expression or call runs code that assigns in place.
TEST(Expressions, OperandsKeepTheirValueWhileLaterOperandsRunCode) {
    check_cases({
        // A variable read before a call that assigns to it.
        {"n = 7\ng = {\nn = 1\nend 2\n}\n$print$((n * $g))\n$print$(n)", "14\n1\n"},
        {"n = 0\nbump = {\nn = -5\n}\n$print$((n >= $bump))", "1\n"},
        // Inside a parenthesised group, and as the left side of a later cycle.
        {"n = 3\ng = {\nn = 100\nend 1\n}\n$print$(((n) + $g))\n$print$((1 * n + $g))", "4\n101\n"},
        // A call's result that is a variable's own Value (`end v`).
        {"v = -9\nf = {\nv += arg0\nend v\n}\n$print$(($f$(100) - $f$(v)))", "-91\n"},
        // A member read, then a call that assigns to the member.
        {"class P {\nx = 3\n}\np = $P\nsetx = {\n(p x) = 10\nend 1\n}\n$print$(((p -> \"x\") + $setx))",
         "4\n"},
        // A block run at once and a string operand.
        {"s = \"a\"\n$print$((s + { s = \"b\"\nend \"c\" }))", "ac\n"},
        // A text joined by the text of a number, the number's digits made by a call.
        {"s = \"a\"\n$print$((s + $str$({ s = \"b\"\nend 1 })))\n$print$(s)\nn = 42\n$print$((\"n = \" + $str$(n)))\n"
         "$print$((5 + $str$(3)))\nf = 1.5\n$print$((f + $str$(2)))\n$print$((\"x\" + $str$(2.5)))",
         "a1\nb\nn = 42\n8\n3.5\nx2.5\n"},
        // The callee keeps the function it was when an argument redefines it.
        {"f = { end 7 }\ng = {\nf = { end 9 }\nend 1\n}\n$print$($f$($g))\n$print$($f)", "7\n9\n"},
        // Arguments of a user function are read in order, each kept as read.
        {"x = 1\ng = {\nx = 2\nend 0\n}\nh = { end (arg0 * 10 + arg2) }\n$print$($h$(x $g x))", "12\n"},
    });
}

TEST(Statements, AssignmentForms) {
    check_cases({
        {"x = 1 + 2\n$print$(x)\nx = (1 + 2)\n$print$(x)", "1\n3\n"},
        {"x = 5\nx += 1\n$print$(x)\nx -= 10\n$print$(x)", "6\n-4\n"},
        {"x = 5\nx == 5\n$print$($typeof$(x))", "unspecified\n"},
        {"x = 5\nx -> 2\n$print$(x)", "3\n"},
        {"x *= 3\n$print$(x)\ny += 1\n$print$(y)", "0\n1\n"},
        {"x = 2\nx /= 0\n$print$(x)\ns = \"ab\"\ns += \"c\"\n$print$(s)", "0\nabc\n"},
        {"x = $typeof$(x)\n$print$(x)", "unspecified\n"},
        {"   \t  \n$print$(1)", "1\n"},
        // A number of a pair goes into the target in place, whatever it held.
        {"s = \"abc\"\ns = (2 > 1)\n$print$($typeof$(s))\n$print$((s + 1))\nx = 1.5\nx = (7 / 2)\n$print$(x)",
         "integer\n2\n3\n"},
        {"k = 5\nk += (3 == 3)\nk -= (2 < 1)\n$print$(k)\nx = 100\nm = 7\nx = (x - ((x / m) * m))\n$print$(x)",
         "6\n2\n"},
        {"list l\nadd l 5\nindex l 0 e\ne = (e * 3)\n$print$(l)\ny = 2\ny += (1.5 + 1)\n$print$(y)", "[15]\n4.5\n"},
        // Text of numbers added on: to a string, a shared element, a number.
        {"s = \"n\"\ni = 0\nuntil (i < 3) {\ns += $str$(i)\ni += 1\n}\n$print$(s)\nlist l\nadd l \"a\"\nindex l 0 e\n"
         "e += $str$(-12)\n$print$(l)\nk = 5\nk += $str$(3)\n$print$(k)\nf = 1.5\nf += $str$(2)\n$print$(f)",
         "n012\n[\"a-12\"]\n8\n3.5\n"},
    });
}

TEST(Statements, BlocksScopesAndReturns) {
    check_cases({
        {"compare (0) { $print$(\"no\") }\ncompare (-1) { $print$(\"yes\") }", "yes\n"},
        {"compare (0.5) { $print$(\"no\") }\ncompare (\"3\") { $print$(\"yes\") }", "yes\n"},
        {"each (\"abc\") { $print$(element) }\neach (5) { $print$(element) }", "a\nb\nc\n"},
        // A text's bytes are those it had when the loop began; each is a Value of its own.
        {"s = \"ab\"\neach (s) {\n s += \"x\"\n element += \"!\"\n $print$(element)\n}\n$print$(s)\n"
         "each ((s + \"yz\")) { $print$(element) }",
         "a!\nb!\nabxx\na\nb\nx\nx\ny\nz\n"},
        {"p = 0\neach (\"xyz\") {\n compare (element == \"z\") { $print$(p) }\n p = element\n element = 7\n}\n$print$(p)",
         "y\nz\n"},
        {"list lst\nadd lst 1\nadd lst 2\neach (lst) { element = 0 }\n$print$(lst)", "[0, 0]\n"},
        // A round that takes a name before "element" out of the table the rounds share.
        {"a = 1\nb = 2\nlist l\nadd l 10\nadd l 20\nadd l 30\neach (l) {\n$print$(element)\ndelete a\n"
         "exec (\"a = 3\")\nelement += 1\n}\n$print$(l)\n$print$(a)",
         "10\n20\n30\n[11, 21, 31]\n3\n"},
        {"f = {\n each (arg0) { compare (element == arg1) { end 1 } }\n end 0\n}\n"
         "$print$($f$(\"abc\" \"b\"))\n$print$($f$(\"abc\" \"z\"))",
         "1\n0\n"},
        {"f = { end }\n$print$($f)\ng = { x = 1 }\n$print$($g)", "0\n0\n"},
        {"x = 1\ncompare (1) {\n y = 2\n x = 3\n}\n$print$(x)\n$print$($typeof$(y))",
         "<status 1>3\norva: error: stoi (invalid argument)\n  \"y\" is not a bound name\n"
         "  in statement: $print$($typeof$(y))\n"
         "  at line 7 of test.ORVA\n"},
        {"x = 0\nuntil (x < 3) {\n y = x\n x += 1\n}\n$print$(x)\n$print$(y)", "<status 1>3\n"},
        {"x = 0\nuntil (x < 3) { x += 1 }\n$print$(x)", "3\n"},
        {"range = {\n list out\n x = 0\n until (x < arg0) {\n  add out x\n  x += 1\n }\n end out\n}\n"
         "$print$($range$(3))\n$print$($range$(0))",
         "[0, 1, 2]\n[]\n"},
        {"n = 0\nuntil (1) {\n n += 1\n compare (n == 4) { end n }\n}\n$print$(\"after\")", ""},
        {"f = {\n n = 0\n until (1) {\n  n += 1\n  compare (n == 4) { end (n * 10) }\n }\n}\n$print$($f)", "40\n"},
        {"until (0) { $print$(1) }\neach (\"\") { $print$(2) }\n$print$(3)", "3\n"},
        {"end\n$print$(1)", ""},
        {"x = { end 5 }\n$print$({ end 7 })", "7\n"},
    });
}

TEST(Statements, UntilBodyNamesLiveAcrossIterationsOnly) {
    check_cases({
        {"x = 0\nuntil (x < 3) {\n compare (x == 0) { z = 0 }\n x += 1\n}\n$print$(x)", "3\n"},
        {"x = 0\nuntil (x < 3) {\n compare (x > 0) { $print$(y) }\n y = x\n x += 1\n}", "0\n1\n"},
        // A name an earlier line bound, rebound in a round: the rebinding
        // lasts that round; the block inside sees the round's own table.
        {"list lst\nadd lst 1\nadd lst 2\nlist y\ni = 0\nuntil (i < 2) {\n $print$($size$(y))\n index lst i y\n"
         " $print$(y)\n compare (1) { $print$(y) }\n i += 1\n}\n$print$($size$(y))",
         "0\n1\n[]\n0\n2\n[]\n0\n"},
        // Rounds that only assign to bound names, call, add and end, and one
        // that binds a name of its own.
        {"f = {\n i = 0\n until (1) {\n  i += 1\n  compare (i == 3) { end i }\n }\n}\n$print$($f)", "3\n"},
        {"list l\ng = { end (arg0 * 2) }\ni = 0\ns = 0\nuntil (i < 3) {\n s += $g$(i)\n add l i\n i += 1\n}\n"
         "$print$(s)\n$print$(l)",
         "6\n[0, 1, 2]\n"},
        {"i = 0\nw = 9\nuntil (i < 2) {\n $print$(w)\n v = i\n w = v\n i += 1\n}\n$print$(w)", "9\n0\n1\n"},
        {"str = 5\ni = 0\nuntil (i < 1) {\n $print$($typeof$(str))\n str = 6\n i += 1\n}\n$print$(str)",
         "integer\n6\n"},
        // `index` in a round: into a name bound before the loop, each round
        // starts with it as the loop found it, whether a line reads it
        // before the index (the second and third loops) or none does.
        {"list l\nadd l 1\nadd l 2\nadd l 3\ny = 0\ns = 0\ni = 0\nuntil (i < 3) {\nindex l i y\ns += y\ny += 10\ni += 1\n}\n$print$(s)\n$print$(y)\n$print$(l)\nx = 0\ni = 0\nuntil (i < 3) {\nx = y\nindex l i y\ni += 1\n}\n$print$(x)\nk = 0\ni = 0\nuntil (i < 3) {\nindex l k k\n$print$(k)\ni += 1\n}\nw = \"abc\"\nc = \"\"\nt = \"\"\ni = 0\nuntil (i < 3) {\nt += \"-\"\nindex w i c\nt += c\ni += 1\n}\n$print$(t)",
         "6\n0\n[11, 12, 13]\n0\n11\n11\n11\n-a-b-c\n"},
        {"list l\nadd l 5\nadd l 6\ni = 0\nuntil (i < 2) {\nindex l i str\n$print$(str)\ni += 1\n}\n$print$($str$(7))",
         "5\n6\n7\n"},
        // A block in the round sees the name as the loop found it, a call
        // from there too; a call from the round itself sees the index's.
        {"list l\nadd l 1\ny = 100\ni = 0\nuntil (i < 3) {\nindex l 0 y\ncompare y { y = 7 }\ni += 1\n}\n$print$(y)", "7\n"},
        {"list l\nadd l 1\nadd l 2\nadd l 3\nf = { end (y + 1000) }\ny = 100\nz = 200\ni = 0\nuntil (i < 3) {\nindex l i y\ncompare 1 { $print$($f) }\ncompare (y > 1) { $print$(y) }\neach (l) { $print$((element + z)) }\nindex l 0 z\nz += 1\ni += 1\n}\n$print$(y)\n$print$(z)\n$print$(l)\nw = 5\ni = 0\nuntil (i < 2) {\nindex l i w\ncompare 1 { i += 0 }\nw += 100\ni += 1\n}\n$print$(l)\n$print$(w)\ns = \"xyz\"\nc = \"q\"\ni = 0\nuntil (i < 3) {\nindex s i c\nuntil (0) { c = 1 }\n$print$(c)\ni += 1\n}\n$print$(c)",
         "1100\n201\n202\n203\n1100\n100\n202\n202\n203\n1100\n100\n203\n202\n203\n100\n200\n[4, 2, 3]\n"
         "[104, 102, 3]\n5\nx\ny\nz\nq\n"},
    });
}

// Rounds whose every line assigns a plain operand to a bound name run from
// cells found once: each line must still see what the lines before it did
// to those Values (a new type, a number that wraps), a literal whose text
// is bound as a name, and an error in a later round.
TEST(Statements, RoundsOfPlainAssignmentsSeeEveryChange) {
    check_cases({
        {"i = 0\ns = 0\nt = \"\"\nuntil (i < 4) {\ns += i\ns = \"t\"\nt += s\ns = i\ni += 1\n}\n"
         "$print$(s)\n$print$(t)",
         "3\ntttt\n"},
        {"2 = 10\ni = 0\nn = 25\nuntil (i < n) {\ni += 2\nn -= 1\n}\n$print$(i)\n$print$(n)", "30\n22\n"},
        {"x = 5\ny = x\nc = 0\nuntil (c < 3) {\ny += 1\nx = y\nc += 1\n}\n$print$(x)\n$print$(y)", "8\n8\n"},
        {"l = 0\nlist k\nuntil (l < 2) {\nl += 1\nk = l\n}\n$print$(k)\n$print$($typeof$(k))", "2\ninteger\n"},
        {"f = 1.5\ng = 0\nuntil (g < 3) {\nf += g\nf -= 0.25\ng += 1\n}\n$print$(f)", "3.75\n"},
        {"a = 1\nb = 0\nuntil (b < 70) {\na += a\nb += 1\n}\n$print$(a)", "0\n"},
        {"i = 0\nj = 10\nuntil (i <= j) {\ni += 3\nj -= 1\n}\n$print$(i)\n$print$(j)", "9\n7\n"},
        // The condition's operands: a literal bound as a name, a float, one
        // that a round makes a float or a text, one that a round wraps.
        {"5 = 2\ni = 0\nuntil (i < 5) {\ni += 1\n}\n$print$(i)\nj = 3.5\nuntil (i < j) {\ni += 1\n}\n$print$(i)",
         "2\n4\n"},
        {"i = 0\nn = 9\nuntil (i < n) {\ni += 1\nn -= 0.5\n}\n$print$(i)\n$print$(n)\nk = 0\nm = 9\nuntil (k < m) {\n"
         "k += 1\nm = \"4\"\n}\n$print$(k)\nb = 1\nuntil (b > 0) {\nb += b\n}\n$print$(b)",
         "6\n6\n4\n-9223372036854775808\n"},
        // One body, run in tables laid out differently: its cells are found again.
        {"g = {\n c = 0\n until (c < 3) {\n  c += 1\n  t += c\n }\n end t\n}\nt = 100\n$print$($g)\n"
         "u = 1\nt = 5\n$print$($g)\nh = {\n a = 0\n t = 50\n end $g\n}\n$print$($h)\n$print$(t)",
         "106\n11\n56\n56\n"},
        // Lines of other forms among them run as they are; a call that runs
        // the same loop in its own table finds the cells there, and the
        // caller's round finds its own again.
        {"f = {\n i = 0\n s = 0\n until (i < 3) {\n  s += i\n  compare (arg0 > 0) { $print$($f$((arg0 - 1))) }\n"
         "  s += arg0\n  i += 1\n }\n end s\n}\n$print$($f$(2))",
         "3\n4\n6\n"},
        {"g = {\n until (i < 3) {\n  s += i\n  compare (d > 0) { $print$($g$(0 100 0)) }\n  i += 1\n }\n end s\n}\n"
         "list names\nadd names \"i\"\nadd names \"s\"\nadd names \"d\"\ng = $setargmap$(g names)\n$print$($g$(0 0 1))",
         "103\n103\n103\n3\n"},
        {"i = 0\nt = 0\nlist l\nuntil (i < 5) {\n add l i\n t += i\n $print$(t)\n i += 1\n}\n$print$(l)",
         "0\n1\n3\n6\n10\n[0, 1, 2, 3, 4]\n"},
        {"i = 0\nt = 0\nlist l\nadd l 7\nadd l 8\ny = 0\nuntil (i < 2) {\n index l i y\n t += y\n y += 100\n i += 1\n}\n"
         "$print$(t)\n$print$(y)\n$print$(l)",
         "15\n0\n[107, 108]\n"},
        {"g = {\n i = 0\n until (1) {\n  i += 1\n  compare (i == 3) { end (i * 7) }\n }\n}\n$print$($g)", "21\n"},
        {"i = 0\nt = 1\nuntil (i < 4) {\n t += i\n compare (i == 2) { t = \"s\" }\n i += 1\n}\n$print$(t)", "<status 1>"},
        // `s` becomes a text in the third round; the fourth fails on it.
        {"s = 0\nw = 0\nv = 0\ni = 0\nuntil (i < 9) {\ni += 1\ns += i\ns = w\nw = v\nv = \"x\"\n}\n"
         "$print$(s)",
         "<status 1>"},
    });
}

TEST(Statements, IncompleteStatementsAreErrors) {
    const char* programs[] = {"x", "x =", "compare (1)", "each (1)", "until (0)", "(a b) = 1"};
    for (const char* p : programs) {
        RunOutput r = run_script(p);
        EXPECT_EQ(r.status, 1) << p;
        EXPECT_FALSE(r.err.empty()) << p;
    }
}

TEST(Calls, ArgumentsAndScope) {
    check_cases({
        {"f = { $print$(arg0) }\n$f$(1)", "1\n"},
        {"f = { $print$(((arg0 + arg1) + arg2)) }\n$f$(1 2 3)", "6\n"},
        {"f = { end ((arg0 + arg7) + arg8) }\n$print$($f$(1 2 3 4 5 6 7 8 9))\n$print$($f$(1 2 3 4 5 6 7 8 9 10))",
         "18\n18\n"},
        {"a = 1\nb = 2\nc = 5\nf = { $print$((arg0 * arg1)) }\n$f$((a + b) c)", "15\n"},
        {"x = 7\nf = { $print$(x) }\n$f\n$f$", "7\n7\n"},
        {"f = { end arg0 }\n$print$($f$({ end 5 }))", "5\n"},
        {"$print$(\"cost $5\")", "cost $5\n"},
        {"n = 4\n$print$((\"x\" + $str$(n)))", "x4\n"},
        // Built-ins whose call cut off a group: of names the caller lacks, and binds.
        {"x = 12345\n$print$($size$($str$(x)))\n$print$(($size$($str$(x)) + 1))", "5\n6\n"},
        {"x = 12345\nr$(x) = \"abcdefg\"\ni = 0\nuntil (i < 2) {\n$print$($size$($str$(x)))\ni += 1\n}", "5\n5\n"},
        {"x = 1\ny = 2\n$print$(x)$L(x)\n$print$(y)$L(q)", "1\n2\n"},
        // One call site reaching different built-ins, a function, a built-in with parameter names.
        {"list fs\nadd fs str\nadd fs size\nadd fs typeof\nadd fs int\neach fs { $print$($element$(\"12\")) }",
         "12\n2\nstring\n12\n"},
        {"f = str\ni = 0\nuntil (i < 2) {\n$print$($f$(7))\nf = { end (arg0 + 1) }\ni += 1\n}", "7\n8\n"},
        {"list names\nadd names \"x\"\ng = $setargmap$(str names)\narg0 = 4\n$print$($g$(5))", "4\n"},
        {"x = 1\ny = 2\nz = 3\nv = $_getvars$(9)$L(x y q)\n$print$(v)", "[[\"arg0\", \"x\", \"y\"], [9, 1, 2]]\n"},
        {"x = 1\ny = 2\nf = { $print$((x + y)) }\n$f$(9)$L(x y)\n$f$(9)$L(x)", "<status 1>3\n"},
        {"x = 1\nf = { x = 5 }\n$f\n$print$(x)", "5\n"},
        {"x = 1\nf = { arg0 = 5 }\n$f$(x)\n$print$(x)", "1\n"},
        {"f = { t = 1 }\n$f\n$print$($typeof$(t))", "<status 1>"},
        {"f = { end arg0 }\nnames = $linvert$($list$(0))\nlist names\nadd names \"a\"\nadd names \"b\"\n"
         "f = { end ((a * 10) + b) }\nf = $setargmap$(f names)\n$print$($f$(1 2))",
         "12\n"},
        {"b = 9\nlist names\nadd names \"a\"\nadd names \"b\"\nf = { end ((a * 10) + b) }\n"
         "f = $setargmap$(f names)\n$print$($f$(1))",
         "19\n"},
        {"$print$($eval$(\"1 + 2\"))", "3\n"},
        {"x = 1\nlist pair\nadd pair \"x\"\nadd pair 7\nlist env\nadd env pair\n$print$($eval$(\"x\" env))", "7\n"},
        {"s = \"hi\"\n$s$(1)\n$print$($typeof$($s))", "unspecified\n"},
        {"f = { $print$(arg1) }\n$f$(1 2)", "2\n"},
        {"f = { $print$(\"x\") }\n$f$(1 \"nah\")\n$print$(\"y\")", "xy\n"},
        {"g = { end (arg0 * 2) }\nf = { $print$(arg0) }\n$f$($g$(4))", "8\n"},
        {"x = 3\nf = { $print$(x) }\n$f$($str$(1))", "<status 1>"},
        // A built-in short of an argument finds the caller's one of that name.
        {"f = { $print$ }\n$f$(5)\ng = { $print$($str$) }\n$g$(6)\n$print$", "<status 1>5\n6\n"},
    });
}

// Look-ups and parsed bodies are remembered on the tokens that use them;
// these programs run the same token against changing tables and texts.
TEST(Calls, RememberedLookupsFollowTheTables) {
    check_cases({
        // One body token, each call in a scope of its own.
        {"f = { $print$(arg0) }\ng = { $f }\n$g$(5)\n$g$(6)\n$f$(7)", "5\n6\n7\n"},
        // The same token, first finding the caller's x, then a parameter x
        // while the caller's table is still alive.
        {"f = { $print$(x) }\nx = 1\nlist names\nadd names \"x\"\nh = { $f }\nh = $setargmap$(h names)\n"
         "$f\n$h$(5)\n$f",
         "1\n5\n1\n"},
        // A built-in's name bound by the body: later rounds see the binding.
        {"i = 0\nuntil (i < 2) {\n $print$($str$(i))\n exec (\"str = { end 7 }\")\n $print$($str$(i))\n i += 1\n}",
         "0\n7\n7\n7\n"},
        // The same call site, its callee's text changed between calls.
        {"h = { end 1 }\ni = 0\nuntil (i < 3) {\n $print$($h)\n h = { end (i * 10) }\n i += 1\n}", "1\n10\n20\n"},
        // A member called through (object -> name), then replaced.
        {"class C {\n m = { end 1 }\n}\nc = $C\n$print$($(c -> \"m\"))\n(c m) = { end 2 }\n$print$($(c -> \"m\"))",
         "1\n2\n"},
        // One body token looked up in call tables whose names sit in other places,
        // or whose remembered place holds another name.
        {"x = 1\nf = { $print$(x) }\n$f\nh = { aa = 2\nab = 3\n$f }\n$h\n$f$(9)\ng = { list x\nadd x 5\n$f }\n$g\n$f",
         "1\n1\n1\n[5]\n1\n"},
        // Each round binds element anew; names bound in a round's own table go.
        {"t = 0\neach (\"ab\") {\n $print$(element)\n t += 1\n}\n$print$(t)", "a\nb\n2\n"},
    });
}

// A call scope is a layer over the caller's table: the callee sees every
// name, binds its own in the layer, and leaves the caller's table alone.
TEST(Calls, CallScopesSeeTheCallersNamesWithoutChangingItsTable) {
    check_cases({
        // Rebinding a caller's name stays in the call; assigning in place reaches the caller.
        {"x = 1\ny = 2\nf = {\n list x\n add x 9\n y = 5\n}\n$f\n$print$(x)\n$print$(y)", "1\n5\n"},
        // Each level of a recursion has its own arg0 and sees the outer names.
        {"k = 10\nf = {\n compare (arg0 > 0) { $f$((arg0 - 1)) }\n $print$((arg0 + k))\n}\n$f$(2)",
         "10\n11\n12\n"},
        // A callee that bound a name of its own calls deeper: the deeper call sees it.
        {"f = {\n local = 3\n $g$(local)\n}\ng = { $print$((arg0 + local)) }\n$f\n$print$(\"done\")",
         "6\ndone\n"},
        // A Value with unused fields makes every line walk the scope.
        {"s = $str$(5)\nf = {\n compare (arg0 > 0) { $f$((arg0 - 1)) }\n $print$((s + arg0))\n}\n$f$(2)",
         "5\n6\n7\n"},
        // Calls from inside an each body, which binds element in a copy of the layer.
        {"n = 1\nf = {\n each (arg0) {\n  $g$(element)\n }\n}\ng = {\n n += arg0\n}\nlist l\nadd l 2\nadd l 3\n"
         "$f$(l)\n$print$(n)",
         "6\n"},
    });
}

// A block of nothing but `end` and calls runs in the tables of the run
// around it when that run's own table adds nothing; it must see and do
// exactly what a block run with tables of its own would.
TEST(Calls, BlocksThatBindNothingEndTheirFunction) {
    check_cases({
        {"f = {\n compare (arg0 > 1) { end 7 }\n end 3\n}\n$print$($f$(2))\n$print$($f$(0))", "7\n3\n"},
        // A call in such a block sees the function's arguments and the caller's names.
        {"k = 4\ng = { $print$((arg0 + k)) }\nf = {\n compare 1 { $g$((arg0 * 10)) }\n end arg0\n}\n"
         "$print$($f$(2))",
         "24\n2\n"},
        // A built-in that reads the scope sees it whole.
        {"k = 4\nf = {\n compare 1 { $print$($eval$(\"(k + 1)\")) }\n}\n$f$(1)", "5\n"},
        // An `end` without a value in a block, and blocks nested in blocks.
        {"f = {\n compare 1 {\n  compare (arg0 == 0) { end }\n  $print$(arg0)\n }\n end 8\n}\n"
         "$print$($f$(0))\n$print$($f$(1))",
         "0\n1\n8\n"},
        // After the function bound a name of its own, blocks get tables of their own.
        {"f = {\n y = 2\n compare 1 { end (y + arg0) }\n}\n$print$($f$(1))", "3\n"},
        // `{ end x }` guards: an error in the block names its line; in a class
        // body, whose members are a table of their own, the guard ends the
        // body there when it holds, and not when it fails.
        {"f = {\n compare (arg0 < 1) { end zz }\n end arg0\n}\n$print$($f$(1))\n$print$($f$(0))",
         "<status 1>1\norva: error: stoi (invalid argument)\n  \"zz\" is not a bound name\n  in statement: end zz\n"
         "  at line 2 of test.ORVA, in function f\n"},
        {"class K {\na = 1\ncompare (a == 1) { end a }\nb = 2\n}\nk = $K\n$print$((k -> \"a\"))\n"
         "$print$((k -> \"b\"))",
         "<status 1>1\n"},
        {"class K {\na = 1\ncompare (a == 2) { end a }\nb = 2\n}\nk = $K\n$print$((k -> \"b\"))", "2\n"},
    });
}

// A body that starts with such a guard of its one argument is decided by
// it before the call makes a scope: only for an integer argument compared
// with integer literals, and for the argument's own name; every other
// case runs the line as written, with the same result.
TEST(Calls, LeadingGuardsDecideAsTheLineWould) {
    check_cases({
        {"fib = {\ncompare (arg0 < 2) { end arg0 }\nend ($fib$((arg0 - 1)) + $fib$((arg0 - 2)))\n}\n"
         "$print$($fib$(15))\n$print$($fib$(\"7\"))\n$print$($fib$(1.5))\nr = $fib$(1)\nr += 1\n$print$($fib$(1))",
         "610\n13\n1.5\n1\n"},
        // A literal that a table binds as a name reads that name.
        {"fib = {\ncompare (arg0 < 2) { end arg0 }\nend ($fib$((arg0 - 1)) + $fib$((arg0 - 2)))\n}\n"
         "2 = 5\n$print$($fib$(4))\n$print$($fib$(6))",
         "4\n5\n"},
        // The literal a guard ends with stays as it is when its caller changes the result.
        {"f = {\ncompare (arg0 <= 1) { end 1 }\nend (arg0 * $f$((arg0 - 1)))\n}\n$print$($f$(20))\nr = $f$(0)\n"
         "r += 5\nlist l\nadd l $f$(1)\nindex l 0 e\ne += 7\n$print$(r)\n$print$(l)\n$print$($f$(0))",
         "2432902008176640000\n6\n[8]\n1\n"},
        // The argument under another name, and names the caller binds.
        {"list names\nadd names \"n\"\ng = {\ncompare (n == 0) { end n }\ncompare (1 > n) { end 7 }\n"
         "end (n + $g$((n - 1)))\n}\ng = $setargmap$(g names)\n$print$($g$(4))\n$print$($g$(-2))\n"
         "h = {\ncompare (arg0 > k) { end base }\nend arg0\n}\nbase = 9\nk = 0\n$print$($h$(1))\n$print$($h$(0))",
         "10\n7\n9\n0\n"},
        // Guards over several lines; the first holds not, and the second,
        // whose block is no plain operand, runs as written.
        {"f = {\n compare (arg0 < 1) {\n  end zz\n }\n compare (arg0 < 5) {\n\n  end (arg0 * 2)\n\n }\n end arg0\n}\n"
         "$print$($f$(7))\n$print$($f$(3))\n$print$($f$(0))",
         "<status 1>7\n6\norva: error: stoi (invalid argument)\n  \"zz\" is not a bound name\n  in statement: end zz\n"
         "  at line 3 of test.ORVA, in function f\n  called from line 14 of test.ORVA: $print$($f$(0))\n"},
        // An argument named like a literal makes that literal read it, even
        // in a body whose guard has been decided from its literals before.
        {"f = {\ncompare (2 < 5) { end 2 }\nend 0\n}\nlist names\nadd names \"2\"\ni = 0\nuntil (i < 3) {\n"
         "$print$($f$(9))\ncompare (i == 1) { f = $setargmap$(f names) }\ni += 1\n}\ng = $setargmap$(f names)\n"
         "$print$($g$(4))",
         "2\n2\n0\n4\n"},
        // An argument named as a built-in: the body sees the built-in.
        {"f = {\ncompare (str < 2) { end str }\nend 5\n}\nlist names\nadd names \"str\"\ng = $setargmap$(f names)\n"
         "$print$($typeof$($g$(1)))\n$print$($typeof$($g$(1)))",
         "cfunc\ncfunc\n"},
        // A line after a guard that held not reports its own place.
        {"k = {\ncompare (arg0 < 3) { end arg0 }\nend (arg0 + zz)\n}\n$print$($k$(2))\n$print$($k$(3))",
         "<status 1>2\norva: error: stoi (invalid argument)\n  \"zz\" is not a bound name\n"
         "  in statement: end (arg0 + zz)\n  at line 3 of test.ORVA, in function k\n"
         "  called from line 6 of test.ORVA: $print$($k$(3))\n"},
        {"g = {\nend zz\n}\n$print$($g$(1))",
         "<status 1>orva: error: stoi (invalid argument)\n  \"zz\" is not a bound name\n"
         "  in statement: end zz\n  at line 2 of test.ORVA, in function g\n"
         "  called from line 4 of test.ORVA: $print$($g$(1))\n"},
    });
}

// A function remembers the body its text parsed to: a text changed in
// place, to one of the same size, must run as the new text.
TEST(Calls, AFunctionRunsItsTextAsItIsNow) {
    check_cases({
        {"f = { end 1 }\n$print$($f$(0))\nf = { end 2 }\n$print$($f$(0))\ng = f\nf = { end 3 }\n"
         "$print$(($g$(0) + $f$(0)))",
         "1\n2\n5\n"},
        // An element bound by `index` changed through its name, and read again.
        {"f = { end 1 }\nlist l\nadd l f\nindex l 0 e\n$print$($e$(0))\ne = { end 4 }\n$print$($e$(0))\n"
         "index l 0 d\n$print$($d$(0))",
         "1\n4\n4\n"},
        // A loop that rebinds the function between calls of one call site.
        {"f = { end 3 }\ni = 0\nuntil (i < 4) {\ncompare (i == 1) { f = { end (arg0 + 10) } }\n"
         "compare (i == 2) { f = { end (arg0 + 20) } }\n$print$($f$(i))\ni += 1\n}",
         "3\n11\n22\n23\n"},
        // A recursive function that replaces itself half-way.
        {"f = {\ncompare (arg0 == 2) { f = { end (arg0 * 100) } }\ncompare (arg0 < 1) { end 0 }\n"
         "end (arg0 + $f$((arg0 - 1)))\n}\n$print$($f$(3))\n$print$($f$(3))",
         "105\n300\n"},
        // Methods that a class makes know their texts' Programs from the
        // start; a text that does not parse still fails where it is called.
        {"class K {\nm = { $print$((1 + ) }\nn = { end (arg0 + 5) }\n}\nk = $K\nj = $K\n$print$($(k -> \"n\")$(1))\n"
         "$print$($(j -> \"n\")$(2))\n$(k -> \"m\")",
         "<status 51>6\n7\nparser error, markers over 1, grammatically not valid.0/1/0/0/0/orva: unbalanced text: the "
         "parenthesis \"(\" opened at line 2 of test.ORVA is never closed\n"},
    });
}

// Built-ins that only read their arguments are handed the caller's Values;
// what they see must still be each argument as it was when evaluated.
TEST(Calls, BuiltinArgumentsKeepTheirValueAtEvaluation) {
    check_cases({
        // A later argument's call changes the variable an earlier one read.
        {"x = 1\ng = { x = 5\nend \"str\" }\n$print$($typeof$($turn$(x $g$(0))))\n$print$(x)", "integer\n5\n"},
        {"x = \"a\"\ng = { x = \"b\"\nend \"str\" }\ny = $turn$(x $g$(0))\n$print$((y + x))", "ab\n"},
        // setargmap changes its first argument: the caller's function keeps its parameters.
        {"f = { end arg0 }\nlist names\nadd names \"a\"\ng = $setargmap$(f names)\n$print$($f$(3))\n"
         "g = { end (a * 2) }\ng = $setargmap$(g names)\n$print$($g$(4))",
         "3\n8\n"},
        // The same call site switches callee while a run of its first one is under way.
        {"g = { end 7 }\nf = {\ncompare (arg0 == 1) { k = g }\nr = $k$((arg0 - 1))\nend (r + arg0)\n}\n"
         "k = f\n$print$($k$(2))",
         "10\n"},
    });
}

TEST(Calls, MalformedCallTokensAreSafe) {
    struct ErrCase {
        const char* program;
        int status;
    };
    const ErrCase cases[] = {
        {"$print$(\"$Lunch\")", 1}, {"$print$()", 1}, {"$print$(a  b)", 1}, {"$f$x", 1}, {"$f$(", 51},
        {"$print$L(x)", 1},         {"$", 1},         {"$$", 1},
    };
    for (const ErrCase& c : cases) EXPECT_EQ(run_script(c.program).status, c.status) << c.program;
    EXPECT_EQ(output_of("f = { $print$(\"ok\") }\n$f$(1)$L"), "ok\n");
    EXPECT_EQ(output_of("f = { $print$(arg0) }\ny = 5\n$f$xyz"), "5\n");
}

TEST(Calls, GetvarsListsBuiltinsInByteOrder) {
    std::string out = output_of("TVL = 1\nv = $_getvars\nindex v 0 names\n$print$(names)");
    std::size_t tvl = out.find("\"TVL\""), red = out.find("\"__RED\""), cd = out.find("\"_cd\""),
                print = out.find("\"print\"");
    ASSERT_NE(tvl, std::string::npos);
    EXPECT_LT(tvl, red);
    EXPECT_LT(red, cd);
    EXPECT_LT(cd, print);
}

TEST(Errors, ReportStatementAndLine) {
    RunOutput r = run_script("$print$(\"before\" \"nah\")\nf = {\n  x = $int$(\"abc\")\n}\n\n$f");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "before");
    EXPECT_EQ(r.err,
              "orva: error: stoi (invalid argument)\n  in statement: x = $int$(\"abc\")\n"
              "  at line 3 of test.ORVA, in function f\n  called from line 6 of test.ORVA: $f\n");
    RunOutput nested = run_script("x = 1\ncompare (1) {\n  compare (1) {\n\n    y = $int$(\"q\")\n  }\n}");
    EXPECT_EQ(nested.err,
              "orva: error: stoi (invalid argument)\n  in statement: y = $int$(\"q\")\n  at line 5 of test.ORVA\n");
    RunOutput unbalanced = run_script("$print$(1)\ncompare (1) { $print$(\"(\") }");
    EXPECT_EQ(unbalanced.status, 51);
    EXPECT_EQ(unbalanced.out, "1\nparser error, markers over 1, grammatically not valid.0/1/0/0/0/");
}

}  // namespace
