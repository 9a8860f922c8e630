// End-to-end tests of the shell in a terminal, driven through tmux as a user
// drives it: line editing, history kept in the home folder, completion, blocks
// over several lines, errors and Ctrl-C that end only the typed line, Ctrl-D,
// and the values of typed operands. Every step waits for what it expects on
// the screen or in the terminal's settings, never for a fixed time.
#include <sys/stat.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "tmux.h"

namespace fs = std::filesystem;
using e2e::eventually;
using e2e::find_on_path;
using e2e::read_file;
using e2e::screen_lines;
using e2e::terminal_settings;
using e2e::TmuxShell;
using e2e::write_file;
using Lines = std::vector<std::string>;

namespace {

const std::string kBinary = ORVA_BINARY;
const fs::path kSourceDir = ORVA_SOURCE_DIR;

// sh runs the interpreter, then writes its exit status and the terminal's
// settings and keeps the pane open with cat. It traps Ctrl-C only to outlive
// it (the interrupt reaches the whole foreground group); it is no
// interactive shell, which would put the terminal back itself.
const std::string kWrapper =
    "stty -g >before; trap : INT; \"$0\"; echo \"exit status $?\"; stty -g >after; exec cat";

// A working folder with the shell script and a lib folder, and a home folder
// of its own beside it.
fs::path make_folders(const fs::path& root) {
    fs::create_directories(root / "work" / "lib");
    fs::create_directories(root / "home");
    write_file(root / "work" / "main.ORVA", read_file(kSourceDir / "scripts" / "main.ORVA"));
    write_file(root / "work" / "lib" / "keep.ORVA", "");
    return root / "work";
}

// The shell at a terminal. Its screen is read whole, with the lines that
// scrolled off, so a count of lines only grows.
class Session {
public:
    Session(const std::string& tmux, const fs::path& root, const std::string& socket)
        : dir_(make_folders(root)),
          shell_(tmux, root / socket, dir_, {"env", "HOME=" + (root / "home").string(), "sh", "-c", kWrapper, kBinary}),
          prompt_(dir_.string() + " $") {}

    TmuxShell& tmux() { return shell_; }
    const fs::path& dir() const { return dir_; }
    // The prompt as a screen line shows it, trailing blank cut.
    const std::string& prompt() const { return prompt_; }
    std::string at_prompt(const std::string& typed) const { return prompt_ + " " + typed; }

    Lines transcript() { return screen_lines(shell_.transcript()); }
    std::size_t count(const std::string& line) {
        Lines lines = transcript();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // Waits until the last line written is `last` (the idle prompt, or "..."
    // when a block goes on).
    bool waits_with(const std::string& last) {
        return eventually([&] { return last_line(transcript()) == last; });
    }
    bool ready() { return shell_.started() && waits_with(prompt_); }

    // Waits until `shown` stands once more than `before` times, then `last`
    // below everything; the lines between. A timeout gives the screen,
    // marked, so that a failed comparison shows it.
    Lines output_after(const std::string& shown, std::size_t before, const std::string& last) {
        Lines lines;
        bool done = eventually([&] {
            lines = transcript();
            return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), shown)) > before &&
                   last_line(lines) == last;
        });
        if (!done) {
            lines.insert(lines.begin(), "<timed out waiting for: " + shown + ">");
            return lines;
        }
        auto from = std::find(lines.rbegin(), lines.rend(), shown).base();
        auto to = std::find(lines.rbegin(), lines.rend(), last).base() - 1;
        return Lines(from, to);
    }
    Lines output_after(const std::string& shown, std::size_t before) { return output_after(shown, before, prompt_); }

    // Types a line at the prompt and gives what it printed.
    Lines run(const std::string& typed) {
        std::size_t before = count(at_prompt(typed));
        shell_.type(typed);
        shell_.enter();
        return output_after(at_prompt(typed), before);
    }
    // Types a line that leaves a block open, at the prompt or at the
    // continuation prompt; true once the editor asks for more.
    bool run_open(const std::string& typed, bool continued = false) {
        const std::string shown = continued ? "... " + typed : at_prompt(typed);
        std::size_t before = count(shown);
        shell_.type(typed);
        shell_.enter();
        return output_after(shown, before, "...").empty();
    }

    // Waits until the line `shown` was taken (the cursor went below it) and
    // the terminal is in the mode that `settled` accepts.
    bool taken_and(const std::string& shown, const std::function<bool(const termios&)>& settled) {
        const std::string tty = shell_.pane_tty();
        return eventually([&] {
            Lines screen = screen_lines(shell_.screen());
            auto at = std::find(screen.rbegin(), screen.rend(), shown);
            if (at == screen.rend()) return false;
            const int row = static_cast<int>(screen.rend() - at) - 1;
            std::optional<termios> t = terminal_settings(tty);
            return shell_.cursor_row() == row + 1 && t && settled(*t);
        });
    }

    // Waits for the exit status that the wrapper writes: "exit status N" at
    // the end of a line (a process ended by a signal ends no line).
    bool ended_with(int status) {
        const std::string text = "exit status " + std::to_string(status);
        return eventually([&] {
            Lines lines = transcript();
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(text); });
        });
    }

