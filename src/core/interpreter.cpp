// Running a top-level program: the one place where errors become exit statuses.
#include "core/interpreter.h"

#include "builtins/registry.h"
#include "core/error.h"
#include "core/io.h"

Outcome run_top_level(const std::string& text, const Origin& origin) {
    Outcome outcome;
    try {
        register_builtins();
        Program program = tokenize(text);
        VarTable global;
        global.bind("__REPL__", make_string(text));
        execute(program, &global, nullptr, &origin);
    } catch (const ParseError& e) {
        console().write(e.text);
        outcome.status = 51;
    } catch (const OrvaError& e) {
        outcome.status = 1;
        outcome.error_report = format_error(e);
    } catch (const ExitRequest& e) {
        outcome.status = e.status;
    }
    console().flush();
    return outcome;
}
