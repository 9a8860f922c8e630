// Error reports as a user meets them: programs with a mistake run through the
// real binary, their standard error compared with the report expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "process.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProcessResult;

const std::string kBinary = ORVA_BINARY;

// Rows fill these fields by position, so their order matters to the whole table. A row that stops
// after the report takes the default status.
struct ReportCase {
    const char* name;
    // Each key is a path relative to the run's folder: "lib/mathx.ORVA" lands in a lib folder
    // beside main.ORVA. A path given twice in one row would keep a single text, without any
    // complaint from the map.
    std::map<std::string, std::string> files;  // main.ORVA and any module
    // Compared whole, final line end included, so a change of wording in the interpreter has to be
    // repeated in each row that shows it.
    std::string report;                        // standard error, exactly
    // 1 is the status of a runtime error; the rows with unbalanced text override it with 51.
    int status = 1;
};

// Gives each run a new folder, so no file of one case can reach another. `dir` outlives the child:
// it is destroyed only after run_process has delivered its result.
ProcessResult run_in_folder(const std::map<std::string, std::string>& files, const std::string& input = "") {
    e2e::TempDir dir;
    // Nothing here creates lib, so this relies on write_file making the parent folders of a path.
    // The order of writing does not matter, as the child starts afterwards.
    for (const auto& [path, text] : files) e2e::write_file(dir.path() / path, text);
    // No script is named on the command line: the interpreter finds main.ORVA through its working
    // directory.
    return e2e::run_process({kBinary}, dir.path(), input);
}

