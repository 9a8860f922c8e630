// Console, conversion and scope built-ins, as programs use them.
#include <gtest/gtest.h>

#include <unistd.h>

#include "builtins/registry.h"
#include "harness.h"

namespace {

TEST(Console, PrintModes) {
    // The second argument picks the ending: "r" a carriage return, "n" a line end, "nah" nothing.
    // Without one, a line end follows, so "c" and "d" share a line.
    EXPECT_EQ(output_of("$print$(\"a\" \"r\")\n$print$(\"b\" \"n\")\n$print$(\"c\" \"nah\")\n$print$(\"d\")"),
              "a\rb\ncd\n");
    // Values that name no other ending, even a number, fall back to the line end.
    EXPECT_EQ(output_of("$print$(\"a\" \"N\")\n$print$(\"b\" \"no\")\n$print$(\"c\" 0)"), "a\nb\nc\n");
    EXPECT_EQ(output_of("$print$(((__RED + \"x\") + __RESET))"), "\x1b[31mx\x1b[0m\n");
    EXPECT_EQ(output_of("$print$(__BLUE \"nah\")\n$print$(__GREEN \"nah\")\n$print$(__YELLOW \"nah\")"),
              "\x1b[34m\x1b[32m\x1b[33m");
    // The bell sounds twice because the call inside typeof runs as well, before its type is
    // printed.
    EXPECT_EQ(output_of("$_beep\n$print$($typeof$($_beep))"), "\a\aunspecified\n");
    EXPECT_EQ(run_script("$print").status, 1) << "a missing argument is a clear error";
}

TEST(Console, InputAndEndOfInput) {
    // The line ends are not part of what input returns, or "x" and "y" would print on separate
    // lines.
    EXPECT_EQ(output_of("a = $input\nb = $input\n$print$((a + b))", "x\ny\n"), "xy\n");
    EXPECT_EQ(output_of("a = $input\n$print$(a)", "last"), "last\n");
    // The first read past the end gives "", the next one ends the program cleanly.
    RunOutput r = run_script("a = $input\n$print$(($typeof$(a) + a))\nb = $input\n$print$(\"never\")", "");
    EXPECT_EQ(r.status, 0);
    // Type and value are joined in one print, so "string" alone shows that the first read gave an
    // empty string and not a missing value. "never" is absent because the second read ended the
    // program.
    EXPECT_EQ(r.out, "string\n");
}

TEST(Console, GetcharReadsOneByte) {
    // The bytes are printed in reverse, so the result also proves which call read which byte.
    EXPECT_EQ(output_of("a = $getchar\nb = $getchar\n$print$((b + a))", "xy"), "yx\n");
    RunOutput r = run_script("a = $getchar\n$print$($size$(a))\nb = $getchar\n$print$(1)", "");
    EXPECT_EQ(r.out, "0\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Console, MemoryWhereamiAndBanner) {
    EXPECT_EQ(output_of("$print$($_USEDMEMORY$(\"abc\"))\n$print$($_USEDMEMORY$(1234))\n$print$($_USEDMEMORY$(\"\"))"),
              "3\n4\n0\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(output_of("$print$($_whereami)"), std::string(cwd) + "\n");

    std::string out = output_of("$werhatdasgemacht");
    // Three empty lines come first, so the drawing starts at offset 3. In the loop, art_end is the
    // start of the next line to check, and after it the offset just past the drawing.
    ASSERT_EQ(out.substr(0, 3), "\n\n\n");
    std::size_t art_end = 3;
    for (int line = 0; line < 23; ++line) {
        std::size_t nl = out.find('\n', art_end);
        ASSERT_NE(nl, std::string::npos);
        std::string art = out.substr(art_end, nl - art_end);
        EXPECT_LE(art.size(), 61u);
        EXPECT_EQ(art.substr(0, 7), "       ");
        EXPECT_EQ(art.find_first_not_of(" .,%@*#(/&"), std::string::npos) << art;
        art_end = nl + 1;
    }
    // The three leading line ends are counted here, which leaves 1240 bytes for the 23 lines with
    // their line ends.
    EXPECT_EQ(art_end, 1243u) << "the banner is 1243 bytes";
    EXPECT_EQ(out[art_end], '\n');
    std::string credit = out.substr(art_end + 1);
    EXPECT_NE(credit.find("ORVA 3"), std::string::npos);
    EXPECT_EQ(credit.find('\n'), credit.size() - 1) << "one credit line";
}

TEST(Registry, AllNamesInEveryScope) {
    register_builtins();
    const char* names[] = {"print", "input", "getchar", "_USEDMEMORY", "size", "turn", "str", "int", "float", "func",
                           "list", "werhatdasgemacht", "encodelist", "decodelist", "typeof", "setargmap", "_getvars",
                           "bytes", "encodebytes", "decodebytes", "_beep", "_lz77compress", "_lz77decompress",
                           "linvert", "_readfile", "_writefile", "_readbinfile", "_writebinfile", "_mkdir", "_rm",
                           "_listdir", "_exists", "_cd", "_isdir", "_base64encode", "_base64decode", "_whereami",
                           "eval", "__RED", "__RESET", "__BLUE", "__GREEN", "__YELLOW"};
    // The list above holds 43 different names, so this size together with the look-ups below
    // proves that the registry has no entry beyond them. A new built-in needs both the list and
    // the count changed, and also the 46 below.
    EXPECT_EQ(builtin_registry().size(), 43u);
    for (const char* n : names) EXPECT_TRUE(builtin_registry().contains(n)) << n;
    // Visible inside function bodies and blocks, where each run enters them.
    std::string check =
        "f = {\n compare 1 {\n  each \"a\" {\n   v = $_getvars\n   index v 0 n\n   $print$($size$(n))\n  }\n }\n}\n"
        "$f$(1)$L(nothing)";
    EXPECT_EQ(output_of(check), "46\n") << "43 built-ins, arg0, element and v";
    // The assignment is made outside f, yet the body of f reads "r", since both scopes reach the
    // same entry.
    EXPECT_EQ(output_of("__RED = \"r\"\nf = { end __RED }\ns = $f\n$print$(s)"), "r\n")
        << "assigning to a built-in's name changes the shared entry";
}

// A look-up cache may keep the address of an entry, so refilling the registry has to write into
// the existing cells. Building new ones would leave the cache and the pointer held here out of
// date.
TEST(Registry, FilledAgainInTheCellsLookUpsRemember) {
    register_builtins();
    VarTable scope;
    scope.enter_registry();
    const View view(scope);
    LookupCache cache;
    const Name print = Name::intern("print");
    const ValueRef* cell = view.find_ref(print, cache);
    ASSERT_NE(cell, nullptr);
    // As `print = "x"` leaves it: the shared entry holds a string.
    assign(**cell, make_string("x"));
    register_builtins(true);
    // The same cache is used again on purpose: the remembered place and the refilled entry must be
    // one.
    EXPECT_EQ(view.find_ref(print, cache), cell);
    EXPECT_EQ((*cell)->type, Type::Cfunc);
    EXPECT_EQ(output_of("$print$(\"again\")"), "again\n");
}

TEST(Conversions, Builtins) {
    struct Case {
        const char* program;
        const char* output;
    };
    // Text to integer reads the leading number, so "12abc" gives 12, and fractions are cut towards
    // zero, so -2.9 gives -2. A float too large for an integer gives -2147483648. Size counts
    // bytes: the accented letter takes two in UTF-8, so the word has 6. A plain number has size 0,
    // and linvert returns a reversed copy, leaving l as it was.
    const Case cases[] = {
        {"$print$($str$(-42))\n$print$($str$(2.5))\n$print$($str$($float$(3)))\n$print$($func$(2.5))",
         "-42\n2.5\n3\n2.500000\n"},
        {"$print$($int$(\"12abc\"))\n$print$($int$(\" -7\"))\n$print$($int$(2.9))\n$print$($int$(-2.9))",
         "12\n-7\n2\n-2\n"},
        {"$print$($int$(10000000000.0))\n$print$($float$(\"1e3\"))", "-2147483648\n1000\n"},
        {"$print$($typeof$($list$(5)))\n$print$($typeof$($turn$(5 \"number\")))\n$print$($typeof$($turn$(5 "
         "\"string\")))",
         "integer\ninteger\nstring\n"},
        {"$print$($typeof$($bytes$(\"abc\")))\n$print$($size$($bytes$(\"abc\")))\n$print$($str$($bytes$(\"abc\")))",
         "bytes\n0\n\n"},
        {"$print$($size$(\"h\xc3\xa9llo\"))\n$print$($size$(5))\nlist l\nadd l 1\nadd l 2\n$print$($size$(l))",
         "6\n0\n2\n"},
        {"class C { a = 1 }\n$print$($str$(C))\n$print$($str$(print))\n$print$($typeof$(print))\n$print$($typeof$(C))",
         "\n\ncfunc\nscaffold\n"},
        {"f = { end 1 }\n$print$($typeof$(f))\nx = 1\ndelete x\n$print$(($typeof$(x) + \"|\"))", "func\n|\n"},
        {"list l\nadd l 1\nadd l \"a\"\n$print$(l)\nlist e\n$print$(e)\nlist q\nadd q \"say \\\"hi\\\"\"\n$print$(q)",
         "[1, \"a\"]\n[]\n[\"say \\\"hi\\\"\"]\n"},
        {"list l\nadd l 1\nadd l 2\nadd l 3\n$print$($linvert$(l))\n$print$(l)\n$print$($linvert$(\"abc\"))",
         "[3, 2, 1]\n[1, 2, 3]\nabc\n"},
        {"x = 5\ny = \"s\"\n$print$($typeof$($turn$(x ($typeof$(y)))))", "string\n"},
        {"s = $str$(\"abc\")\n$print$(s)\n$print$($int$(7))", "abc\n7\n"},
        {"f = $func$(\"{ end 4 }\")\n$print$($f)", "4\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(output_of(c.program), c.output) << c.program;
    // Text without a leading number is an error, and so is 3000000000, above the integer maximum
    // of 2147483647. The too large float in the table is converted instead of refused.
    for (const char* bad : {"$int$(\"abc\")", "$int$(\"3000000000\")", "$float$(\"x\")"})
        EXPECT_EQ(run_script(bad).status, 1) << bad;
}

// Used within the same line, the string made from l still carries the element 1, so encodelist
// prints (1). Once stored in s and reached from the next line, it has lost the element and prints
// ().
TEST(Conversions, StaleFieldsLiveUntilTheNextLine) {
    // A conversion keeps the old type's fields; the next line's sweep drops
    // them from named Values.
    EXPECT_EQ(output_of("list l\nadd l 1\n$print$($encodelist$($str$(l)))\ns = $str$(l)\n$print$($encodelist$(s))"),
              "(1)\n()\n");
}

}  // namespace
