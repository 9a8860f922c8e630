// End-to-end tests: the real interpreter binary started in a private folder,
// its standard output, standard error, exit status and files checked byte for
// byte. One test drives the shell in a terminal through tmux.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "tmux.h"

namespace fs = std::filesystem;
using e2e::find_on_path;
using e2e::loading_lines;
using e2e::ProcessResult;
using e2e::read_file;
using e2e::run_process;
using e2e::write_file;

namespace {

const std::string kBinary = ORVA_BINARY;
const fs::path kSourceDir = ORVA_SOURCE_DIR;

const std::string kStart = "Starting ORVA 3\n";
const std::string kFirstStart =
    "Starting ORVA 3\nfile main.ORVA not found!\nrestoring file with built-in REPL.\npress enter to exit. ";
const std::string kBanner = "-----ORVA V3 made by Quenbry-----\nThis is the built-in REPL.\ninitializing...\n";
const std::string kSaved = "saving SLB...\rsaved SLB.     \n";
const std::string kMissing = "lib folder is missing! Standard library unavailable.\n\a";
const std::string kQuestion = "Do you want to reconstruct the lib folder from a snapshot? y/n ";
const std::string kNoBackup =
    "\alib folder backup file missing, incapable of restoring.\nStandard library unavailable.\n";
const std::string kCorrupted =
    "\alib folder backup file corrupted, incapable of restoring.\nStandard library unavailable.\n";
const std::string kMark = "\x1b[31m !stdlib\x1b[0m";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string shell_source() { return read_file(kSourceDir / "scripts" / "main.ORVA"); }

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Written from the alphabet, independent of the interpreter's own codec.
std::string base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
    }
    if (std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = (unsigned char)bytes[i] << 16 | (rest == 2 ? (unsigned char)bytes[i + 1] << 8 : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A folder holding the shell script, as a first start leaves it (the
// Bootstrap tests check that the restored file is this very text). It sits one
// level below a private temporary folder, so that a path escaping it with
// ".." still lands where a test looks.
class ShellHome {
public:
    ShellHome() : dir_(root_.path() / "home") {
        fs::create_directory(dir_);
        write_file(dir_ / "main.ORVA", shell_source());
    }

    const fs::path& dir() const { return dir_; }
    const fs::path& root() const { return root_.path(); }

    ProcessResult start(const std::string& input, std::vector<std::string> args = {},
                        const e2e::ChildSetup& setup = {}) const {
        args.insert(args.begin(), kBinary);
        return run_process(args, dir_, input, 30, setup);
    }
    void put(const std::string& rel, const std::string& content) const { write_file(dir_ / rel, content); }
    std::string get(const std::string& rel) const { return read_file(dir_ / rel); }

    // The prompt, with the red mark that flags a missing lib folder.
    std::string prompt(bool marked = false) const { return dir_.string() + (marked ? kMark : "") + " $ "; }
    // Everything a start of the installed shell writes before its lib check.
    std::string head() const { return kStart + loading_lines(shell_source()) + kBanner; }

private:
    e2e::TempDir root_;
    fs::path dir_;
};

// ---- Bootstrap ---------------------------------------------------------------

TEST(Bootstrap, FirstStartRestoresShellScriptAndWaitsForEnter) {
    e2e::TempDir dir;
    ProcessResult r = run_process({kBinary}, dir.path(), "\n");
    EXPECT_EQ(r.out, kFirstStart);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"main.ORVA"});
    EXPECT_EQ(read_file(dir.path() / "main.ORVA"), shell_source());
}

TEST(Bootstrap, CommandLineArgumentsMakeNoDifference) {
    const std::vector<std::string> args = {kBinary, "-h", "--version", "main.ORVA", "two words", ""};
    e2e::TempDir dir;
    ProcessResult first = run_process(args, dir.path(), "\n");
    EXPECT_EQ(first.out, kFirstStart);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(read_file(dir.path() / "main.ORVA"), shell_source());

    ShellHome home;
    home.put("lib/a.ORVA", "a");
    ProcessResult second = home.start("x = 5\n$print$(x)\n", {"autorun", "lib", "-c", "x = 6"});
    EXPECT_EQ(second.out,
              home.head() + kSaved + "OK\n" + home.prompt() + home.prompt() + "5\n" + home.prompt() + home.prompt());
    // One line on standard error says the arguments were ignored and how a
    // program is run instead; a name of a script is taken into the advice.
    const std::string note = "orva: command-line arguments are ignored; orva always starts main.ORVA of the current "
                             "folder. To run hello.ORVA, type  also \"hello\"  at the prompt, or make it the "
                             "main.ORVA of a folder of its own.\n";
    EXPECT_EQ(first.err, note);
    EXPECT_EQ(second.err, note);
    EXPECT_EQ(second.status, 0);
    ProcessResult named = home.start("", {"game.ORVA"});
    EXPECT_NE(named.err.find("To run game.ORVA, type  also \"game\"  at the prompt"), std::string::npos) << named.err;
}

struct UserMainCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string runs;  // the file whose loading lines appear
    std::string output;
    int status;
    std::string err = "";
};

