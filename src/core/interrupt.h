// Ctrl-C and the terminal: what an interrupt does depends on where an
// interactive session stands, and every way out leaves the terminal as the
// process found it.
#pragma once
#include <atomic>

// Thrown where a running typed line meets a pending interrupt: at its next
// statement, or out of a blocking read. Caught where the line was started.
struct Interrupted {};

extern std::atomic<bool> g_interrupt_pending;
// Asked once per statement by the run loop: one relaxed load.
inline bool interrupt_pending() { return g_interrupt_pending.load(std::memory_order_relaxed); }
// Clears the pending interrupt and throws Interrupted.
[[noreturn]] void take_interrupt();

// Installs the signal handlers of an interactive session. Ctrl-C then stops
// a running typed line; at the shell's prompt it only tells the editor; a
// second one within a second while the line has not yet stopped, or one
// anywhere else, ends the process as the default action does, the terminal
// restored first.
void install_session_signals();

// While a typed line runs, Ctrl-C stops it (see take_interrupt).
struct TypedLineRun {
    TypedLineRun();
    ~TypedLineRun();
    TypedLineRun(const TypedLineRun&) = delete;
    TypedLineRun& operator=(const TypedLineRun&) = delete;
};
bool typed_line_running();

// While the editor waits at the shell's prompt, Ctrl-C only marks the line
// to be cleared; take_prompt_interrupt says whether it happened since.
struct PromptWait {
    PromptWait();
    ~PromptWait();
    PromptWait(const PromptWait&) = delete;
    PromptWait& operator=(const PromptWait&) = delete;
};
bool take_prompt_interrupt();

// An unbuffered, unechoed key read: the terminal settings are saved before
// and put back after it, and on every way the process can end meanwhile.
void enter_key_mode();
void leave_key_mode();