TEST(ErrorReports, NameTheCauseAndEveryLevel) {
    const std::vector<ReportCase> cases = {
        {"unbound name close to a bound one",
         {{"main.ORVA", "total = 5\n$print$((totl + 1))\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  \"totl\" is not a bound name; did you mean \"total\"?\n"
         "  in statement: $print$((totl + 1))\n"
         "  at line 2 of main.ORVA\n"},
        {"unbound name close to nothing",
         {{"main.ORVA", "$print$((1 + zzqx))\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  \"zzqx\" is not a bound name\n"
         "  in statement: $print$((1 + zzqx))\n"
         "  at line 1 of main.ORVA\n"},
        {"a member path from an unbound name",
         {{"main.ORVA", "class P {\nv = 1\n}\npoint = $P\n(point v) += 1\n(pointt v) = 3\n"}},
         "orva: error: name not bound (\"pointt\" in the member path (pointt v))\n"
         "  did you mean \"point\"?\n"
         "  in statement: (pointt v) = 3\n"
         "  at line 6 of main.ORVA\n"},
        {"a member path to a missing member",
         {{"main.ORVA", "class P {\nv = 1\n}\np = $P\n(p w) += 3\n"}},
         "orva: error: no such member (\"w\" in the member path (p w))\n"
         "  in statement: (p w) += 3\n"
         "  at line 5 of main.ORVA\n"},
        {"a later round of a loop of plain assignments",
         {{"main.ORVA", "s = 0\nw = 0\nv = 0\ni = 0\nuntil (i < 9) {\ni += 1\ns += i\ns = w\nw = v\nv = \"x\"\n}\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  in statement: s += i\n"
         "  at line 7 of main.ORVA\n"},
        {"three calls deep across two files",
         {{"lib/mathx.ORVA", "half = {\n        end (arg0 / totl)\n}\ntwice = {\n        x = $half$(arg0)\n"
                             "        end (x * 2)\n}\n"},
          {"main.ORVA", "also \"mathx\"\ntotal = 5\nouter = {\n        compare 1 {\n"
                        "                y = $twice$(arg0)\n        }\n        end y\n}\n$print$($outer$(1))\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  \"totl\" is not a bound name; did you mean \"total\"?\n"
         "  in statement: end (arg0 / totl)\n"
         "  at line 2 of lib/mathx.ORVA, in function half\n"
         "  called from line 5 of lib/mathx.ORVA, in function twice: x = $half$(arg0)\n"
         "  called from line 5 of main.ORVA, in function outer: y = $twice$(arg0)\n"
         "  called from line 9 of main.ORVA: $print$($outer$(1))\n"},
        {"blocks that only end and call, inside functions",
         {{"main.ORVA", "f = {\ncompare (arg0 > 1) {\n$print$(arg0)\n$print$(nope)\n}\nend 3\n}\ng = {\n"
                        "compare (arg0 == 1) { end $f$(arg0) }\ncompare 1 { end $f$(arg0) }\nend 9\n}\n"
                        "$print$($g$(1))\n$print$($g$(2))\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  \"nope\" is not a bound name\n"
         "  in statement: $print$(nope)\n"
         "  at line 4 of main.ORVA, in function f\n"
         "  called from line 10 of main.ORVA, in function g: end $f$(arg0)\n"
         "  called from line 14 of main.ORVA: $print$($g$(2))\n"},
        {"a method and the members its object has",
         {{"main.ORVA", "class Box {\n        w = 2\n        area = {\n"
                        "                end ((self -> \"w\") * (self -> \"hieght\"))\n        }\n}\n"
                        "b = $Box\n$print$($(b -> \"area\"))\n"}},
         "orva: error: no such member (\"hieght\")\n"
         "  the members are: area, origin, w\n"
         "  in statement: end ((self -> \"w\") * (self -> \"hieght\"))\n"
         "  at line 4 of main.ORVA, in method area of b\n"
         "  called from line 8 of main.ORVA: $print$($(b -> \"area\"))\n"},
        {"a class body at its definition",
         {{"main.ORVA", "x = 1\nclass Box {\n        y = x\n}\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  \"x\" is not a bound name\n"
         "  in statement: y = x\n"
         "  at line 3 of main.ORVA, in class body of Box\n"
         "  called from line 2 of main.ORVA: class Box {\\n        y = x\\n}\n"},
        {"exec of a literal counts the file's lines",
         {{"main.ORVA", "$print$(1)\nexec (\"a = 1\nb = (a + q)\")\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  \"q\" is not a bound name\n"
         "  in statement: b = (a + q)\n"
         "  at line 3 of main.ORVA, in exec text\n"
         "  called from line 2 of main.ORVA: exec (\"a = 1\\nb = (a + q)\")\n"},
        {"exec of text made at run time",
         {{"main.ORVA", "a = \"$print$(1)\n$_cd$('nowhere')\"\ncode = (a + \"\")\nexec code\n"}},
         "orva: error: filesystem error: cannot set current path: No such file or directory [nowhere]\n"
         "  in statement: $_cd$('nowhere')\n"
         "  at line 2 of exec text\n"
         "  called from line 4 of main.ORVA: exec code\n"},
        {"a token that is no name and no number",
         {{"main.ORVA", "x = (1 + #x)\n"}},
         "orva: error: stoi (invalid argument)\n"
         "  in statement: x = (1 + #x)\n"
         "  at line 1 of main.ORVA\n"},
        {"a name missing from a statement",
         {{"main.ORVA", "list items\nadd itmes 1\n"}},
         "orva: error: name not bound (\"itmes\" given to add)\n"
         "  did you mean \"items\"?\n"
         "  in statement: add itmes 1\n"
         "  at line 2 of main.ORVA\n"},
        {"a module name holding a NUL byte is refused, not cut short",
         {{"main.ORVA", "also (\"x\" + $_base64decode$(\"AA==\"))\n"}, {"x.ORVA", "$print$(1)\n"}},
         "orva: error: filesystem error: cannot read module: Invalid argument [x\\0.ORVA]\n"
         "  in statement: also (\"x\" + $_base64decode$(\"AA==\"))\n"
         "  at line 1 of main.ORVA\n"},
        {"an unbalanced module names its file and the marker's line",
         {{"lib/bad.ORVA", "f = {\n        end 1\n\ng = 2\n"}, {"main.ORVA", "also \"bad\"\n"}},
         "orva: unbalanced text: the brace \"{\" opened at line 1 of lib/bad.ORVA is never closed\n",
         51},
        {"an unbalanced block body names the line inside the file",
         {{"main.ORVA", "x = 1\ncompare 1 {\n        $print$(\"(\")\n}\n"}},
         "orva: unbalanced text: the parenthesis \"(\" opened at line 3 of main.ORVA is never closed\n",
         51},
    };
    // The checks are EXPECTs, so one wrong report does not keep the later rows from running.
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult r = run_in_folder(c.files);
        EXPECT_EQ(r.err, c.report);
        EXPECT_EQ(r.status, c.status);
        // Standard output keeps the tokenizer's own message.
        if (c.status == 51) {
            // Searched for, not compared, because the start-up and loading lines share standard
            // output with this message.
            EXPECT_NE(r.out.find("grammatically not valid."), std::string::npos) << r.out;
        }
    }
}

// f has no way out, so the depth reached depends on the interpreter's limit. The report is
// therefore checked in pieces: its start, its end, the gap between them and its length.
TEST(ErrorReports, RunawayRecursionShowsBothEnds) {
    ProcessResult r = run_in_folder({{"main.ORVA", "f = {\n        end ($f$(arg0) + 1)\n}\n$print$($f$(1))\n"}});
    EXPECT_EQ(r.status, 1);
    const std::string head =
        "orva: error: nesting too deep (recursion of functions, blocks or parentheses went past the interpreter's "
        "limit)\n  in statement: end ($f$(arg0) + 1)\n  at line 2 of main.ORVA, in function f\n"
        "  called from line 2 of main.ORVA, in function f: end ($f$(arg0) + 1)\n";
    // substr shortens to what is there, so a report smaller than `head` fails the comparison and
    // does not throw.
    EXPECT_EQ(r.err.substr(0, head.size()), head);
    // The outermost call must survive the shortening: it is the line that tells the user where the
    // recursion began.
    EXPECT_TRUE(r.err.ends_with("  called from line 4 of main.ORVA: $print$($f$(1))\n")) << r.err;
    // The leading line end ties the dots to the start of a line. The number of levels left out is
    // not checked.
    const std::size_t gap = r.err.find("\n  ... ");
    ASSERT_NE(gap, std::string::npos) << r.err;
    // Searching from `gap` makes sure these words come after the dots.
    EXPECT_NE(r.err.find(" more levels ...\n", gap), std::string::npos);
    // `head` alone takes 4 lines; the bound leaves room for more levels at both ends but not for a
    // full traceback.
    EXPECT_LT(std::count(r.err.begin(), r.err.end(), '\n'), 30) << "the middle of a deep traceback is left out";
}

// The shell fed by a pipe: the typed line is the outermost level shown.
TEST(ErrorReports, TypedLineAtThePrompt) {
    // The prompt comes from the shell script, so the real one is used as main.ORVA. The module
    // also makes the lib folder exist; without it the shell would ask its y/n question and read
    // the typed lines as answers.
    std::map<std::string, std::string> files = {
        {"main.ORVA", e2e::read_file(fs::path(ORVA_SOURCE_DIR) / "scripts" / "main.ORVA")},
        {"lib/mathx.ORVA", "half = {\n        end (arg0 / totl)\n}\n"},
    };
    ProcessResult r = run_in_folder(files, "also \"mathx\"\ntotal = 3\n$print$($half$(4))\n$print$(\"not run\")\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "orva: error: stoi (invalid argument)\n"
              "  \"totl\" is not a bound name; did you mean \"total\"?\n"
              "  in statement: end (arg0 / totl)\n"
              "  at line 2 of lib/mathx.ORVA, in function half\n"
              "  called from line 1 of the typed line: $print$($half$(4))\n");
    // The error ends the session, so the fourth line must leave no output.
    EXPECT_EQ(r.out.find("not run"), std::string::npos);

    // The same files in a new folder. The line opens one parenthesis and never closes it, which is
    // found before any statement runs, so the report has neither a statement nor callers.
    ProcessResult open = run_in_folder(files, "x = (1 +\n");
    EXPECT_EQ(open.status, 51);
    EXPECT_EQ(open.err, "orva: unbalanced text: the parenthesis \"(\" opened at line 1 of the typed line is never closed\n");
}

}  // namespace