TEST(Bootstrap, UserMainScriptRunsToItsEnd) {
    const std::vector<UserMainCase> cases = {
        {"prints one line", {{"main.ORVA", "$print$(\"user shell\")\n"}}, "main.ORVA", "user shell\n", 0},
        // __REPL__ holds the text of ./main.ORVA even while lib/main.ORVA runs.
        {"lib copy first",
         {{"main.ORVA", "$print$(\"top\")\n"}, {"lib/main.ORVA", "$print$(__REPL__)\n"}},
         "lib/main.ORVA",
         "$print$(\"top\")\n",
         0},
        {"unbalanced",
         {{"main.ORVA", "$print$(\"open)\n"}},
         "main.ORVA",
         "parser error, markers over 1, grammatically not valid.0/0/1/0/0/",
         51,
         "orva: unbalanced text: the double quote '\"' opened at line 1 of main.ORVA is never closed\n"},
    };
    for (const UserMainCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        for (const auto& [path, text] : c.files) write_file(dir.path() / path, text);
        ProcessResult r = run_process({kBinary}, dir.path(), "\n");
        EXPECT_EQ(r.out, kStart + loading_lines(read_file(dir.path() / c.runs)) + c.output);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(read_file(dir.path() / c.files[0].first), c.files[0].second);
        EXPECT_FALSE(fs::exists(dir.path() / "SLB.BUF"));
    }
}

TEST(Bootstrap, LibMainAloneDoesNotCountAsInstalled) {
    e2e::TempDir dir;
    write_file(dir.path() / "lib" / "main.ORVA", "$print$(\"lib\")\n");
    ProcessResult r = run_process({kBinary}, dir.path(), "\n");
    EXPECT_EQ(r.out, kFirstStart);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.path() / "main.ORVA"), shell_source());
}

// ---- Start-up and the lib snapshot --------------------------------------------

TEST(ShellStart, SecondStartWithLibSavesSnapshot) {
    ShellHome home;
    fs::remove(home.dir() / "main.ORVA");
    ASSERT_EQ(home.start("\n").out, kFirstStart);
    home.put("lib/a.ORVA", "x = 1\n$print$(x)\n");
    ProcessResult r = home.start("");
    EXPECT_EQ(r.out, home.head() + kSaved + "OK\n" + home.prompt() + home.prompt());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(home.get("SLB.BUF"), "((\"a.ORVA\") (\"eCA9IDEKJHByaW50JCh4KQ==\"))");
    EXPECT_EQ(home.get("lib/a.ORVA"), "x = 1\n$print$(x)\n");
}

struct SnapshotCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // under lib/
    std::vector<std::string> subdirs;                        // under lib/
    std::set<std::string> accepted;                          // any of these, as enumeration order may vary
};

