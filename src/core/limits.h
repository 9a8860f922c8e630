// Nesting limit: deep recursion ends with a runtime error before the native
// stack runs out.
#pragma once
#include <cstddef>

// Measures stack use from the caller's frame on; `bytes` is how much of the
// stack the interpreter may use.
void set_stack_budget(std::size_t bytes);
void stack_overflow();

extern char* g_stack_base;
extern std::size_t g_stack_budget;

inline void check_stack() {
    char* here = static_cast<char*>(__builtin_frame_address(0));
    if (!g_stack_base) g_stack_base = here;
    if (g_stack_base > here && static_cast<std::size_t>(g_stack_base - here) > g_stack_budget) stack_overflow();
}

// Nesting inside one body: parentheses, blocks and calls written inside one
// another. Each level re-reads the text inside it, so a text nested ten
// thousand deep would cost time and memory quadratic in its size; a body
// may nest this deep, and a function call starts counting afresh.
constexpr int kMaxNesting = 256;
extern int g_nesting;
void nesting_overflow();

struct NestingGuard {
    NestingGuard() {
        if (++g_nesting > kMaxNesting) {
            --g_nesting;
            nesting_overflow();
        }
    }
    ~NestingGuard() { --g_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Entered by a function body or class body: its own nesting starts at zero.
struct FreshNesting {
    int saved = g_nesting;
    FreshNesting() { g_nesting = 0; }
    ~FreshNesting() { g_nesting = saved; }
    FreshNesting(const FreshNesting&) = delete;
    FreshNesting& operator=(const FreshNesting&) = delete;
};
