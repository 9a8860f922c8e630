// The terminal's line editor. Texts read at the shell's prompt (while no
// typed line runs) continue over lines and go into the history; a running
// program that reads a line gets just that line.
#include "host/line_editor.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/keywords.h"
#include "core/tokenizer.h"
#include "core/value.h"

#ifdef ORVA_HAVE_READLINE
#include <pwd.h>
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace {

constexpr const char* kContinuationPrompt = "... ";

// A text typed at the prompt goes on while a brace or parenthesis is open,
// counted as the tokenizer counts them. An open quote alone does not: the
// text is run and its error reported.
bool continues(const std::string& text) {
    Markers m = open_markers(text);
    return m.brace > 0 || m.paren > 0;
}

enum class Got { Line, End, Cleared };  // Cleared: Ctrl-C at the prompt

#ifdef ORVA_HAVE_READLINE

// ---- History: one entry per typed text, kept in the home folder ----------

constexpr int kHistoryEntries = 1000;
std::string g_history_path;

void load_history() {
    // Entries hold the line ends of a block; timestamp lines tell them apart
    // in the file.
    history_comment_char = '#';
    history_write_timestamps = 1;
    history_multiline_entries = 1;
    stifle_history(kHistoryEntries);
    const char* home = std::getenv("HOME");
    if (!home || !*home) return;
    g_history_path = std::string(home) + "/.orva_history";
    read_history(g_history_path.c_str());
}

void remember(const std::string& text) {
    if (text.find_first_not_of(" \t\n") == std::string::npos) return;
    if (history_length > 0) {
        HIST_ENTRY* last = history_get(history_base + history_length - 1);
        if (last && text == last->line) return;
    }
    add_history(text.c_str());
    // Written whole after every entry, so a session that is killed loses
    // nothing; readline writes a new file (mode 0600) and renames it.
    if (!g_history_path.empty()) write_history(g_history_path.c_str());
}

// ---- Completion ---------------------------------------------------------

const View* g_scope = nullptr;  // the caller's names while a read is under way
std::vector<std::string> g_matches;
std::size_t g_next_match = 0;

char* next_match(const char*, int state) {
    if (state == 0) g_next_match = 0;
    if (g_next_match >= g_matches.size()) return nullptr;
    return strdup(g_matches[g_next_match++].c_str());
}

bool holds_function(const Value& v) {
    return v.type == Type::Func || v.type == Type::Cfunc || v.type == Type::Scaffold;
}

// Inside a quoted string: file names. After "$": the names that hold
// something to call. Elsewhere: keywords and every visible name.
char** complete(const char* text, int start, int) {
    rl_attempted_completion_over = 1;
    // No blank after a completion: in an argument list a blank separates
    // arguments. A file name still gets its closing quote.
    rl_completion_append_character = '\0';
    if (rl_completion_quote_character) return rl_completion_matches(text, rl_filename_completion_function);
    const std::string_view prefix(text);
    const bool call = start > 0 && rl_line_buffer[start - 1] == '$';
    std::set<std::string> found;
    if (!call)
        for (std::string_view k : kKeywords)
            if (k.starts_with(prefix)) found.emplace(k);
    if (g_scope) {
        for (const VarTable* table : {g_scope->first, g_scope->second}) {
            if (!table) continue;
            for (const VarTable::Entry& e : *table) {
                const std::string& name = e.name.text();
                if (e.value && name.starts_with(prefix) && (!call || holds_function(*e.value))) found.insert(name);
            }
        }
    }
    g_matches.assign(found.begin(), found.end());
    // A keyword is always followed by an operand.
    if (g_matches.size() == 1 && is_keyword(g_matches[0])) rl_completion_append_character = ' ';
    return rl_completion_matches(text, next_match);
}

// ---- Reading one line -----------------------------------------------------

volatile sig_atomic_t g_resized = 0;
void on_resize(int) { g_resized = 1; }

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    rl_readline_name = "orva";
    rl_instream = stdin;
    rl_outstream = stdout;
    // The session handles Ctrl-C itself; the window size is read below.
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_change_environment = 0;
    rl_attempted_completion_function = complete;
    rl_completer_word_break_characters = " \t\n\"'(){}$+-*/%<>=!&|,;:";
    rl_completer_quote_characters = "\"'";
    struct sigaction sa {};
    sa.sa_handler = on_resize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    load_history();
}

// The prompt as readline wants it: escape sequences and other control bytes
// marked as taking no room on screen, so redraws put the cursor right. A
// bell rang when the prompt was printed; a redraw does not ring it again.
std::string marked_prompt(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x20 && c != 0x7f) {
            out += raw[i++];
            continue;
        }
        if (c == '\a') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        if (c == 0x1b && end < raw.size()) {
            if (raw[end] == '[') {  // CSI: parameters, then one final byte
                ++end;
                while (end < raw.size() && !(raw[end] >= 0x40 && raw[end] <= 0x7e)) ++end;
            }
            if (end < raw.size()) ++end;
        }
        out += RL_PROMPT_START_IGNORE;
        out.append(raw, i, end - i);
        out += RL_PROMPT_END_IGNORE;
        i = end;
    }
    return out;
}

