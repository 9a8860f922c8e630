// Errors: one runtime error type that travels to the entry point, plus the
// tokenizer's fatal error and a clean end-of-session request.
#pragma once
#include <stdexcept>
#include <string>

// A runtime error ends the interpreter with status 1. On its way out each run
// adds the innermost statement and the innermost known source line.
struct OrvaError : std::exception {
    std::string message;    // the system's own message text, e.g. "stoi"
    std::string detail;     // optional clarification shown after the message
    std::string statement;  // the failing token line, joined by blanks
    std::string location;   // e.g. "line 3 of main.ORVA"

    explicit OrvaError(std::string msg, std::string det = {})
        : message(std::move(msg)), detail(std::move(det)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// The tokenizer's unbalanced-marker error: its text goes to standard output
// and the process ends with status 51.
struct ParseError : std::exception {
    std::string text;  // the whole message, counters included, no line end
    explicit ParseError(std::string t) : text(std::move(t)) {}
    const char* what() const noexcept override { return text.c_str(); }
};

// Ends the process with `status` without a report (input exhausted twice).
struct ExitRequest {
    int status;
};

// The error report as the user sees it on standard error.
std::string format_error(const OrvaError& e);

[[noreturn]] void fail(std::string message, std::string detail = {});
