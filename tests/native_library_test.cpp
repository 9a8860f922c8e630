// Library functions with native forms (split, join, replace, sort): the
// forms match lib/ as it stands, a call of the exact body takes them, any
// other call runs the body, and either way a program sees the same thing.
// The comparison runs random programs twice through the real binary: with
// lib/ as it is, and with those four bodies changed by one blank, which the
// native forms then do not match.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "builtins/base64.h"
#include "core/native_library.h"
#include "harness.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSourceDir = ORVA_SOURCE_DIR;

std::string module_text(const std::string& module) { return e2e::read_file(kSourceDir / "lib" / (module + ".ORVA")); }

// The functions with native forms, by module.
const std::vector<std::pair<std::string, std::string>> kForms = {
    {"strings", "split"}, {"strings", "join"},       {"strings", "find"},     {"strings", "replace"},
    {"strings", "substr"}, {"strings", "upper"},     {"strings", "lower"},    {"strings", "trim"},
    {"strings", "startswith"}, {"strings", "endswith"}, {"lists", "sort"},   {"lists", "sum"},
};

TEST(NativeLibrary, EveryFormMatchesItsLibraryText) {
    // A function changed in lib/ loses its native form. Check the form's code
    // against the new body, then give it the size and fingerprint shown here.
    std::vector<std::string> names;
    std::string bodies;
    for (const auto& [module, name] : kForms) {
        const std::string body = library_body(module, name);
        char line[96];
        std::snprintf(line, sizeof line, "%s: %zu bytes, fingerprint 0x%016llx\n", name.c_str(), body.size(),
                      static_cast<unsigned long long>(body_fingerprint(body)));
        bodies += line;
        names.push_back(name);
        EXPECT_NE(module_text(module).find(name + " = {" + body + "}"), std::string::npos) << name;
        EXPECT_GE(body.size(), kShortestNativeBody) << name;
    }
    EXPECT_EQ(ready_native_forms(), names) << bodies;
}

TEST(NativeLibrary, OnlyTheExactBodyWithTheRealBuiltInsRunsNatively) {
    const std::string lib = module_text("strings") + module_text("lists");
    struct Case {
        std::string name, before, call, shown;
        bool native;
    };
    const std::vector<Case> cases = {
        {"split", "", R"~($split$("a,b" ","))~", R"~(["a", "b"])~", true},
        {"join", "list l\nadd l 1\nadd l \"x\"\n", R"~($join$(l "+"))~", "1+x", true},
        {"replace", "", R"~($replace$("aXbX" "X" "yy"))~", "ayybyy", true},
        {"sort", "list l\nadd l \"b\"\nadd l 2\nadd l 1.5\n", "$sort$(l)", R"~([1.5, 2, "b"])~", true},
        {"find", "", R"~($find$("abcabd" "abd"))~", "3", true},
        {"substr", "", R"~($substr$("hello" -2 4))~", "hell", true},
        {"upper", "", R"~($upper$("abC1"))~", "ABC1", true},
        {"lower", "", R"~($lower$("ABc1"))~", "abc1", true},
        {"trim", "", R"~($trim$("  x y  "))~", "x y", true},
        {"startswith", "", R"~($startswith$("abc" "ab"))~", "1", true},
        {"endswith", "", R"~($endswith$("abc" "ab"))~", "0", true},
        {"sum", "list l\nadd l 2\nadd l 0.5\n", "$sum$(l)", "2.5", true},
        // An argument of a kind the native code leaves to the body.
        {"substr", "", R"~($substr$("hello" 1.5 "3"))~", "el", false},
        {"sum", "list l\nadd l 2\nadd l \"3\"\n", "$sum$(l)", "5", false},
        {"split", "list l\nadd l 1\n", R"~($split$(l ","))~", R"~(["[1]"])~", false},
        // A built-in the body calls, replaced by the caller.
        {"split", "size = { end 1 }\n", R"~($split$("a,b" ","))~", R"~(["a", "b"])~", false},
        {"split", "str = { end \"a,b\" }\n", R"~($split$(7 ","))~", R"~(["", ""])~", false},
        // The same body with one more blank is another function.
        {"split", "split = { \n" + library_body("strings", "split") + "}\n", R"~($split$("a,b" ","))~",
         R"~(["a", "b"])~", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before + c.call);
        const std::size_t before = g_native_calls;
        const std::string out =
            output_of(lib + c.before + "r = " + c.call + "\n$print$(r)\n");
        EXPECT_EQ(out.substr(out.size() - c.shown.size() - 1), c.shown + "\n");
        EXPECT_EQ(g_native_calls - before, c.native ? 1u : 0u);
    }
}