TEST(ShellStart, SnapshotText) {
    const std::vector<SnapshotCase> cases = {
        {"empty lib", {}, {}, {"(() ())"}},
        {"final line end dropped", {{"b.txt", "one\ntwo\n"}}, {}, {"((\"b.txt\") (\"b25lCnR3bw==\"))"}},
        {"no final line end", {{"b.txt", "one\ntwo"}}, {}, {"((\"b.txt\") (\"b25lCnR3bw==\"))"}},
        {"only one line end dropped", {{"c", "a\n\n"}}, {}, {"((\"c\") (\"YQo=\"))"}},
        {"empty file", {{"e", ""}}, {}, {"((\"e\") (\"\"))"}},
        {"subfolder", {}, {"sub"}, {"((\"sub\") (\"\"))"}},
        {"two files",
         {{"a.ORVA", "a\n"}, {"b.ORVA", "b"}},
         {},
         {"((\"a.ORVA\" \"b.ORVA\") (\"YQ==\" \"Yg==\"))", "((\"b.ORVA\" \"a.ORVA\") (\"Yg==\" \"YQ==\"))"}},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHome home;
        fs::create_directory(home.dir() / "lib");
        for (const auto& [name, text] : c.files) home.put("lib/" + name, text);
        for (const std::string& d : c.subdirs) fs::create_directory(home.dir() / "lib" / d);
        ProcessResult r = home.start("");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string snapshot = home.get("SLB.BUF");
        EXPECT_TRUE(c.accepted.count(snapshot)) << "SLB.BUF: " << snapshot;
    }
}

TEST(ShellStart, SnapshotIsRefreshedAtEveryStart) {
    ShellHome home;
    home.put("lib/a.ORVA", "old");
    ASSERT_EQ(home.start("").status, 0);
    home.put("lib/a.ORVA", "new");
    ASSERT_EQ(home.start("").status, 0);
    EXPECT_EQ(home.get("SLB.BUF"), "((\"a.ORVA\") (\"" + base64("new") + "\"))");
}

TEST(ShellStart, LibAsRegularFileEndsWithListingError) {
    ShellHome home;
    home.put("lib", "not a folder");
    ProcessResult r = home.start("");
    EXPECT_EQ(r.out, home.head() + "saving SLB...\r");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("orva: error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("directory iterator cannot open directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(home.dir() / "SLB.BUF"));
}

// A start on a full disk: the new snapshot cannot be written whole, and the
// last good one is all that is left of the library once it is gone. Files
// may not grow past 64 KiB here; the interpreter itself must turn the limit
// into a failed write rather than die of SIGXFSZ half-way.
TEST(ShellStart, SnapshotThatCannotBeWrittenKeepsTheLastOne) {
    std::string first, second;
    for (int i = 0; i < 3000; ++i) {
        first += "$print$(\"first " + std::to_string(i) + "\")\n";
        second += "$print$(\"second " + std::to_string(i) + "\")\n";
    }
    ShellHome home;
    home.put("lib/big.ORVA", first);
    ASSERT_EQ(home.start("").status, 0);
    const std::string good = home.get("SLB.BUF");
    ASSERT_GT(good.size(), std::size_t{64} << 10);

    home.put("lib/big.ORVA", second);
    ProcessResult r = home.start("", {}, {.limits = {{RLIMIT_FSIZE, rlim_t{64} << 10}}});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, home.head() + "saving SLB...\r");
    const std::string report = "orva: error: filesystem error: cannot write file: " +
                               std::make_error_code(std::errc::file_too_large).message() + " [SLB.BUF]\n";
    EXPECT_EQ(r.err.rfind(report, 0), 0u) << r.err;
    EXPECT_EQ(home.get("SLB.BUF"), good);
    EXPECT_EQ(entries(home.dir()), (std::set<std::string>{"SLB.BUF", "lib", "main.ORVA"}));

    fs::remove_all(home.dir() / "lib");
    ProcessResult restore = home.start("y\n");
    EXPECT_EQ(restore.out, home.head() + kMissing + kQuestion + "OK\n" + home.prompt() + home.prompt());
    EXPECT_EQ(restore.status, 0) << restore.err;
    first.pop_back();  // as _readfile gave it to the snapshot
    EXPECT_EQ(home.get("lib/big.ORVA"), first);
}

// ---- Missing lib: the question and the restore ---------------------------------

struct AnswerCase {
    const char* name;
    std::optional<std::string> snapshot;  // SLB.BUF, when present
    std::string input;
    std::string reply;  // what follows the bell, up to "OK"
};

