// The manual checked against the system: every example in docs/ and the
// README runs through the real binary and must print exactly what the page
// shows, and the built-in reference names every entry of the registry.
//
// How a page marks its examples (docs/README.md tells writers the same):
// - ```orva          a program: it becomes main.ORVA in an empty folder and
//                    runs there; the blocks right after it say what it does.
// - ```input         standard input for the program before it (else none).
// - ```output        standard output after the loading lines of main.ORVA.
// - ```error         the report on standard error; the status is then 1.
//                    An example with neither output nor error block is a
//                    mistake on the page.
// - ```session       a shell session as a terminal shows it: the text after
//                    a prompt is what was typed (see `read_session`).
// - ```LANG file=P   not an example: a file written as P (relative to the
//                    example's folder) before the next example runs.
// Words after the kind: status=N (the exit status), no-eol (the output
// ends without a line end), no-lib (a session without a lib folder),
// first-start (a session in a folder without main.ORVA), stdlib (the
// repository's lib/*.ORVA copied into the example's lib folder; the lines
// that loading one of those writes are left out of the output compared).
// In expected text, ␛ ␍ ␇ stand for the bytes ESC, CR and BEL, and
// /home/user/orva/run for the folder the example runs in. In an error block,
// … stands for any text within one line (a count that differs from machine
// to machine). Every fenced block names its kind; other kinds (sh, text) are
// not run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/registry.h"
#include "core/value.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinary = ORVA_BINARY;
const fs::path kSourceDir = ORVA_SOURCE_DIR;
const std::string kFolder = "/home/user/orva/run";

struct Block {
    std::string where;  // file:line of the opening fence
    std::string kind;   // the first word of the info string
    std::vector<std::string> words;
    std::string text;

    bool has(const std::string& word) const { return std::count(words.begin(), words.end(), word) > 0; }
    std::optional<std::string> option(const std::string& key) const {
        for (const std::string& w : words)
            if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
        return std::nullopt;
    }
};

std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Fenced blocks of a Markdown text; indentation of the fence is taken off
// every line of the block (fences inside list items).
std::vector<Block> fenced_blocks(const std::string& text, const std::string& file) {
    std::vector<Block> blocks;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || line.compare(indent, 3, "```") != 0) continue;
        const std::size_t info_at = std::min(line.find_first_not_of('`', indent), line.size());
        const std::size_t ticks = info_at - indent;
        Block b;
        b.where = file + ":" + std::to_string(number);
        std::vector<std::string> info = split_words(line.substr(info_at));
        if (!info.empty()) {
            b.kind = info[0];
            b.words.assign(info.begin() + 1, info.end());
        }
        const std::string fence(ticks, '`');
        while (std::getline(in, line)) {
            ++number;
            std::size_t at = line.find_first_not_of(' ');
            if (at != std::string::npos && line.compare(at, ticks, fence) == 0 &&
                line.find_first_not_of('`', at) == std::string::npos)
                break;
            std::size_t strip = 0;
            while (strip < indent && strip < line.size() && line[strip] == ' ') ++strip;
            b.text += line.substr(strip) + "\n";
        }
        blocks.push_back(b);
    }
    return blocks;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// Expected text as written on a page, made into the bytes it stands for.
std::string bytes_of(std::string s) {
    s = replace_all(s, "␛", "\x1b");
    s = replace_all(s, "␍", "\r");
    return replace_all(s, "␇", "\a");
}

struct Example {
    std::string where;
    bool session = false;
    std::string text;  // the program, or the session transcript
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> files;
    std::string input;
    std::string output;  // expected standard output, as bytes
    std::optional<std::string> error;
    int status = 0;
};

struct Manual {
    std::vector<Example> examples;
    std::vector<std::string> problems;  // blocks that break the convention
};