private:
    static std::string last_line(const Lines& lines) {
        auto it = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return !l.empty(); });
        return it == lines.rend() ? std::string() : *it;
    }

    fs::path dir_;
    TmuxShell shell_;
    std::string prompt_;
};

// A line running: the editor gave the terminal back (line mode again).
bool line_mode(const termios& t) { return t.c_lflag & ICANON; }
// getchar's key read: no line mode, no echo, but carriage returns still
// translated (the editor's own raw mode turns that off too).
bool key_mode(const termios& t) { return !(t.c_lflag & (ICANON | ECHO)) && (t.c_iflag & ICRNL); }
// The editor reading: no line mode, no translation of carriage returns.
bool editor_mode(const termios& t) { return !(t.c_lflag & ICANON) && !(t.c_iflag & ICRNL); }

// Each test drives sessions whose folders lie in a temporary folder of its own.
class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (find_on_path("stty")) tmux_ = find_on_path("tmux");
        if (!tmux_) GTEST_SKIP() << "needs tmux and stty";
    }
    // A new session in a tmux server of its own; all share the folders.
    Session& open() {
        const std::string socket = "tmux" + std::to_string(sessions_.size()) + ".sock";
        return *sessions_.emplace_back(std::make_unique<Session>(*tmux_, root_.path(), socket));
    }
    const fs::path& root() const { return root_.path(); }

private:
    std::optional<std::string> tmux_;
    e2e::TempDir root_;
    std::vector<std::unique_ptr<Session>> sessions_;
};

TEST_F(Terminal, EditingCompletionAndValues) {
    Session& t = open();
    ASSERT_TRUE(t.ready()) << t.tmux().screen();

    // Left twice, then a digit: it lands inside the number.
    std::size_t before = t.count(t.at_prompt("x = 912"));
    t.tmux().type("x = 12");
    t.tmux().key("Left");
    t.tmux().key("Left");
    t.tmux().type("9");
    t.tmux().enter();
    EXPECT_EQ(t.output_after(t.at_prompt("x = 912"), before), Lines{});

    // A line that is one operand shows its value; a call stays a statement.
    EXPECT_EQ(t.run("x"), Lines{"912"});
    EXPECT_EQ(t.run("(x * 2)"), Lines{"1824"});
    EXPECT_EQ(t.run("\"text\""), Lines{"text"});
    EXPECT_EQ(t.run("$_whereami"), Lines{});

    // Tab: a built-in after "$", a variable, a file name inside quotes.
    EXPECT_EQ(t.run("longvariable = 7"), Lines{});
    before = t.count(t.at_prompt("$print$(longvariable)"));
    t.tmux().type("$pri");
    t.tmux().key("Tab");
    t.tmux().type("$(longv");
    t.tmux().key("Tab");
    t.tmux().type(")");
    t.tmux().enter();
    EXPECT_EQ(t.output_after(t.at_prompt("$print$(longvariable)"), before), Lines{"7"});
    before = t.count(t.at_prompt("$print$(\"main.ORVA\")"));
    t.tmux().type("$print$(\"mai");
    t.tmux().key("Tab");
    t.tmux().type(")");
    t.tmux().enter();
    EXPECT_EQ(t.output_after(t.at_prompt("$print$(\"main.ORVA\")"), before), Lines{"main.ORVA"});

    // Without a lib folder the prompt holds colour sequences; they take no
    // room, so Home puts the cursor right after the prompt.
    t.tmux().type("$_rm$(\"lib\")");
    t.tmux().enter();
    const std::string marked = t.dir().string() + " !stdlib $";
    ASSERT_TRUE(t.waits_with(marked)) << t.tmux().screen();
    t.tmux().type("abc");
    ASSERT_TRUE(t.waits_with(marked + " abc")) << t.tmux().screen();
    t.tmux().key("Home");
    EXPECT_TRUE(eventually([&] { return t.tmux().cursor_column() == static_cast<int>(marked.size()) + 1; }))
        << t.tmux().cursor_column();
}

