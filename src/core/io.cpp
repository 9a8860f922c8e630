// The process console: buffered standard output, line and key input.
#include "core/io.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Terminal settings saved before a raw key read, restored after it and on
// every way the process can end while the read waits.
struct termios g_saved_termios;
volatile sig_atomic_t g_termios_changed = 0;

void restore_terminal() {
    if (g_termios_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
        g_termios_changed = 0;
    }
}

void restore_on_signal(int sig) {
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class StdConsole : public Console {
public:
    void write(std::string_view text) override {
        if (!text.empty()) line_open = text.back() != '\n';
        buffer_.append(text);
        if (buffer_.size() >= 1 << 16) flush();
    }
    void flush() override {
        std::size_t done = 0;
        while (done < buffer_.size()) {
            ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // output failures are not reported
            done += static_cast<std::size_t>(n);
        }
        buffer_.clear();
    }
    bool read_line(std::string& line) override {
        flush();
        line.clear();
        if (!fill()) return false;
        for (;;) {
            std::size_t nl = in_.find('\n', in_pos_);
            if (nl != std::string::npos) {
                line.append(in_, in_pos_, nl - in_pos_);
                in_pos_ = nl + 1;
                return true;
            }
            line.append(in_, in_pos_, std::string::npos);
            in_pos_ = in_.size();
            if (!fill()) return true;  // a last line without a line end
        }
    }
    int read_key() override {
        flush();
        if (in_pos_ < in_.size()) return static_cast<unsigned char>(in_[in_pos_++]);
        bool tty = isatty(STDIN_FILENO);
        if (tty && tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) {
            static bool hooked = false;
            if (!hooked) {
                hooked = true;
                std::atexit(restore_terminal);
                for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, restore_on_signal);
            }
            struct termios raw = g_saved_termios;
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            g_termios_changed = 1;
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        }
        unsigned char c = 0;
        ssize_t n;
        do n = ::read(STDIN_FILENO, &c, 1);
        while (n < 0 && errno == EINTR);
        restore_terminal();
        return n == 1 ? c : -1;
    }

private:
    bool fill() {
        if (in_pos_ < in_.size()) return true;
        in_.clear();
        in_pos_ = 0;
        char buf[4096];
        ssize_t n;
        do n = ::read(STDIN_FILENO, buf, sizeof buf);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        in_.assign(buf, static_cast<std::size_t>(n));
        return true;
    }
    std::string buffer_;
    std::string in_;
    std::size_t in_pos_ = 0;
};

StdConsole& std_console() {
    static StdConsole c;
    return c;
}

Console* g_console = nullptr;

}  // namespace

Console& console() { return g_console ? *g_console : std_console(); }
void set_console(Console* c) { g_console = c; }

namespace {
std::string g_last_input;
bool g_any_input = false;
}  // namespace

const std::string* last_input_line() { return g_any_input ? &g_last_input : nullptr; }
void set_last_input_line(const std::string& line) {
    g_last_input = line;
    g_any_input = true;
}
