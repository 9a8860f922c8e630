// Errors: one runtime error type that travels to the entry point, plus the
// tokenizer's fatal error and a clean end-of-session request.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/origin.h"

// One level of a traceback: the line that was running at that level when
// the error passed through it, and what ran there.
struct TraceLevel {
    const Source* source = nullptr;  // null: a text whose origin is not known
    std::uint32_t line = 0;          // the line in `source`
    std::string statement;           // the statement on that line, cut short
    std::string what;                // "function fib", "class Point", ...; "" for a file's own lines
    bool closed = false;             // named by its boundary: an outer line opens a new level
};

// A runtime error ends the interpreter with status 1. On its way out every
// run it passes through records its line (the innermost line of each
// level), and every call, `exec`, `also` and class body closes a level.
// Nothing of this is built unless an error is thrown.
struct OrvaError : std::exception {
    std::string message;  // the system's own message text, e.g. "stoi"
    std::string detail;   // optional clarification shown after the message
    std::string hint;     // what the operand was, what to do: "totl" is not a bound name ...
    std::vector<TraceLevel> levels;  // innermost first; the middle of a deep one is left out
    std::size_t left_out = 0;        // levels dropped from the middle

    explicit OrvaError(std::string msg, std::string det = {})
        : message(std::move(msg)), detail(std::move(det)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// A line of the run the error passes through: recorded unless a nested
// block of the same level already recorded a deeper one.
void record_line(OrvaError& e, const Source* source, std::uint32_t line, const std::string& statement);
// A boundary the error leaves: the open level ran `what`.
void close_level(OrvaError& e, std::string what);

// The tokenizer's unbalanced-marker error: its text goes to standard output
// and the process ends with status 51. The report on standard error names
// the open marker and where it was opened.
struct ParseError : std::exception {
    std::string text;        // the whole message, counters included, no line end
    char marker = 0;         // the marker left open: { ( " '
    std::uint32_t line = 0;  // its line in the text being read, from 0
    std::string where;       // when the text's origin is known: "line 3 of lib/x.ORVA"
    std::string during;      // else the statement that read the text: "line 5 of main.ORVA"
    explicit ParseError(std::string t) : text(std::move(t)) {}
    const char* what() const noexcept override { return text.c_str(); }
};

// The text read came from `origin`: the open marker's place is known.
void locate_parse_error(ParseError& e, const Origin& origin);

// Ends the process with `status` without a report (input exhausted twice).
struct ExitRequest {
    int status;
};

// The reports as the user sees them on standard error. With `colour`, the
// word "error" and the failing statement are highlighted.
std::string format_error(const OrvaError& e, bool colour = false);
std::string format_parse_error(const ParseError& e);

[[noreturn]] void fail(std::string message, std::string detail = {});
