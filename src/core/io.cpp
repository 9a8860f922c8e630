// The process console: buffered standard output, line and key input.
#include "core/io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/interrupt.h"

namespace {

class StdConsole : public Console {
public:
    void write(std::string_view text) override {
        if (failed_) return;
        if (!text.empty()) line_open = text.back() != '\n';
        buffer_.append(text);
        if (buffer_.size() >= 1 << 16) flush();
    }
    // A failed write ends the run, as it does for the standard tools; a
    // reader that went away ends it quietly through SIGPIPE, unless that
    // signal is ignored.
    void flush() override {
        if (buffer_.empty()) return;
        int err = write_all(STDOUT_FILENO, buffer_.data(), buffer_.size());
        note_line_start();
        buffer_.clear();
        if (err != 0) {
            failed_ = true;
            throw OutputFailed{err};
        }
    }
    std::string take_prompt() override {
        flush();
        // The reader's line end starts a new line on screen.
        line_open = false;
        return std::exchange(line_start_, std::string());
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
        enter_key_mode();
        unsigned char c = 0;
        ssize_t n;
        do n = ::read(STDIN_FILENO, &c, 1);
        while (n < 0 && errno == EINTR && !interrupt_pending());
        leave_key_mode();
        if (n < 0 && interrupt_pending()) take_interrupt();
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
        while (n < 0 && errno == EINTR && !interrupt_pending());
        if (n < 0 && interrupt_pending()) take_interrupt();
        if (n <= 0) return false;
        in_.assign(buf, static_cast<std::size_t>(n));
        return true;
    }
    // What the buffer adds to the line on screen: the text after its last
    // line end or carriage return, or all of it. A line that grows past any
    // sensible prompt is forgotten rather than kept without bound.
    void note_line_start() {
        std::size_t end = buffer_.find_last_of("\n\r");
        if (end != std::string::npos)
            line_start_.assign(buffer_, end + 1);
        else
            line_start_ += buffer_;
        if (line_start_.size() > 4096) line_start_.clear();
    }

    std::string buffer_;
    std::string line_start_;
    bool failed_ = false;
    std::string in_;
    std::size_t in_pos_ = 0;
};

StdConsole& std_console() {
    static StdConsole c;
    return c;
}

Console* g_console = nullptr;
LineEditor* g_line_editor = nullptr;

}  // namespace

int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Another process made the descriptor non-blocking: wait for room.
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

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

LineEditor* line_editor() { return g_line_editor; }
void set_line_editor(LineEditor* editor) { g_line_editor = editor; }