// ---- The same results, native or not ---------------------------------------

struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

    // Bytes from a small alphabet, so that separators and patterns match often.
    std::string bytes(int max) {
        static const std::string alphabet = std::string("ab,- \tx1Z\r\n") + '\xff' + '\0';
        std::string s;
        for (int n = pick(max + 1); n > 0; --n) s += alphabet[pick(static_cast<int>(alphabet.size()))];
        return s;
    }
    std::string text_expr(int max) { return "$_base64decode$(\"" + base64_encode(bytes(max)) + "\")"; }
    std::string number_expr() {
        // Literals are 32-bit: larger integers are made. Among them 2^62 and
        // beyond, held in records of their own, and 2^53 + 1, which a double
        // could not tell from 2^53.
        static const char* numbers[] = {"0",
                                        "-3",
                                        "7",
                                        "3",
                                        "3.0",
                                        "-0.0",
                                        "0.5",
                                        "1.0e300",
                                        "-1.0e4000",
                                        "(1.0e4000 * 1.0e4000)",
                                        "((1073741824 * 1073741824) * 4)",
                                        "(((1073741824 * 1073741824) * -4) - 1)",
                                        "((1073741824 * 8388608) + 1)",
                                        "9007199254740992.0"};
        return numbers[pick(sizeof numbers / sizeof numbers[0])];
    }
    // A text most of the time; now and then a number or a list, for the
    // conversions and the calls left to the bodies.
    std::string argument(int max) {
        const int k = pick(12);
        if (k == 0) return number_expr();
        if (k == 1) return "nested";
        return text_expr(max);
    }
    // Statements that make the list `l` from scratch.
    std::string list_of(int max, bool with_odd) {
        std::string s = "list l\n";
        for (int n = pick(max + 1); n > 0; --n) {
            const int k = pick(with_odd ? 20 : 19);
            std::string e = k < 8 ? number_expr() : k < 18 ? text_expr(4) : k == 18 ? "((1.0e4000 * 1.0e4000) - (1.0e4000 * 1.0e4000))" : "nested";
            s += "add l " + e + "\n";
        }
        return s;
    }
    // A position for substr: mostly integers in and around the text's
    // range, now and then a fraction or a text that reads as a number.
    std::string position() {
        static const char* positions[] = {"-2", "0", "1", "2", "3", "5", "9", "40", "1.5", "2.7", "\"2\"", "-0.5"};
        return positions[pick(sizeof positions / sizeof positions[0])];
    }
    // Numbers for sum, among them sums that wrap around and a text that
    // reads as a number.
    std::string numbers_list() {
        std::string s = "list l\n";
        for (int n = pick(8); n > 0; --n)
            s += "add l " + std::string(pick(10) ? number_expr() : "\"2\"") + "\n";
        return s;
    }
    std::string call() {
        switch (pick(12)) {
            case 5: return "r = $find$(" + argument(14) + " " + argument(3) + ")\n";
            case 6: return "r = $substr$(" + argument(10) + " " + position() + " " + position() + ")\n";
            case 7: {
                static const char* names[] = {"upper", "lower", "trim"};
                return "r = $" + std::string(names[pick(3)]) + "$(" + argument(10) + ")\n";
            }
            case 8: return "r = $" + std::string(pick(2) ? "startswith" : "endswith") + "$(" + argument(6) + " " +
                           argument(3) + ")\n";
            case 9: return numbers_list() + "r = $sum$(l)\n";
            case 0: return "r = $split$(" + argument(14) + " " + argument(3) + ")\n";
            case 4: {
                // A split's pieces sorted, joined, written as list text, or
                // changed through `each` (the pieces as elements of their own).
                const std::string s = "s = $split$(" + argument(14) + " " + argument(3) + ")\n";
                switch (pick(4)) {
                    case 0: return s + "r = $sort$(s)\n";
                    case 1: return s + "r = $join$(s " + argument(3) + ")\n";
                    case 2: return s + "r = $encodelist$(s)\n";
                    default: return s + "each (s) {\n    element = (element + \"!\")\n}\nr = s\n";
                }
            }
            case 1: return list_of(6, pick(8) == 0) + "r = $join$(l " + argument(3) + ")\n";
            case 2: return "r = $replace$(" + argument(14) + " " + argument(3) + " " + argument(3) + ")\n";
            case 3: return list_of(40, false) + "r = $sort$(l)\n";
            default: {
                // The same calls from other places: a function of the caller's,
                // a copy with its arguments named the other way round, a loop.
                const int k = pick(3);
                // (Arguments held in variables: a call written as an argument
                // would cut the caller's variables off, g's `split` with them.)
                const std::string args = "a0 = " + argument(10) + "\na1 = " + argument(2) + "\n";
                if (k == 0) return args + "r = $g$(a0 a1)\n";
                if (k == 1) return args + "r = $swapped$(a1 a0)\n";
                return "list r\neach (words) {\n    add r $replace$(element " + argument(2) + " " + argument(2) +
                       ")\n}\n";
            }
        }
    }
};

