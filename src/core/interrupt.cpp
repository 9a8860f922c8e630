// Ctrl-C and the terminal. The handlers only set flags and, to end the
// process, put the saved terminal settings back and re-raise the signal with
// its default action, so the parent sees the usual death by that signal.
#include "core/interrupt.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "core/attention.h"

std::atomic<bool> g_interrupt_pending{false};

namespace {

struct termios g_key_termios;      // before the raw key read under way
volatile sig_atomic_t g_key_mode = 0;
struct termios g_session_termios;  // at the start of an interactive session
volatile sig_atomic_t g_session_saved = 0;
volatile sig_atomic_t g_line_running = 0;
volatile sig_atomic_t g_at_prompt = 0;
volatile sig_atomic_t g_prompt_interrupt = 0;
// Only the SIGINT handler reads and writes it, and SIGINT is blocked while
// the handler runs.
std::int64_t g_last_interrupt_ns = 0;

void restore_terminal() {
    if (g_key_mode) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_key_termios);
        g_key_mode = 0;
    }
    if (g_session_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_session_termios);
}

void end_by_signal(int sig) {
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered with its default action once the handler returns
}

std::int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void on_interrupt(int sig) {
    if (g_line_running) {
        // A second one within a second, while the line has not yet stopped
        // for the first, ends the process.
        const std::int64_t now = monotonic_ns();
        if (interrupt_pending() && now - g_last_interrupt_ns < 1000000000) return end_by_signal(sig);
        g_last_interrupt_ns = now;
        g_interrupt_pending.store(true, std::memory_order_relaxed);
        need_attention();
        return;
    }
    if (g_at_prompt) {
        g_prompt_interrupt = 1;
        return;
    }
    end_by_signal(sig);
}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocking read returns and looks at the flags
    sigaction(sig, &sa, nullptr);
}

bool has_default_action(int sig) {
    struct sigaction old {};
    return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL;
}

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void take_interrupt() {
    g_interrupt_pending.store(false, std::memory_order_relaxed);
    throw Interrupted{};
}

void install_session_signals() {
    if (tcgetattr(STDIN_FILENO, &g_session_termios) == 0) g_session_saved = 1;
    set_handler(SIGINT, on_interrupt);
    for (int sig : kFatalSignals)
        if (has_default_action(sig)) set_handler(sig, end_by_signal);
}

TypedLineRun::TypedLineRun() {
    g_interrupt_pending.store(false, std::memory_order_relaxed);
    g_line_running = 1;
}
TypedLineRun::~TypedLineRun() {
    g_line_running = 0;
    g_interrupt_pending.store(false, std::memory_order_relaxed);
}
bool typed_line_running() { return g_line_running != 0; }

PromptWait::PromptWait() {
    g_prompt_interrupt = 0;
    g_at_prompt = 1;
}
PromptWait::~PromptWait() { g_at_prompt = 0; }

bool take_prompt_interrupt() {
    bool happened = g_prompt_interrupt != 0;
    g_prompt_interrupt = 0;
    return happened;
}

void enter_key_mode() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &g_key_termios) != 0) return;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        std::atexit(restore_terminal);
        // An interactive session has its own Ctrl-C handler already.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            if (has_default_action(sig)) set_handler(sig, end_by_signal);
    }
    struct termios raw = g_key_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_key_mode = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void leave_key_mode() {
    if (!g_key_mode) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_key_termios);
    g_key_mode = 0;
}
