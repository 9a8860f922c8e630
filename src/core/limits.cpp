// Nesting limit for recursive evaluation.
#include "core/limits.h"

#include "core/error.h"

// Holds the state behind two depth limits, stack bytes and written nesting. The base stays null
// until set_stack_budget or the first check_stack sets it.
char* g_stack_base = nullptr;
std::size_t g_stack_budget = 4u << 20;  // fits the default 8 MiB main-thread stack

void set_stack_budget(std::size_t bytes) {
    g_stack_base = static_cast<char*>(__builtin_frame_address(0));
    g_stack_budget = bytes;
}

void stack_overflow() {
    fail("nesting too deep", "recursion of functions, blocks or parentheses went past the interpreter's limit");
}

// FreshNesting saves and zeroes this, so the limit applies per body.
int g_nesting = 0;

void nesting_overflow() {
    fail("nesting too deep", "more than " + std::to_string(kMaxNesting) +
                                 " parentheses, blocks or calls written inside one another");
}