// Prints r with each element's type, so that 3 and 3.0 are told apart.
const std::string kShow =
    "$print$($typeof$(r))\ncompare ($typeof$(r) == \"list\") {\n    each (r) {\n"
    "        $print$((($typeof$(element) + \" \") + $str$(element)))\n    }\n}\n"
    "compare ($typeof$(r) != \"list\") {\n    $print$(r)\n}\n";

std::string random_program(unsigned seed) {
    Generator g(seed);
    std::string p =
        "also \"strings\"\nalso \"lists\"\nlist nested\nadd nested 1\n"
        "g = { end $split$(arg0 arg1) }\nlist names\nadd names \"arg1\"\nadd names \"arg0\"\n"
        "swapped = $setargmap$(split names)\nlist words\nadd words \"a,b\"\nadd words \"--\"\n"
        "std:t = \"kept\"\nelement = \"kept too\"\n";
    for (int i = 0; i < 60; ++i) p += g.call() + kShow;
    // Calls the native forms must leave alone, then a call that may end the
    // run with an error.
    if (g.pick(2)) p += "str = { end \"X\" }\n" + g.call() + kShow;
    p += "$print$(std:t)\n$print$(element)\n";
    p += g.pick(2) ? g.list_of(8, true) + "r = $sort$(l)\n" + kShow : "r = $join$(" + g.argument(3) + " \",\")\n" + kShow;
    return p;
}

TEST(NativeLibrary, ProgramsSeeTheSameResultsAsFromTheBodies) {
    e2e::TempDir native, bodies;
    fs::copy(kSourceDir / "lib", native.path() / "lib");
    fs::copy(kSourceDir / "lib", bodies.path() / "lib");
    // One blank after the opening brace of each of those bodies.
    for (const auto& [module, name] : kForms) {
        const fs::path path = bodies.path() / "lib" / (module + ".ORVA");
        const std::string text = "\n" + e2e::read_file(path);
        const std::string head = "\n" + name + " = {";
        const std::size_t at = text.find(head + "\n");
        ASSERT_NE(at, std::string::npos) << name;
        e2e::write_file(path, text.substr(1, at + head.size() - 1) + " " + text.substr(at + head.size()));
    }
    int errors = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string program = random_program(seed);
        e2e::write_file(native.path() / "main.ORVA", program);
        e2e::write_file(bodies.path() / "main.ORVA", program);
        const e2e::ProcessResult a = e2e::run_process({ORVA_BINARY}, native.path(), "");
        const e2e::ProcessResult b = e2e::run_process({ORVA_BINARY}, bodies.path(), "");
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
        EXPECT_EQ(a.status, b.status);
        errors += a.status != 0;
    }
    // Both endings were compared: runs that end with an error and runs that don't.
    EXPECT_GT(errors, 0);
    EXPECT_LT(errors, 12);
}

}  // namespace
