// Process entry: runs the bootstrap program and turns its outcome into the
// exit status. Command-line arguments and the environment are not read.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "core/interpreter.h"
#include "core/limits.h"
#include "host/bootstrap.h"

namespace {

// The interpreter recurses for every nested block and call, so it runs on a
// stack of its own that is far larger than the usual main-thread stack.
constexpr std::size_t kStackSize = std::size_t(256) << 20;
constexpr std::size_t kStackReserve = std::size_t(32) << 20;

Outcome g_outcome;

void* run_interpreter(void* budget) {
    set_stack_budget(*static_cast<std::size_t*>(budget));
    g_outcome = run_top_level(bootstrap_text(), Origin{"bootstrap", 0});
    return nullptr;
}

}  // namespace

int main() {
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
