// The interactive session: typed lines whose errors don't end the process.
#include "core/session.h"

#include <unistd.h>

#include <cstdio>

#include "core/convert.h"
#include "core/error.h"
#include "core/evaluate.h"
#include "core/interrupt.h"
#include "core/io.h"
#include "core/keywords.h"

namespace {

bool g_interactive = false;
bool g_exec_takes_errors = true;  // false while the outermost exec runs

struct OutermostExec {
    OutermostExec() { g_exec_takes_errors = false; }
    ~OutermostExec() { g_exec_takes_errors = true; }
    OutermostExec(const OutermostExec&) = delete;
    OutermostExec& operator=(const OutermostExec&) = delete;
};

// The one token of a text that is a single operand: one line, one word,
// neither a keyword (a statement) nor a call. Null otherwise.
const Token* lone_operand(const Program& program) {
    const Token* found = nullptr;
    for (const TokenLine& line : program.lines) {
        for (const Token& t : line.tokens) {
            if (t.text.empty()) continue;
            if (found) return nullptr;
            found = &t;
        }
    }
    if (!found || found->text[0] == '$' || is_keyword(found->text)) return nullptr;
    return found;
}

void show_value(const Run& run, const Token& operand) {
    std::string shown;
    try {
        shown = to_text(*evaluate(operand, run.view(), true));
    } catch (OrvaError& e) {
        record_line(e, operand.source, operand.line, operand.text);
        throw;
    }
    console().write(shown + "\n");
    console().flush();
}

// Reports go to standard error after everything printed so far, and not
// glued to a line left open.
void report(std::string text) {
    console().flush();
    if (console().line_open) text = "\n" + text;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

void set_interactive_session(bool on) { g_interactive = on; }
bool interactive_session() { return g_interactive; }

bool exec_takes_errors() { return g_interactive && g_exec_takes_errors; }

void exec_typed_line(Run& run, const Token& operand) {
    OutermostExec outermost;
    try {
        std::string code = to_text(*evaluate(operand, run.view(), true));
        std::shared_ptr<const Program> program = parse_cached(code, exec_origin(operand, code));
        TypedLineRun running;
        try {
            if (const Token* lone = lone_operand(*program)) return show_value(run, *lone);
            exec_text(run, operand, code);
            // Ctrl-C pressed during the line's last statement: the line ran
            // to its end, but the user is told the key was seen.
            if (interrupt_pending()) take_interrupt();
        } catch (const OrvaError&) {
            // A blocking call that Ctrl-C cut short fails with an error of its own.
            if (interrupt_pending()) throw Interrupted{};
            throw;
        }
    } catch (const OrvaError& e) {
        report(format_error(e, isatty(STDERR_FILENO) != 0));
    } catch (const ParseError& e) {
        console().write(e.text + "\n");
        report(format_parse_error(e));
    } catch (const Interrupted&) {
        console().line_open = true;  // the terminal shows "^C" after the output
        report("interrupted\n");
    }
}