TEST(ShellRestore, AnswersThatRestoreNothing) {
    const std::string no_lists = kQuestion + kCorrupted;
    const std::vector<AnswerCase> cases = {
        {"n", std::nullopt, "n\n", kQuestion},
        {"invalid answers ask again", std::nullopt, "Y\nyes\n\nN\n y\nn\n", repeat(kQuestion, 6)},
        {"y without snapshot", std::nullopt, "y\n", kQuestion + kNoBackup},
        {"empty snapshot", "", "y\n", kQuestion + "passed failed\n" + kCorrupted},
        {"line end only", "\n", "y\n", kQuestion + "passed failed\n" + kCorrupted},
        {"one list", "((\"a.ORVA\"))", "y\n", no_lists},
        {"two strings", "(\"a.ORVA\" \"eA==\")", "y\n", no_lists},
        {"three lists", "((\"a.ORVA\") (\"eA==\") ())", "y\n", no_lists},
        {"contents shorter than names", "((\"a.ORVA\" \"b.ORVA\") (\"eA==\"))", "y\n", no_lists},
        {"parent path", "((\"../x.ORVA\") (\"eA==\"))", "y\n", no_lists},
        {"parent folder", "((\"..\") (\"eA==\"))", "y\n", no_lists},
        {"subfolder path", "((\"sub/x.ORVA\") (\"eA==\"))", "y\n", no_lists},
        {"absolute path", "((\"a.ORVA\" \"/x.ORVA\") (\"eA==\" \"eA==\"))", "y\n", no_lists},
        {"invalid answer, then y", std::nullopt, "yes\ny\n", kQuestion + kQuestion + kNoBackup},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHome home;
        if (c.snapshot) home.put("SLB.BUF", *c.snapshot);
        ProcessResult r = home.start(c.input);
        EXPECT_EQ(r.out, home.head() + kMissing + c.reply + "OK\n" + home.prompt(true) + home.prompt(true));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        std::set<std::string> expected = {"main.ORVA"};
        if (c.snapshot) expected.insert("SLB.BUF");
        EXPECT_EQ(entries(home.dir()), expected);
        EXPECT_EQ(entries(home.root()), std::set<std::string>{"home"});
        if (c.snapshot) {
            EXPECT_EQ(home.get("SLB.BUF"), *c.snapshot);
        }
    }
}

TEST(ShellRestore, SnapshotRecreatesEveryFileOfLib) {
    const std::vector<std::vector<std::pair<std::string, std::string>>> libs = {
        {{"a.ORVA", "x = 1\n$print$(x)\n"}, {"b.txt", "one\n\ntwo"}, {"c", ""}},
        {},
    };
    for (const auto& files : libs) {
        SCOPED_TRACE(std::to_string(files.size()) + " files");
        ShellHome home;
        fs::create_directory(home.dir() / "lib");
        for (const auto& [name, text] : files) home.put("lib/" + name, text);
        ASSERT_EQ(home.start("").status, 0);
        std::string snapshot = home.get("SLB.BUF");
        fs::remove_all(home.dir() / "lib");

        ProcessResult r = home.start("y\n$print$($_exists$(\"lib/c\"))\n");
        std::string exists_c = files.empty() ? "0\n" : "1\n";
        EXPECT_EQ(r.out, home.head() + kMissing + kQuestion + "OK\n" + home.prompt() + exists_c + home.prompt() +
                             home.prompt());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(fs::is_directory(home.dir() / "lib"));
        std::set<std::string> names;
        for (const auto& [name, text] : files) {
            names.insert(name);
            std::string kept = text;
            if (!kept.empty() && kept.back() == '\n') kept.pop_back();
            EXPECT_EQ(home.get("lib/" + name), kept) << name;
        }
        EXPECT_EQ(entries(home.dir() / "lib"), names);
        EXPECT_EQ(entries(home.dir()), (std::set<std::string>{"SLB.BUF", "lib", "main.ORVA"}));
        EXPECT_EQ(home.get("SLB.BUF"), snapshot);
    }
}

