// List, module and class statements; objects, methods and self.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/tokenizer.h"
#include "harness.h"

namespace {

// A program and the exact text it must print, line ends included.
struct Case {
    const char* program;
    const char* output;
};

void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(output_of(c.program), c.output) << c.program;
}

TEST(ListStatements, SharingRules) {
    check_cases({
        // list rebinds; holders of the old list keep it
        {"list x\nadd x 1\ny = $list$(0)\nlist h\nadd h x\nlist x\n$print$(x)\n$print$(h)", "[]\n[[1]]\n"},
        // add copies the value
        {"list l\nv = 1\nadd l v\nv = 9\n$print$(l)", "[1]\n"},
        {"s = \"abc\"\nadd s 1\n$print$(s)\n$print$($size$(s))", "abc\n3\n"},
        // index binds the element itself
        {"list l\nadd l 1\nindex l 0 y\ny = 5\n$print$(l)", "[5]\n"},
        // the same for texts short enough to be held in place and longer ones
        {"list l\nv = \"1234567\"\nadd l v\nadd l \"12345678\"\nv += \"!\"\nindex l 0 y\ny += \"?\"\nindex l 1 z\n"
         "z += \"?\"\nm = l\nindex m 0 w\nw = \"w\"\n$print$(l)\n$print$(v)\n$print$($encodelist$(l))",
         "[\"w\", \"12345678?\"]\n1234567!\n(\"w\" \"12345678?\")\n"},
        {"l = $decodelist$(\"('ab' 'c' 'defghijk')\")\nindex l 1 y\ny = (y + y)\n"
         "each (l) { element = (element + \"-\") }\n$print$(l)",
         "[\"ab-\", \"cc-\", \"defghijk-\"]\n"},
        {"s = \"abc\"\nindex s 1 c\n$print$(c)", "b\n"},
        {"list l\nadd l 10\nadd l 20\nadd l 30\nwhere l 30 p\n$print$(p)\nwhere l 31 q\n$print$(q)", "2\n-1\n"},
        {"list l\nadd l 1\nwhere l \"1\" p\n$print$(p)\nx = 5\nwhere x 5 q\n$print$(q)", "0\n-1\n"},
        {"list l\nadd l 1\nadd l 2\nadd l 3\nremove l 0\n$print$(l)\nindex l 0 y\n$print$(y)", "[2, 3]\n2\n"},
        // a removed element lives on for the names that hold it
        {"list l\nadd l \"a\"\nindex l 0 e\nremove l 0\n$print$(e)\n$print$(l)", "a\n[]\n"},
        {"x = 1\ndelete x\n$print$(($typeof$(x) + \"|\"))\nlist l\nadd l 1\nindex l 0 e\ndelete e\n$print$($size$(l))",
         "|\n1\n"},
    });
}

// Each block binds y to the list's own element and then ends. Dropping y must release only the
// name; if it cleared the value, the 7 printed afterwards would be gone.
TEST(ListStatements, CleanUpKeepsSharedValues) {
    check_cases({
        // a body's own names go, the list element they pointed at stays
        {"list lst\nadd lst 7\ncompare (1) { index lst 0 y }\n$print$(lst)", "[7]\n"},
        {"list lst\nadd lst 7\nf = { index lst 0 y }\n$f\n$print$(lst)", "[7]\n"},
        {"list lst\nadd lst 7\neach (lst) { index lst 0 y }\n$print$(lst)", "[7]\n"},
        // converting an object does not wipe the members it shares
        {"class C { v = 3 }\nobj = $C\ns = $str$(obj)\n$print$((obj -> \"v\"))\nd = $C\n$print$((d -> \"v\"))",
         "3\n3\n"},
    });
}

TEST(ListStatements, PositionsAndNamesAreChecked) {
    // Valid positions run from 0 to size - 1 and negative ones do not count from the end: a list
    // of one element refuses both 1 and -1. A name must be bound before it is used, and assigning
    // a member needs an object, so the integer x is refused.
    const char* programs[] = {
        "list l\nindex l 0 y",       "list l\nadd l 1\nindex l 1 y",   "list l\nadd l 1\nindex l -1 y",
        "list l\nremove l 0",        "list l\nadd l 1\nremove l -2",   "s = \"ab\"\nindex s 2 c",
        "s = \"ab\"\nindex s -1 c",  "add nowhere 1",                  "index nowhere 0 y",
        "where nowhere 0 y",         "remove nowhere 0",               "delete nowhere",
        "x = 1\n(x y) = 2",          "(nowhere y) = 2",
    };
    for (const char* p : programs) {
        RunOutput r = run_script(p);
        // Status 1 is a runtime error. Unbalanced text ends with 51, so a mistyped program in the
        // table could not pass by accident.
        EXPECT_EQ(r.status, 1) << p;
        EXPECT_NE(r.err.find("orva: error: "), std::string::npos) << p;
    }
}

