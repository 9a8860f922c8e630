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