std::vector<fs::path> manual_pages() {
    std::vector<fs::path> pages = {kSourceDir / "README.md"};
    for (const auto& e : fs::directory_iterator(kSourceDir / "docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

void read_page(const fs::path& page, Manual& m) {
    const std::string name = fs::relative(page, kSourceDir).string();
    std::vector<Block> blocks = fenced_blocks(e2e::read_file(page), name);
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (b.kind.empty()) {
            m.problems.push_back(b.where + ": a fenced block must name its kind (orva, output, sh, text, ...)");
        } else if (std::optional<std::string> path = b.option("file")) {
            files.emplace_back(*path, b.text);
        } else if (b.kind == "orva" || b.kind == "session") {
            Example ex;
            ex.where = b.where;
            ex.session = b.kind == "session";
            ex.text = b.text;
            ex.words = b.words;
            ex.files = std::move(files);
            files.clear();
            std::optional<std::string> status = b.option("status");
            bool no_eol = b.has("no-eol");
            bool answered = ex.session;
            if (!ex.session && i + 1 < blocks.size() && blocks[i + 1].kind == "input") ex.input = blocks[++i].text;
            if (!ex.session && i + 1 < blocks.size() && blocks[i + 1].kind == "output") {
                const Block& out = blocks[++i];
                ex.output = bytes_of(out.text);
                no_eol = no_eol || out.has("no-eol");
                if (!status) status = out.option("status");
                answered = true;
            }
            if (i + 1 < blocks.size() && blocks[i + 1].kind == "error") {
                const Block& err = blocks[++i];
                ex.error = bytes_of(err.text);
                if (!status) status = err.option("status");
                answered = true;
            }
            if (no_eol && !ex.output.empty() && ex.output.back() == '\n') ex.output.pop_back();
            if (ex.session && no_eol && !ex.text.empty()) ex.text.pop_back();
            ex.status = status ? std::stoi(*status) : (ex.error ? 1 : 0);
            if (!answered)
                m.problems.push_back(b.where + ": a program needs an output or error block after it");
            else
                m.examples.push_back(std::move(ex));
        } else if (b.kind == "input" || b.kind == "output" || b.kind == "error") {
            m.problems.push_back(b.where + ": " + b.kind + " block without a program right before it");
        }
    }
    if (!files.empty()) m.problems.push_back(name + ": a file block without an example after it");
}

const Manual& manual() {
    static const Manual m = [] {
        Manual m;
        for (const fs::path& page : manual_pages()) read_page(page, m);
        return m;
    }();
    return m;
}

// A session transcript shows what was typed after each prompt: the shell's
// prompt (the folder, maybe the red " !stdlib" mark, then " $ "), the lib
// question ending in "y/n " and the first start's "press enter to exit. ".
// Typed text and its line end are not output: they become the input. A last
// shell prompt with nothing typed is where the input ends; the shell then
// reads one empty line and prints that prompt once more before it ends.
struct Session {
    std::string input;
    std::string output;
    bool from_prompt = false;  // the transcript leaves the start-up out
};

Session read_session(const std::string& transcript) {
    Session s;
    std::vector<std::string> lines;
    std::istringstream in(transcript);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const bool ends_with_line_end = !transcript.empty() && transcript.back() == '\n';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = bytes_of(lines[i]);
        const bool last = i + 1 == lines.size();
        std::size_t typed = std::string::npos;
        bool shell_prompt = false;
        if (line.rfind(kFolder, 0) == 0) {
            std::size_t at = line.find(" $ ", kFolder.size());
            if (at != std::string::npos) {
                typed = at + 3;
                shell_prompt = true;
            }
        }
        for (const std::string& question : {std::string("? y/n "), std::string("press enter to exit. ")}) {
            std::size_t at = line.find(question);
            if (typed == std::string::npos && at != std::string::npos) typed = at + question.size();
        }
        if (i == 0) s.from_prompt = shell_prompt;
        if (typed == std::string::npos) {
            s.output += line + (last && !ends_with_line_end ? "" : "\n");
            continue;
        }
        s.output += line.substr(0, typed);
        if (last && typed == line.size()) {
            if (shell_prompt) s.output += line.substr(0, typed);
        } else {
            s.input += line.substr(typed) + "\n";
        }
    }
    return s;
}

// True when `actual` is `shown`, where … in a line of `shown` stands for any
// text within that line of `actual`.
bool matches_shown(const std::string& actual, const std::string& shown) {
    std::istringstream a(actual), s(shown);
    std::string al, sl;
    for (;;) {
        const bool more_a = static_cast<bool>(std::getline(a, al));
        const bool more_s = static_cast<bool>(std::getline(s, sl));
        if (!more_a || !more_s) return more_a == more_s && actual.ends_with('\n') == shown.ends_with('\n');
        std::size_t at = 0, from = 0;
        for (std::size_t gap; (gap = sl.find("…", from)) != std::string::npos; from = gap + std::strlen("…")) {
            const std::string piece = sl.substr(from, gap - from);
            if (from == 0 ? al.compare(0, piece.size(), piece) != 0 : (at = al.find(piece, at)) == std::string::npos)
                return false;
            at += piece.size();
        }
        const std::string last = sl.substr(from);
        if (from == 0 ? al != sl : al.size() < at + last.size() || !al.ends_with(last)) return false;
    }
}

// The example's folder path, as the page writes it.
std::string as_shown(const std::string& text, const fs::path& folder) {
    return replace_all(text, folder.string(), kFolder);
}

void run_example(const Example& ex) {
    e2e::TempDir dir;
    std::string input = ex.input;
    std::string expected = ex.output;
    std::string prefix;
    bool from_prompt = false;
    if (!ex.session) {
        e2e::write_file(dir.path() / "main.ORVA", ex.text);
        prefix = "Starting ORVA 3\n" + e2e::loading_lines(ex.text);
    } else {
        const bool first_start = std::count(ex.words.begin(), ex.words.end(), "first-start") > 0;
        if (!first_start) {
            // The shell as a first start writes it.
            e2e::ProcessResult first = e2e::run_process({kBinary}, dir.path(), "\n");
            ASSERT_EQ(first.status, 0) << first.err;
            if (std::count(ex.words.begin(), ex.words.end(), "no-lib") == 0) fs::create_directory(dir.path() / "lib");
            prefix = "Starting ORVA 3\n" + e2e::loading_lines(e2e::read_file(dir.path() / "main.ORVA"));
        }
        Session s = read_session(ex.text);
        input = s.input;
        expected = s.output;
        from_prompt = s.from_prompt;
    }
    // The library's modules are hundreds of lines long: their loading lines
    // (a counter per line) are not shown on the page.
    std::vector<std::string> module_loading;
    if (std::count(ex.words.begin(), ex.words.end(), "stdlib") > 0) {
        fs::create_directories(dir.path() / "lib");
        for (const auto& e : fs::directory_iterator(kSourceDir / "lib")) {
            if (e.path().extension() != ".ORVA") continue;
            fs::copy_file(e.path(), dir.path() / "lib" / e.path().filename());
            module_loading.push_back(e2e::loading_lines(e2e::read_file(e.path())));
        }
    }
    for (const auto& [path, text] : ex.files) e2e::write_file(dir.path() / path, text);

    e2e::ProcessResult r = e2e::run_process({kBinary}, dir.path(), input);
    std::string out = as_shown(r.out, dir.path());
    if (from_prompt) {
        std::size_t at = out.find(kFolder);
        out = at == std::string::npos ? out : out.substr(at);
    } else {
        ASSERT_EQ(out.substr(0, prefix.size()), prefix) << "start-up lines";
        out = out.substr(prefix.size());
    }
    for (const std::string& lines : module_loading) out = replace_all(out, lines, "");
    EXPECT_EQ(out, expected);
    EXPECT_EQ(r.status, ex.status) << r.err;
    std::string err = as_shown(r.err, dir.path());
    EXPECT_TRUE(matches_shown(err, ex.error.value_or(""))) << "standard error:\n" << err;
}

TEST(Manual, PagesFollowTheExampleConvention) {
    EXPECT_GT(manual().examples.size(), 0u);
    for (const std::string& p : manual().problems) ADD_FAILURE() << p;
}

// One test per page, so that pages run side by side.
std::vector<std::string> page_names() {
    std::vector<std::string> names;
    for (const fs::path& page : manual_pages()) names.push_back(fs::relative(page, kSourceDir).string());
    return names;
}

class ManualPage : public testing::TestWithParam<std::string> {};

TEST_P(ManualPage, EveryExamplePrintsWhatThePageShows) {
    const std::string page = GetParam() + ":";
    std::size_t run = 0;
    for (const Example& ex : manual().examples) {
        if (ex.where.rfind(page, 0) != 0) continue;
        SCOPED_TRACE(ex.where);
        run_example(ex);
        ++run;
    }
    if (run == 0) GTEST_SKIP() << "no examples on " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Manual, ManualPage, testing::ValuesIn(page_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The headings of a page at one level, such as "### `print`" -> print.
std::set<std::string> code_headings(const fs::path& page, const std::string& level) {
    std::set<std::string> names;
    std::istringstream in(e2e::read_file(page));
    for (std::string line; std::getline(in, line);) {
        const std::string start = level + " `";
        if (line.rfind(start, 0) != 0) continue;
        std::size_t close = line.find('`', start.size());
        if (close != std::string::npos) names.insert(line.substr(start.size(), close - start.size()));
    }
    return names;
}

TEST(Manual, BuiltinReferenceNamesEveryRegistryEntry) {
    register_builtins();
    std::set<std::string> registered;
    for (const VarTable::Entry& e : builtin_registry()) registered.insert(e.name.text());
    std::set<std::string> documented = code_headings(kSourceDir / "docs" / "builtins.md", "###");
    for (const std::string& name : registered) EXPECT_TRUE(documented.count(name)) << name << " has no entry";
    for (const std::string& name : documented) EXPECT_TRUE(registered.count(name)) << name << " is no built-in";
}

TEST(Manual, ManPageFormatsWithoutWarnings) {
    std::optional<std::string> groff = e2e::find_on_path("groff");
    if (!groff) GTEST_SKIP() << "groff is not installed";
    const std::string page = (kSourceDir / "docs" / "orva.1").string();
    e2e::ProcessResult r = e2e::run_process({*groff, "-man", "-Tutf8", "-ww", "-z", page}, kSourceDir, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Manual, LanguagePageHasASectionPerStatement) {
    const std::set<std::string> keywords = {"compare", "each",  "until", "end",  "add",   "remove", "list",
                                            "where",   "index", "exec",  "also", "class", "delete"};
    std::set<std::string> documented = code_headings(kSourceDir / "docs" / "language.md", "###");
    for (const std::string& k : keywords) EXPECT_TRUE(documented.count(k)) << k;
}

}  // namespace