TEST(CodeStatements, ExecScope) {
    // The executed text shares the scope of the statement around it: it can create y or rebind x
    // there, and inside a function its z is visible to the end that follows. An end within the
    // text stops that text alone.
    check_cases({
        {"exec (\"y = 3\")\n$print$(y)", "3\n"},
        {"exec (\"end 5\")\n$print$(\"go on\")", "go on\n"},
        {"x = 1\nexec (\"list x\")\n$print$(x)", "[]\n"},
        {"f = {\n exec (\"z = 4\")\n end z\n}\n$print$($f)", "4\n"},
    });
    EXPECT_EQ(run_script("exec (\"$print$(\\\"(\\\")\")").status, 51);
}

// Modules are looked up relative to the working directory, which belongs to the whole process.
// Each test therefore moves into a folder of its own and back out again.
class ModuleFiles : public ::testing::Test {
protected:
    // The old directory has to be noted before the move. The process id keeps test processes
    // running side by side apart, and the first removal clears what an earlier process with the
    // same id may have left.
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_ = buf;
        dir_ = std::filesystem::temp_directory_path() / ("orva_mod_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "lib");
        std::filesystem::current_path(dir_);
    }
    // Leaves the folder before deleting it, so the process is not left in a directory that no
    // longer exists.
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    // Relative paths land in the test's folder. The temporary stream is closed at the end of the
    // statement, so the file is complete before a program loads it. Parent folders are not created
    // here.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    std::filesystem::path dir_, old_;
};

TEST_F(ModuleFiles, AlsoLoadsWithItsLoadingLines) {
    write("m.ORVA", "a = 1\nb = 2\r\n$print$((a + b))");
    // Lines are counted from 0, and the last counts even without a line end, hence three. The
    // carriage return after b = 2 does not become part of the value.
    EXPECT_EQ(output_of("also \"m\"\n$print$(b)"), "reading file...\nline 0\rline 1\rline 2\r\nOK.\n3\n2\n");
    // A module that cannot be found still prints the frame around the loading lines, and the
    // program carries on.
    EXPECT_EQ(output_of("also \"nothing\"\n$print$(1)"), "reading file...\n\nOK.\n1\n");
    // Both m.ORVA files exist now, and the one in lib wins. Its end stops the module but not the
    // program that loaded it, and all three lines are reported although the last never runs.
    write("lib/m.ORVA", "$print$(\"lib first\")\nend\n$print$(\"not reached\")\n");
    EXPECT_EQ(output_of("also \"m\"\n$print$(\"after\")"),
              "reading file...\nline 0\rline 1\rline 2\r\nOK.\nlib first\nafter\n");
    write("lib/bad.ORVA", "x = (1\n");
    EXPECT_EQ(run_script("also \"bad\"").status, 51);
    write("err.ORVA", "\n\nx = $int$(\"q\")\n");
    RunOutput r = run_script("also \"err\"");
    EXPECT_NE(r.err.find("at line 3 of err.ORVA"), std::string::npos) << r.err;
}

TEST_F(ModuleFiles, CdChangesWhereAlsoLooks) {
    std::filesystem::create_directories("sub");
    write("sub/here.ORVA", "$print$(\"in sub\")\n");
    // The lookup follows the directory in force when also runs. The second _cd returns to the
    // folder the program started in.
    EXPECT_EQ(output_of("$_cd$(\"sub\")\nalso \"here\"\n$_cd$(\"..\")"), "reading file...\nline 0\r\nOK.\nin sub\n");
}

