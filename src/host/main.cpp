// Process entry: runs the bootstrap program and turns its outcome into the
// exit status. Command-line arguments are not read (a note says so); the
// environment is read only by the line editor of a terminal session (HOME
// for the history file, and what readline itself reads).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/interpreter.h"
#include "core/interrupt.h"
#include "core/limits.h"
#include "core/session.h"
#include "host/bootstrap.h"
#include "host/line_editor.h"

namespace {

// The interpreter recurses for every nested block and call, so it runs on a
// stack of its own that is far larger than the usual main-thread stack.
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer cannot clean up after an error unwinds a stack larger
// than 64 MiB (it reports false stack-use-after-scope errors then).
constexpr std::size_t kStackSize = std::size_t(56) << 20;
constexpr std::size_t kStackReserve = std::size_t(16) << 20;
#else
constexpr std::size_t kStackSize = std::size_t(256) << 20;
constexpr std::size_t kStackReserve = std::size_t(32) << 20;
#endif

Outcome g_outcome;

// Ctrl-C and window changes go to the interpreter's thread, where they make
// a blocking read return; the main thread only waits for it.
sigset_t interpreter_signals() {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGINT);
    sigaddset(&s, SIGWINCH);
    return s;
}

void* run_interpreter(void* budget) {
    const sigset_t signals = interpreter_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    set_stack_budget(*static_cast<std::size_t*>(budget));
    g_outcome = run_top_level(bootstrap_text(), Origin{"bootstrap", 0});
    return nullptr;
}

// Arguments are not read; say so, so that `orva hello.ORVA` does not look
// as if it ran the file.
void note_ignored_arguments(int argc, char** argv) {
    if (argc < 2) return;
    std::string name = "hello";
    std::string_view first = argv[1];
    if (first.size() > 5 && first.substr(first.size() - 5) == ".ORVA") name = first.substr(0, first.size() - 5);
    std::string note = "orva: command-line arguments are ignored; orva always starts main.ORVA of the current folder. "
                       "To run " + name + ".ORVA, type  also \"" + name +
                       "\"  at the prompt, or make it the main.ORVA of a folder of its own.\n";
    std::fputs(note.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    note_ignored_arguments(argc, argv);
    // A write past the file-size limit then fails like any other write: the
    // built-in reports it and leaves the file as it was, where the signal
    // would end the process in the middle of the write.
    signal(SIGXFSZ, SIG_IGN);
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        set_interactive_session(true);
        install_session_signals();
        set_line_editor(&terminal_line_editor());
    }
    const sigset_t signals = interpreter_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t thread;
    std::size_t budget = kStackSize - kStackReserve;
    if (pthread_attr_setstacksize(&attr, kStackSize) != 0 ||
        pthread_create(&thread, &attr, run_interpreter, &budget) != 0) {
        // No large stack to be had: run here within the usual one.
        budget = std::size_t(4) << 20;
        run_interpreter(&budget);
    } else {
        pthread_join(thread, nullptr);
    }
    const std::string& report = g_outcome.error_report;
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
    return g_outcome.status;
}