std::vector<std::string> history_entries(const fs::path& file) {
    std::vector<std::string> entries;
    std::stringstream in(read_file(file));
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("#")) entries.push_back(line);
    return entries;
}

TEST_F(Terminal, HistoryAcrossSessionsAndCtrlD) {
    Session& first = open();
    ASSERT_TRUE(first.ready()) << first.tmux().screen();
    EXPECT_EQ(first.run("h = 41"), Lines{});
    EXPECT_EQ(first.run("h = 41"), Lines{});  // an immediate repeat is kept once
    first.tmux().enter();                     // an empty line is not kept
    EXPECT_EQ(first.run("g = 2"), Lines{});
    // Ctrl-D on an empty line: the session ends at once, status 0, and what
    // follows starts on a line of its own.
    first.tmux().key("C-d");
    ASSERT_TRUE(first.ended_with(0)) << first.tmux().screen();
    EXPECT_EQ(e2e::lines_after(first.transcript(), first.prompt(), 1), Lines{"exit status 0"});

    const fs::path history = root() / "home" / ".orva_history";
    ASSERT_TRUE(fs::exists(history));
    EXPECT_EQ(fs::status(history).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(history_entries(history), (Lines{"h = 41", "g = 2"}));

    Session& second = open();
    ASSERT_TRUE(second.ready()) << second.tmux().screen();
    second.tmux().key("Up");
    EXPECT_TRUE(second.waits_with(second.at_prompt("g = 2"))) << second.tmux().screen();
    second.tmux().key("Up");
    EXPECT_TRUE(second.waits_with(second.at_prompt("h = 41"))) << second.tmux().screen();
    std::size_t shown = second.count(second.at_prompt("h = 41"));
    second.tmux().enter();
    EXPECT_EQ(second.output_after(second.at_prompt("h = 41"), shown - 1), Lines{});
    EXPECT_EQ(second.run("h"), Lines{"41"});
}

const Lines kClass = {
    "class Point {",
    "        x = 3",
    "        get = { end (self -> \"x\") }",
    "        twice = { end ((self -> \"x\") * 2) }",
    "}",
};

TEST_F(Terminal, BlockOverSeveralLinesTypedAndPasted) {
    for (bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted" : "typed");
        Session& t = open();
        ASSERT_TRUE(t.ready()) << t.tmux().screen();
        if (pasted) {
            // The terminal marks the paste; the editor takes it whole, and
            // Enter runs it.
            std::string text;
            for (const std::string& line : kClass) text += line + "\n";
            t.tmux().paste(text);
            ASSERT_TRUE(t.waits_with(kClass.back())) << t.tmux().screen();
            t.tmux().enter();
            EXPECT_EQ(t.output_after(t.at_prompt(kClass[0]), 0), Lines(kClass.begin() + 1, kClass.end()));
        } else {
            // Each line that leaves the brace open gets a continuation prompt.
            ASSERT_TRUE(t.run_open(kClass[0])) << t.tmux().screen();
            for (std::size_t i = 1; i + 1 < kClass.size(); ++i)
                ASSERT_TRUE(t.run_open(kClass[i], true)) << t.tmux().screen();
            t.tmux().type(kClass.back());
            t.tmux().enter();
            EXPECT_EQ(t.output_after("... " + kClass.back(), 0), Lines{});
        }
        EXPECT_EQ(t.run("p = $Point"), Lines{});
        EXPECT_EQ(t.run("a = $(p -> \"get\")"), Lines{});
        EXPECT_EQ(t.run("b = $(p -> \"twice\")"), Lines{});
        EXPECT_EQ(t.run("(a + b)"), Lines{"9"});
    }
}

TEST_F(Terminal, ErrorsEndOnlyTheTypedLine) {
    Session& t = open();
    ASSERT_TRUE(t.ready()) << t.tmux().screen();

    EXPECT_EQ(t.run("x = 5"), Lines{});
    Lines report = t.run("nosuch");
    ASSERT_FALSE(report.empty());
    EXPECT_TRUE(report[0].starts_with("orva: error: ")) << report[0];
    EXPECT_EQ(t.run("x"), Lines{"5"});
    // A pasted text keeps the bindings its lines made before the error.
    std::size_t before = t.count(t.at_prompt("z = 6"));
    t.tmux().paste("z = 6\n$print$(nosuch)\n");
    ASSERT_TRUE(t.waits_with("$print$(nosuch)")) << t.tmux().screen();
    t.tmux().enter();
    report = t.output_after(t.at_prompt("z = 6"), before);
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report[0], "$print$(nosuch)");
    EXPECT_TRUE(report[1].starts_with("orva: error: ")) << report[1];
    EXPECT_EQ(t.run("z"), Lines{"6"});
    // An open quote does not continue: the tokenizer's message, then the report.
    report = t.run("x = \"open");
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0], "parser error, markers over 1, grammatically not valid.0/0/1/0/0/");
    EXPECT_TRUE(report[1].starts_with("orva: unbalanced text: ")) << report[1];
    EXPECT_EQ(t.run("$print$(x)"), Lines{"5"});
}