TEST(ShellRestore, HandWrittenSnapshotGivesRunnableLib) {
    ShellHome home;
    home.put("SLB.BUF", "((\"h.ORVA\") (\"" + base64("$print$(\"hi\")") + "\"))");
    ProcessResult r = home.start("y\nalso \"h\"\n");
    EXPECT_EQ(r.out, home.head() + kMissing + kQuestion + "OK\n" + home.prompt() + loading_lines("$print$(\"hi\")") +
                         "hi\n" + home.prompt() + home.prompt());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(home.get("lib/h.ORVA"), "$print$(\"hi\")");
}

// ---- autorun.ORVA ----------------------------------------------------------------

// Typed lines and what each prints after its prompt.
struct Typed {
    std::string line;
    std::string output;
};

// The input for a session of these lines, and the prompts and output it
// gives; at the end of input one more empty line runs before the session ends.
std::pair<std::string, std::string> session(const std::vector<Typed>& typed, const std::string& prompt) {
    std::string input;
    std::string output;
    for (const Typed& t : typed) {
        input += t.line + "\n";
        output += prompt + t.output;
    }
    return {input, output + prompt + prompt};
}

struct AutorunCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string after_ok;  // up to the first prompt
    std::vector<Typed> typed;
};

TEST(ShellAutorun, RunsOnlyFromCurrentFolderAndKeepsBindings) {
    const std::string top = "y = 7\n$print$(\"top autorun\")\n";
    const std::string lib = "z = 1\n$print$(\"lib autorun\")\n";
    const std::vector<AutorunCase> cases = {
        {"current folder",
         {{"autorun.ORVA", top}},
         "Running autorun...\n" + loading_lines(top) + "top autorun\n",
         {{"$print$($varexists$(\"y\"))", "1\n"}, {"$print$(y)", "7\n"}}},
        {"only under lib", {{"lib/autorun.ORVA", lib}}, "", {{"$print$($varexists$(\"z\"))", "0\n"}}},
        // The check looks at the current folder; `also` then prefers lib/.
        {"both",
         {{"autorun.ORVA", top}, {"lib/autorun.ORVA", lib}},
         "Running autorun...\n" + loading_lines(lib) + "lib autorun\n",
         {{"$print$($varexists$(\"z\"))", "1\n"}, {"$print$($varexists$(\"y\"))", "0\n"}}},
    };
    for (const AutorunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHome home;
        home.put("lib/keep.ORVA", "");
        for (const auto& [path, text] : c.files) home.put(path, text);
        auto [input, typed_output] = session(c.typed, home.prompt());
        ProcessResult r = home.start(input);
        EXPECT_EQ(r.out, home.head() + kSaved + "OK\n" + c.after_ok + typed_output);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// ---- The prompt loop ---------------------------------------------------------------

TEST(ShellPrompt, TypedLinesKeepTheirBindings) {
    ShellHome home;
    home.put("lib/keep.ORVA", "");
    auto [input, output] = session(
        {
            {"$print$($varexists$(\"x\"))", "0\n"},
            {"$print$($range$(3))", "[0, 1, 2]\n"},
            {"$print$($range$(0))", "[]\n"},
            {"$print$($range$(-2))", "[]\n"},
            {"$print$($varexists$(\"x\"))", "0\n"},  // range's own x stays inside it
            {"x = 5", ""},
            {"$print$(x)", "5\n"},
            {"$print$($varexists$(\"x\"))", "1\n"},
            {"end 3", ""},  // leaves only the typed line, not the loop
            {"x += 1", ""},
            {"$print$(x)", "6\n"},
        },
        home.prompt());
    ProcessResult r = home.start(input);
    EXPECT_EQ(r.out, home.head() + kSaved + "OK\n" + output);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(ShellPrompt, MarkAppearsOnceLibIsRemoved) {
    ShellHome home;
    home.put("lib/keep.ORVA", "");
    ProcessResult r = home.start("$print$(1)\n$_rm$(\"lib\")\n$print$(2)\n");
    std::string p = home.prompt();
    std::string marked = home.prompt(true);
    EXPECT_EQ(marked, home.dir().string() + "\x1b[31m !stdlib\x1b[0m $ ");
    EXPECT_EQ(r.out, home.head() + kSaved + "OK\n" + p + "1\n" + p + marked + "2\n" + marked + marked);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(home.dir() / "lib"));
}

TEST(ShellPrompt, PromptFollowsTheCurrentFolder) {
    ShellHome home;
    home.put("lib/keep.ORVA", "");
    fs::create_directory(home.dir() / "sub");
    ProcessResult r = home.start("$_cd$(\"sub\")\n$_cd$(\"..\")\n");
    std::string p = home.prompt();
    // Inside sub there is no lib folder below the current folder.
    std::string in_sub = (home.dir() / "sub").string() + kMark + " $ ";
    EXPECT_EQ(r.out, home.head() + kSaved + "OK\n" + p + in_sub + p + p);
    EXPECT_EQ(r.status, 0);
}

struct ErrorCase {
    const char* line;
    int status;
    std::string out_after_prompt;
    std::vector<std::string> in_report;  // on stderr, after "orva: error: "
};

TEST(ShellPrompt, ErroneousLineEndsTheSession) {
    const std::string parser = "parser error, markers over 1, grammatically not valid.";
    const std::vector<ErrorCase> cases = {
        {"$print$(nosuch)", 1, "", {"stoi", "$print$(nosuch)"}},
        {"$_cd$(\"nowhere\")", 1, "", {"filesystem error: ", "[nowhere]", "$_cd$(\"nowhere\")"}},
        {"x = $_base64decode$(\"@@@@\")", 1, "", {"Invalid base64 encoded data", "x = $_base64decode$(\"@@@@\")"}},
        {"$print$(\"open)", 51, parser + "0/0/1/0/0/", {"the double quote '\"' opened at line 1 of the typed line"}},
        {"x = (1 + 2", 51, parser + "0/1/0/0/0/", {"the parenthesis \"(\" opened at line 1 of the typed line"}},
        {"compare 1 {", 51, parser + "1/0/0/0/0/", {"the brace \"{\" opened at line 1 of the typed line"}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.line);
        ShellHome home;
        home.put("lib/keep.ORVA", "");
        // The line after the faulty one must not run.
        ProcessResult r = home.start(std::string(c.line) + "\n$print$(\"after\")\n");
        EXPECT_EQ(r.out, home.head() + kSaved + "OK\n" + home.prompt() + c.out_after_prompt);
        EXPECT_EQ(r.status, c.status);
        // An unbalanced line has a report of its own; output to a pipe is unchanged.
        EXPECT_EQ(r.err.rfind(c.status == 51 ? "orva: unbalanced text: " : "orva: error: ", 0), 0u) << r.err;
        for (const std::string& part : c.in_report) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    }
}

// ---- The bonus script ---------------------------------------------------------------

TEST(BonusScript, ShellCarriesBonusSourceAsBase64) {
    const std::string shell = shell_source();
    const std::string key = "\nbonus = \"";
    std::size_t at = shell.find(key);
    ASSERT_NE(at, std::string::npos);
    at += key.size();
    std::size_t end = shell.find('"', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(shell.substr(at, end - at), base64(read_file(kSourceDir / "scripts" / "bonus.ORVA")));
    EXPECT_EQ(shell[end + 1], '\n');
}

const std::string kPressEnter = "Press enter to return to whatever you we're doing. ";
const std::string kGameQuestion = "enter 1, 2 or 3. (1=too low, 2=too high, 3=correct)";

TEST(BonusScript, ThanksAndReturnsOnEnter) {
    ShellHome home;
    home.put("lib/keep.ORVA", "");
    ProcessResult r = home.start("exec $_base64decode$(bonus)\n\n$print$(\"back\")\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string& out = r.out;
    std::size_t thanks = out.find("\nThank you for using ORVA 3!\n");
    std::size_t fun = out.find("\nHave fun in ORVA 3!\n");
    std::size_t press = out.find("\n" + kPressEnter);
    ASSERT_NE(thanks, std::string::npos) << out;
    ASSERT_NE(fun, std::string::npos) << out;
    ASSERT_NE(press, std::string::npos) << out;
    EXPECT_LT(thanks, fun);
    EXPECT_LT(fun, press);
    // A line of dashes sits between the last remark and the question.
    std::size_t dashes_start = out.rfind('\n', press - 1) + 1;
    std::string dashes = out.substr(dashes_start, press - dashes_start);
    EXPECT_GE(dashes.size(), 3u);
    EXPECT_EQ(dashes.find_first_not_of('-'), std::string::npos) << dashes;
    std::string p = home.prompt();
    EXPECT_EQ(out.substr(press + 1), kPressEnter + p + "back\n" + p + p);
    EXPECT_EQ(out.find("GUESS THE NUMBER GAME"), std::string::npos);
}

struct GameCase {
    std::vector<std::string> answers;
    std::vector<int> guesses;
    std::string last_line;
};

TEST(BonusScript, GuessingGameBisects) {
    const std::vector<GameCase> cases = {
        {{"1", "2", "3"}, {50, 75, 63}, "yay I won!"},
        {{"3"}, {50}, "yay I won!"},
        {{"2", "x", "1", "3"}, {50, 25, 25, 38}, "yay I won!"},
        {{"1", "1", "1", "1", "1", "1", "3"}, {50, 75, 88, 94, 97, 99, 100}, "yay I won!"},
        {{"1", "1", "1", "1", "1", "1", "1", "1"}, {50, 75, 88, 94, 97, 99, 100, 100}, "oh man I lost...Well played!"},
        {{"2", "2", "2", "2", "2", "2", "2", "3"}, {50, 25, 13, 7, 4, 2, 1, 1}, "oh man I lost...Well played!"},
    };
    for (const GameCase& c : cases) {
        std::string input = "exec $_base64decode$(bonus)\nnein danke\n";
        std::string expected = "Guess an number between 1-100.\n";
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            input += c.answers[i] + "\n";
            expected += "My guess is: " + std::to_string(c.guesses[i]) + "\n" + kGameQuestion;
        }
        SCOPED_TRACE(input);
        ShellHome home;
        home.put("lib/keep.ORVA", "");
        ProcessResult r = home.start(input + "$print$(\"back\")\n");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string p = home.prompt();
        expected += c.last_line + "\n" + p + "back\n" + p + p;
        std::size_t game = r.out.find("GUESS THE NUMBER GAME\n");
        ASSERT_NE(game, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(kPressEnter), std::string::npos);
        std::size_t rules = r.out.find("Guess an number between 1-100.\n", game);
        ASSERT_NE(rules, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(rules), expected);
    }
}

// ---- In a real terminal ----------------------------------------------------------------

using e2e::eventually;
using e2e::lines_after;
using e2e::rtrim;
using e2e::screen_lines;
using e2e::terminal_settings;
using e2e::TmuxShell;
using e2e::written_after;

TEST(ShellTerminal, GetcharAndCarriageReturn) {
    std::optional<std::string> tmux = find_on_path("tmux");
    if (!tmux) GTEST_SKIP() << "tmux is not installed";
    ShellHome home;
    fs::remove(home.dir() / "main.ORVA");
    ASSERT_EQ(home.start("\n").out, kFirstStart);
    home.put("lib/keep.ORVA", "");
    // Two prints in one run: a prompt between them would overwrite the line.
    home.put("overwrite.ORVA", "$print$(\"aaaaaaaa\" \"r\")\n$print$(\"bb\")\n");
    TmuxShell shell(*tmux, home.root() / "tmux.sock", home.dir());
    ASSERT_TRUE(shell.started()) << shell.error();
    const std::string p = rtrim(home.prompt());

    auto [ready, screen] =
        shell.wait_for([&](const auto& lines) { return std::find(lines.begin(), lines.end(), p) != lines.end(); });
    ASSERT_TRUE(ready) << screen;

    const std::string getchar_line = p + " x = $getchar";
    shell.type("x = $getchar");
    shell.enter();
    ASSERT_TRUE(shell.wait_for_key_mode()) << shell.screen();
    shell.type("q");
    // No Enter follows the key: a new prompt shows that getchar returned, and
    // a key echoed by the terminal would stand in front of it.
    std::tie(ready, screen) = shell.wait_for([&](const auto& lines) { return written_after(lines, getchar_line, 1); });
    ASSERT_TRUE(ready) << screen;
    EXPECT_EQ(lines_after(screen_lines(screen), getchar_line, 1), std::vector<std::string>{p}) << screen;

    const std::string print_line = p + " $print$(x)";
    shell.type("$print$(x)");
    shell.enter();
    std::tie(ready, screen) = shell.wait_for([&](const auto& lines) { return written_after(lines, print_line, 2); });
    ASSERT_TRUE(ready) << screen;
    EXPECT_EQ(lines_after(screen_lines(screen), print_line, 2), (std::vector<std::string>{"q", p})) << screen;

    const std::string also_line = p + " also \"overwrite\"";
    shell.type("also \"overwrite\"");
    shell.enter();
    std::tie(ready, screen) = shell.wait_for([&](const auto& lines) { return written_after(lines, also_line, 5); });
    ASSERT_TRUE(ready) << screen;
    // The second print starts where the carriage return left the cursor.
    EXPECT_EQ(lines_after(screen_lines(screen), also_line, 5),
              (std::vector<std::string>{"reading file...", "line 1", "OK.", "bbaaaaaa", p}))
        << screen;
}

// Ctrl-C while `$getchar` waits for a key ends the interpreter, and the
// terminal is left as it was before: line editing, echo and signal keys on.
// A small sh script around the interpreter writes the terminal settings
// (`stty -g`) before and after it, then keeps the pane open with `cat`, so
// that typed text shows whether the terminal echoes again. No interactive
// shell: one with job control puts the terminal back itself when a job dies
// of a signal, and would hide a fault. The script traps SIGINT only to outlive
// the interrupt, which reaches every process of the foreground group.
TEST(ShellTerminal, InterruptDuringGetcharRestoresTerminal) {
    std::optional<std::string> tmux = find_on_path("tmux");
    if (!tmux) GTEST_SKIP() << "tmux is not installed";
    if (!find_on_path("stty")) GTEST_SKIP() << "stty is not installed";
    e2e::TempDir root;
    const fs::path dir = root.path() / "home";
    write_file(dir / "main.ORVA", "$print$(\"press a key\")\nk = $getchar\n$print$(\"key read\")\n");
    const std::string script =
        "stty -g >\"$1/before\"; trap : INT; \"$2\"; echo $? >\"$1/status\"; stty -g >\"$1/after\"; exec cat";
    TmuxShell shell(*tmux, root.path() / "tmux.sock", dir, {"sh", "-c", script, "sh", root.path().string(), kBinary});
    ASSERT_TRUE(shell.started()) << shell.error();
    const std::string tty = shell.pane_tty();

    auto [ready, screen] = shell.wait_for(
        [](const auto& lines) { return std::find(lines.begin(), lines.end(), "press a key") != lines.end(); });
    ASSERT_TRUE(ready) << screen;
    ASSERT_TRUE(shell.wait_for_key_mode()) << shell.screen();
    shell.key("C-c");

    // The script writes `after` last, once the interpreter has ended; its
    // line end shows that stty has written all of it.
    const fs::path after = root.path() / "after";
    ASSERT_TRUE(eventually([&] {
        std::error_code ec;
        return fs::exists(after, ec) && read_file(after).ends_with("\n");
    })) << shell.screen();
    EXPECT_EQ(read_file(root.path() / "status"), "130\n") << "the interrupt should end the interpreter";
    EXPECT_EQ(read_file(after), read_file(root.path() / "before"));
    std::optional<termios> t = terminal_settings(tty);
    ASSERT_TRUE(t) << tty;
    EXPECT_TRUE(t->c_lflag & ICANON) << "line editing is off";
    EXPECT_TRUE(t->c_lflag & ECHO) << "echo is off";
    EXPECT_TRUE(t->c_lflag & ISIG) << "signal keys are off";

    // The terminal echoes the typed line, then cat writes it again.
    shell.type("typed back");
    shell.enter();
    const std::vector<std::string> twice = {"typed back", "typed back"};
    std::tie(ready, screen) = shell.wait_for([&](const auto& lines) {
        return std::search(lines.begin(), lines.end(), twice.begin(), twice.end()) != lines.end();
    });
    EXPECT_TRUE(ready) << screen;
    EXPECT_EQ(screen.find("key read"), std::string::npos) << screen;
}

}  // namespace
