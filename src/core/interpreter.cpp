// Running a top-level program: the one place where errors become exit statuses.
#include "core/interpreter.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "builtins/registry.h"
#include "core/error.h"
#include "core/io.h"
#include "core/out_of_memory.h"

namespace {

bool report_in_colour() { return isatty(STDERR_FILENO) != 0; }

// Like the standard tools: one short line, no statement (the failing one
// may be any print, or the final flush).
std::string output_failure_report(const OutputFailed& e) {
    return "orva: error: cannot write to standard output: " + std::string(std::strerror(e.error)) + "\n";
}

}  // namespace

Outcome run_top_level(const std::string& text, const Origin& origin) {
    Outcome outcome;
    std::string parse_message;  // written last, where a failing write is caught
    try {
        reserve_memory_for_errors();
        register_builtins();
        Program program = tokenize(text, 0, origin);
        VarTable global;
        global.bind("__REPL__", make_string(text));
        execute(program, &global, nullptr);
    } catch (const ParseError& e) {
        parse_message = e.text;
        outcome.status = 51;
        outcome.error_report = format_parse_error(e);
    } catch (const OrvaError& e) {
        outcome.status = 1;
        outcome.error_report = format_error(e, report_in_colour());
    } catch (const ExitRequest& e) {
        outcome.status = e.status;
    } catch (const OutputFailed& e) {
        outcome.status = 1;
        outcome.error_report = output_failure_report(e);
    } catch (const std::bad_alloc&) {
        // Out of memory outside any statement, or while a report was made.
        outcome.status = 1;
        outcome.error_report = format_error(out_of_memory(), report_in_colour());
    }
    try {
        console().write(parse_message);
        console().flush();
    } catch (const OutputFailed& e) {
        outcome.status = 1;
        outcome.error_report += output_failure_report(e);
    }
    // On a terminal, a report must not be glued to a line left open.
    if (!outcome.error_report.empty() && console().line_open && isatty(STDOUT_FILENO))
        outcome.error_report = "\n" + outcome.error_report;
    return outcome;
}