TEST_F(Terminal, CtrlCStopsTheLineOrClearsThePrompt) {
    Session& t = open();
    ASSERT_TRUE(t.ready()) << t.tmux().screen();
    EXPECT_EQ(t.run("x = 5"), Lines{});

    struct Blocking {
        std::string line;
        std::function<bool(const termios&)> running;  // the terminal mode while it runs
        std::string typed_before_interrupt;
    };
    const std::vector<Blocking> cases = {
        {"until 1 { }", line_mode, ""},
        {"until 1 { x += 0 }", line_mode, ""},
        {"until (x < 6) { x += 0 }", line_mode, ""},
        {"k = $getchar", key_mode, ""},
        {"a = $input", editor_mode, "partial"},
    };
    for (const Blocking& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string shown = t.at_prompt(c.line);
        std::size_t before = t.count(shown);
        t.tmux().type(c.line);
        t.tmux().enter();
        ASSERT_TRUE(t.taken_and(shown, c.running)) << t.tmux().screen();
        if (!c.typed_before_interrupt.empty()) t.tmux().type(c.typed_before_interrupt);
        t.tmux().key("C-c");
        Lines out = t.output_after(shown, before);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), "interrupted");
        EXPECT_EQ(t.run("x"), Lines{"5"});
    }

    // At the prompt Ctrl-C drops what was typed, an unfinished block too.
    t.tmux().type("half");
    t.tmux().key("C-c");
    EXPECT_EQ(t.run("x"), Lines{"5"});
    ASSERT_TRUE(t.run_open("compare 1 {")) << t.tmux().screen();
    t.tmux().key("C-c");
    ASSERT_TRUE(t.waits_with(t.prompt())) << t.tmux().screen();
    EXPECT_EQ(t.run("x"), Lines{"5"});
}

// A second Ctrl-C within a second while a line still runs (here a long
// built-in, which only looks at the first one when it returns) ends the
// process as the signal does, the terminal as it was.
TEST_F(Terminal, SecondCtrlCEndsTheProcess) {
    Session& t = open();
    // Text that doesn't compress: the compression takes a second or more,
    // time enough for both keys to arrive while it runs.
    std::string noise(40 << 20, ' ');
    std::uint32_t seed = 1;
    for (char& c : noise) {
        seed = seed * 1664525 + 1013904223;
        c = static_cast<char>('a' + (seed >> 24) % 26);
    }
    write_file(t.dir() / "noise.txt", noise);
    ASSERT_TRUE(t.ready()) << t.tmux().screen();
    EXPECT_EQ(t.run("s = $_readfile$(\"noise.txt\")"), Lines{});
    const std::string line = "c = $_lz77compress$(s)";
    // The keys are sent one by one (sent together, the two signals may
    // merge into one). A loaded machine can put more than a second between
    // two sends: then the first press only stops the line, which is tried again.
    bool sent_in_time = false;
    for (int attempt = 0; attempt < 3 && !sent_in_time; ++attempt) {
        const std::size_t before = t.count(t.at_prompt(line));
        t.tmux().type(line);
        t.tmux().enter();
        ASSERT_TRUE(t.taken_and(t.at_prompt(line), line_mode)) << t.tmux().screen();
        const auto start = std::chrono::steady_clock::now();
        t.tmux().key("C-c");
        // Apart enough that the second signal cannot merge with the first.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        t.tmux().key("C-c");
        sent_in_time = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900);
        if (!sent_in_time) {
            const Lines out = t.output_after(t.at_prompt(line), before);
            EXPECT_NE(std::find(out.begin(), out.end(), "interrupted"), out.end()) << t.tmux().screen();
        }
    }
    ASSERT_TRUE(sent_in_time) << "every attempt took over a second to send two keys";
    ASSERT_TRUE(t.ended_with(130)) << t.tmux().screen();
    ASSERT_TRUE(eventually([&] {
        std::error_code ec;
        return fs::exists(t.dir() / "after", ec) && read_file(t.dir() / "after").ends_with("\n");
    }));
    EXPECT_EQ(read_file(t.dir() / "after"), read_file(t.dir() / "before"));
}

}  // namespace
