// Running a top-level program: the one place where errors become exit statuses.
#include "core/interpreter.h"

#include <unistd.h>

#include "builtins/registry.h"
#include "core/error.h"
#include "core/io.h"

namespace {
bool report_in_colour() { return isatty(STDERR_FILENO) != 0; }
}  // namespace

Outcome run_top_level(const std::string& text, const Origin& origin) {
    Outcome outcome;
    try {
        register_builtins();
        Program program = tokenize(text, 0, origin);
        VarTable global;
        global.bind("__REPL__", make_string(text));
        execute(program, &global, nullptr);
    } catch (const ParseError& e) {
        console().write(e.text);
        outcome.status = 51;
        outcome.error_report = format_parse_error(e);
    } catch (const OrvaError& e) {
        outcome.status = 1;
        outcome.error_report = format_error(e, report_in_colour());
    } catch (const ExitRequest& e) {
        outcome.status = e.status;
    }
    console().flush();
    // On a terminal, a report must not be glued to a line left open.
    if (!outcome.error_report.empty() && console().line_open && isatty(STDOUT_FILENO))
        outcome.error_report = "\n" + outcome.error_report;
    return outcome;
}