TEST(Objects, ClassesAndInstances) {
    check_cases({
        {"class Box { f = { end 1 } }\n$print$($typeof$(Box))\nf = (Box -> \"f\")\n$print$($f)\n$print$((Box -> "
         "\"origin\"))",
         "scaffold\n1\n{ f = { end 1 } }\n"},
        {"class P {\n x = 1\n y = 2\n}\nx = 0\np = $P\n$print$(x)\n$print$((p -> \"y\"))",
         "1\n2\n"},
        {"class C {\n count = 1\n m = { end (self -> \"count\") }\n}\nc = $C\n$print$($(c -> \"m\"))\n(c count) = 5\n"
         "$print$($(c -> \"m\"))",
         "1\n5\n"},
        {"class C {\n n = 0\n bump = { (self n) += 1 }\n}\nc = $C\nd = c\n$(d -> \"bump\")\n$(c -> \"bump\")\n"
         "$print$((c -> \"n\"))\nm = (c -> \"bump\")\n$m\n$print$((d -> \"n\"))",
         "2\n3\n"},
        {"class C { v = 1 }\na = $C\nb = $a\n$print$($typeof$(b))\n$print$((b -> \"v\"))\n$print$((a == b))", "scaffold\n1\n0\n"},
        {"class C { v = 1 }\na = $C\nb = a\n$print$((a == b))", "1\n"},
        {"class C { m = { end self } }\nlist names\nadd names \"self\"\nx = 3\nm = $setargmap$((C -> \"m\") names)\n"
         "$print$($typeof$($m$(x)))",
         "scaffold\n"},
        {"class C {\n a = 2\n twice = { end (arg0 * (self -> \"a\")) }\n}\nc = $C$(5)\n$print$($(c -> \"twice\")$(21))",
         "42\n"},
        {"class C {\n k = 10\n m = { end (((arg0 + arg1) + arg2) + (self -> \"k\")) }\n}\nc = $C\n"
         "$print$($(c -> \"m\")$(1 2 3))",
         "16\n"},
    });
    // A member read hands out the member itself; whoever changes what it got
    // changes a copy of its own.
    check_cases({
        {"class C { n = 1 }\nc = $C\nx = (c -> \"n\")\nx += 5\n$print$((c -> \"n\"))\n$print$(x)", "1\n6\n"},
        {"class C { n = 1 }\nc = $C\nf = { arg0 += 7\nend arg0 }\n$print$($f$((c -> \"n\")))\n$print$((c -> \"n\"))",
         "8\n1\n"},
        {"class C { n = 2 }\nc = $C\nf = { end (c -> \"n\") }\ny = $f\ny += 1\nlist l\nadd l (c -> \"n\")\n"
         "index l 0 e\ne += 10\n$print$((c -> \"n\"))\n$print$(y)\n$print$(e)",
         "2\n3\n12\n"},
        {"class C { n = 0 }\nc = $C\n$print$((not (c -> \"n\")))\n$print$((c -> \"n\"))", "1\n0\n"},
        // One site reading and writing a member of objects whose member tables differ.
        {"class A { v = 1 }\nclass B {\n a = 0\n b = 0\n v = 2\n}\nlist l\nadd l $A\nadd l $B\nadd l $A\n"
         "each (l) {\n(element v) += 10\n$print$((element -> \"v\"))\n}",
         "11\n12\n11\n"},
    });
    // Bodies that only bind names to literals and functions, made directly
    // where nothing else could happen, and run where something could.
    check_cases({
        {"class C { v = 5 }\nlist 5\nc = $C\n$print$($typeof$((c -> \"v\")))", "list\n"},
        {"class C {\n v = 1\n v = \"a\"\n}\nc = $C\n$print$((c -> \"v\"))", "a\n"},
        {"class C { origin = 5 }\nc = $C\n$print$((c -> \"origin\"))", "{ origin = 5 }\n"},
        {"class C {\n b = 2.5\n a = 'x'\n m = { end self }\n}\nc = $C\nd = $c\n"
         "$print$(((d -> \"a\") + $str$((d -> \"b\"))))\n$print$(($(d -> \"m\") == d))\n$print$(($(c -> \"m\") == d))",
         "x2.5\n1\n0\n"},
        {"class C { v = 1 }\nf = { v = 0\nc = $C\nend v }\n$print$($f)", "1\n"},
        // A name the caller binds after an instantiation is assigned by the next one.
        {"class C { v = 1 }\nc = $C\nv = 5\nd = $C\n$print$(v)", "1\n"},
        {"class C { v = 1 }\nf = {\ne = $C\n$print$((e -> \"v\"))\nv = 7\ng = $C\nend v\n}\n$print$($f)", "1\n1\n"},
    });
    EXPECT_EQ(run_script("x = 1\nclass Box { y = x }").status, 1);
    // At instantiation a name the caller has is assigned there, not made a member.
    EXPECT_EQ(run_script("class P {\n x = 1\n}\nx = 0\np = $P\n$print$((p -> \"x\"))").status, 1);
    EXPECT_EQ(output_of("class C { v = 1 }\nc = $C\n(c origin) = 5\nd = $c\n$print$($typeof$(d))"), "scaffold\n");
}

TEST(Objects, ClassBodyIsTokenizedOncePerText) {
    // Assigning origin gives C a second body, so d has w where the earlier objects have v. The
    // program therefore uses two body texts, however many objects it makes.
    std::string program =
        "class C {\n v = 1\n}\na = $C\nb = $C\nc = $a\n(C origin) = \"{ w = 2 }\"\nd = $C\n$print$((d -> \"w\"))\n";
    // Count tokenizations of this class body alone: run once to warm every
    // other cache, then compare against a run that calls the class twice more.
    std::uint64_t before = tokenize_count();
    EXPECT_EQ(output_of(program), "2\n");
    std::uint64_t first_run = tokenize_count() - before;
    before = tokenize_count();
    EXPECT_EQ(output_of(program + "e = $C\nf = $C\n"), "2\n");
    std::uint64_t second_run = tokenize_count() - before;
    // The longer program is itself a new text, which accounts for the one extra. If each call
    // tokenized its body again, e and f would add two more.
    EXPECT_LE(second_run, first_run + 1) << "calls with an unchanged body tokenize nothing new";
}

}  // namespace
