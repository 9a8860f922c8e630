// Process entry: runs the bootstrap program and turns its outcome into the
// exit status. Command-line arguments are not read (a note says so) and
// neither is the environment.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/interpreter.h"
#include "core/limits.h"
#include "host/bootstrap.h"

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

void* run_interpreter(void* budget) {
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
    if (!g_outcome.error_report.empty()) std::fputs(g_outcome.error_report.c_str(), stderr);
    std::fflush(stderr);
    return g_outcome.status;
}