std::string g_line;
bool g_line_done = false;
bool g_line_ended = false;

void take_line(char* line) {
    g_line_done = true;
    g_line_ended = line == nullptr;
    if (line) {
        g_line = line;
        std::free(line);
    }
    rl_callback_handler_remove();
}

// The signals the wait below handles are blocked outside it, so that none
// comes between looking at the flags and waiting.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGWINCH);
        pthread_sigmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Drops the line being typed after Ctrl-C and gives the terminal back; the
// cursor stays after the "^C", as it does when a running line is stopped.
void abandon_line() {
    rl_echo_signal_char(SIGINT);
    rl_free_line_state();
    rl_callback_sigcleanup();
    rl_cleanup_after_signal();
    rl_callback_handler_remove();
}

// `prompt` is on screen already when `shown`. Readline draws it once more
// over itself, from the start of the line: it then knows where the cursor
// stands also when the prompt holds colour sequences.
Got read_line(const std::string& prompt, bool shown, std::string& line) {
    set_up_once();
    const std::string editor_prompt = marked_prompt(prompt);
    SignalsHeld held;
    if (shown) std::fputs("\r", rl_outstream);
    g_line_done = false;
    rl_callback_handler_install(editor_prompt.c_str(), take_line);
    while (!g_line_done) {
        if (g_resized) {
            g_resized = 0;
            rl_resize_terminal();
        }
        if (take_prompt_interrupt()) {
            abandon_line();
            std::fputs("\n", rl_outstream);
            std::fflush(rl_outstream);
            return Got::Cleared;
        }
        if (interrupt_pending()) {
            abandon_line();
            take_interrupt();
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int n = ppoll(&in, 1, nullptr, &held.before);
        if (n > 0 && (in.revents & POLLIN)) {
            rl_callback_read_char();
        } else if (n > 0 || errno != EINTR) {
            // The terminal is gone.
            rl_callback_handler_remove();
            return Got::End;
        }
    }
    if (g_line_ended) return Got::End;
    line = std::move(g_line);
    return Got::Line;
}

// After Ctrl-D the cursor goes to a fresh line. Readline writes that line
// end itself at the end of input when it had bracketed paste on.
void end_input_line() {
#if RL_READLINE_VERSION >= 0x0801
    const char* paste = rl_variable_value("enable-bracketed-paste");
    if (rl_eof_found && paste && std::strcmp(paste, "on") == 0) return;
#endif
    std::fputs("\n", rl_outstream);
    std::fflush(rl_outstream);
}

struct ScopeShown {
    explicit ScopeShown(const View* scope) { g_scope = scope; }
    ~ScopeShown() { g_scope = nullptr; }
    ScopeShown(const ScopeShown&) = delete;
    ScopeShown& operator=(const ScopeShown&) = delete;
};

#else  // plain reading

void remember(const std::string&) {}

void end_input_line() {
    console().write("\n");
    console().flush();
}

struct ScopeShown {
    explicit ScopeShown(const View*) {}
};

// Reads byte by byte: at a terminal a read gives at most one line anyway,
// and nothing typed after the line stays behind in a buffer of ours.
Got read_line(const std::string& prompt, bool shown, std::string& line) {
    if (!shown) {
        console().write(prompt);
        console().flush();
    }
    line.clear();
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) {
            if (c == '\n') return Got::Line;
            line += c;
        } else if (n == 0) {
            if (line.empty()) return Got::End;
        } else if (errno == EINTR) {
            if (take_prompt_interrupt()) {
                console().write("\n");
                console().flush();
                return Got::Cleared;
            }
            if (interrupt_pending()) take_interrupt();
        } else {
            return Got::End;
        }
    }
}

#endif

class TerminalEditor : public LineEditor {
public:
    bool read(const std::string& prompt, const View* scope, std::string& text) override {
        ScopeShown names(scope);
        text.clear();
        if (typed_line_running()) return finish(read_line(prompt, true, text));
        PromptWait at_prompt;
        bool shown = true;
        for (;;) {
            std::string line;
            Got got = read_line(prompt, shown, line);
            text.clear();
            while (got == Got::Line) {
                text += line;
                if (!continues(text)) break;
                text += '\n';
                got = read_line(kContinuationPrompt, false, line);
            }
            if (got == Got::End) return finish(got);
            if (got == Got::Line) break;
            shown = false;  // cleared: the prompt again, on a fresh line
        }
        remember(text);
        return true;
    }

private:
    static bool finish(Got got) {
        if (got == Got::End) end_input_line();
        return got == Got::Line;
    }
};

}  // namespace

#ifdef ORVA_HAVE_READLINE
// A static binary cannot use the system's user database (its modules are
// shared libraries of one exact C library version). Readline asks it only
// to expand "~name" and to complete user names; without it "~" still
// expands from HOME. The link redirects readline's calls here.
extern "C" {
passwd* __wrap_getpwnam(const char*) { return nullptr; }
passwd* __wrap_getpwuid(uid_t) { return nullptr; }
passwd* __wrap_getpwent() { return nullptr; }
void __wrap_setpwent() {}
void __wrap_endpwent() {}
}
#endif

LineEditor& terminal_line_editor() {
    static TerminalEditor editor;
    return editor;
}
