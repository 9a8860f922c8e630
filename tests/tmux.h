// A terminal for end-to-end tests: a private tmux server that runs the
// interpreter (or another command) in a detached session, keys typed into it
// and its screen read back, with polling helpers that wait for what a test
// expects instead of sleeping.
#pragma once
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "process.h"

namespace e2e {

inline std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

inline std::vector<std::string> screen_lines(const std::string& screen) {
    std::vector<std::string> lines;
    std::stringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(rtrim(line));
    return lines;
}

// Up to `n` lines that follow the last line equal to `anchor`.
inline std::vector<std::string> lines_after(const std::vector<std::string>& lines, const std::string& anchor, std::size_t n) {
    auto at = std::find(lines.rbegin(), lines.rend(), anchor);
    if (at == lines.rend()) return {};
    auto from = at.base();
    auto to = from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, lines.end() - from));
    return std::vector<std::string>(from, to);
}

// True when the `n` lines after `anchor` are all there and none is blank.
inline bool written_after(const std::vector<std::string>& lines, const std::string& anchor, std::size_t n) {
    std::vector<std::string> after = lines_after(lines, anchor, n);
    return after.size() == n &&
           std::none_of(after.begin(), after.end(), [](const std::string& l) { return l.empty(); });
}

// Polls `check` until it holds, for up to 15 s; false if it never did.
inline bool eventually(const std::function<bool()>& check) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The terminal settings of a terminal device, as the program that reads it
// sees them; nullopt when it cannot be opened.
inline std::optional<termios> terminal_settings(const std::string& tty) {
    int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    termios t{};
    bool ok = tcgetattr(fd, &t) == 0;
    close(fd);
    if (!ok) return std::nullopt;
    return t;
}

// A private tmux server (its own socket, no user configuration) running the
// interpreter, or another command, in one detached session; the server goes
// when this does.
class TmuxShell {
public:
    TmuxShell(std::string tmux, const std::filesystem::path& socket, const std::filesystem::path& dir,
              const std::vector<std::string>& command = {"env", ORVA_BINARY})
        : tmux_(std::move(tmux)), socket_(socket.string()) {
        // Several arguments make tmux start the program itself, without a shell.
        std::vector<std::string> args = {"new-session", "-d", "-s", "orva", "-x", "200", "-y", "50",
                                         "-c", dir.string()};
        args.insert(args.end(), command.begin(), command.end());
        ProcessResult r = run(args);
        started_ = r.status == 0;
        if (!started_) error_ = r.out + r.err;
    }
    ~TmuxShell() { run({"kill-server"}); }
    TmuxShell(const TmuxShell&) = delete;
    TmuxShell& operator=(const TmuxShell&) = delete;

    bool started() const { return started_; }
    const std::string& error() const { return error_; }

    void type(const std::string& text) { run({"send-keys", "-t", "orva", "-l", text}); }
    void enter() { key("Enter"); }
    // A key by its tmux name, such as "C-c".
    void key(const std::string& name) { run({"send-keys", "-t", "orva", name}); }
    std::string screen() { return run({"capture-pane", "-p", "-t", "orva"}).out; }
    // The screen with every line that scrolled off above it.
    std::string transcript() { return run({"capture-pane", "-p", "-S", "-", "-t", "orva"}).out; }
    // The cursor's row and column on the screen, counted from 0.
    int cursor_row() { return std::atoi(run({"display-message", "-p", "-t", "orva", "#{cursor_y}"}).out.c_str()); }
    int cursor_column() { return std::atoi(run({"display-message", "-p", "-t", "orva", "#{cursor_x}"}).out.c_str()); }
    // Pastes `text` as a terminal pastes it: marked as a paste when the program asked for that.
    void paste(const std::string& text) {
        TempDir dir;
        const std::filesystem::path file = dir.path() / "paste";
        write_file(file, text);
        run({"load-buffer", file.string()});
        run({"paste-buffer", "-p", "-d", "-t", "orva"});
    }
    std::string pane_tty() { return rtrim(run({"display-message", "-p", "-t", "orva", "#{pane_tty}"}).out); }

    // Polls the screen until `ready` holds; returns the last screen seen.
    std::pair<bool, std::string> wait_for(const std::function<bool(const std::vector<std::string>&)>& ready) {
        std::string seen;
        bool ok = eventually([&] {
            seen = screen();
            return ready(screen_lines(seen));
        });
        return {ok, seen};
    }

    // Polls until the program has put the terminal into unechoed key mode.
    bool wait_for_key_mode() {
        std::string tty = pane_tty();
        return eventually([&] {
            std::optional<termios> t = terminal_settings(tty);
            return t && !(t->c_lflag & ICANON) && !(t->c_lflag & ECHO);
        });
    }

private:
    ProcessResult run(std::vector<std::string> args) {
        // An outer tmux session must not take these commands.
        args.insert(args.begin(), {"env", "-u", "TMUX", tmux_, "-S", socket_, "-f", "/dev/null"});
        return run_process(args, std::filesystem::current_path(), "");
    }

    std::string tmux_;
    std::string socket_;
    bool started_ = false;
    std::string error_;
};

}  // namespace e2e
