// Console built-ins: print, input, getchar, werhatdasgemacht, _whereami,
// _beep, _USEDMEMORY, and the colour constants.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "builtins/builtin.h"
#include "builtins/registry.h"
#include "core/io.h"

namespace {

// Input ends twice: the first read past the end gives "", the next one ends
// the session, so a piped script cannot loop for ever on empty lines.
void input_exhausted() {
    Console& c = console();
    if (c.input_ended) {
        // Text written without a flush, such as a prompt printed with mode "nah", has to go out
        // before the exception unwinds the session.
        c.flush();
        throw ExitRequest{0};
    }
    // The flag belongs to the console, so input and getchar share it: if getchar meets the end
    // first and returns "", the next input that meets it ends the session with code 0.
    c.input_ended = true;
}

// The optional second argument picks the line ending. Without it the text gets a newline and a
// flush; "r" puts a carriage return, so that the next print overwrites the line, and "nah" adds
// nothing. Neither of these two flushes here.
ValueRef builtin_print(VarTable& args) {
    Console& out = console();
    out.write(to_text(builtin_arg(args, "arg0", "print")));
    if (!has_arg(args, "arg1")) {
        out.write("\n");
        out.flush();
        return unspecified();
    }
    // Any other mode, the empty string included, falls through to the newline, so an unknown mode
    // acts like none at all.
    std::string mode = to_text(builtin_arg(args, "arg1", "print"));
    if (mode == "r") {
        out.write("\r");
    } else if (mode != "nah") {
        out.write("\n");
        out.flush();
    }
    return unspecified();
}

// At a terminal: the editor shows the prompt that stands on screen and
// gets the caller's names for completion. Ctrl-D on an empty line ends the
// session at once.
ValueRef read_typed(LineEditor& editor) {
    const BuiltinCall* call = g_builtin_call;
    std::string text;
    // A failed read throws at once instead of going through input_exhausted, so here no "" is
    // returned first. Without a current call the editor gets a null caller.
    if (!editor.read(console().take_prompt(), call ? call->caller : nullptr, text)) throw ExitRequest{0};
    // Recorded before the move below, which leaves text with unspecified content.
    set_last_input_line(text);
    return make_string(std::move(text));
}

// A line editor, when there is one, takes over entirely. Otherwise a line is read from the
// console, and at the end of input the last recorded line stays as it was.
ValueRef builtin_input(VarTable&) {
    if (LineEditor* editor = line_editor()) return read_typed(*editor);
    std::string line;
    if (!console().read_line(line)) {
        input_exhausted();
        return make_string("");
    }
    set_last_input_line(line);
    return make_string(std::move(line));
}

// A negative key means the end of input. Any other value becomes a string of exactly one byte, so
// a zero byte gives a string of length 1, distinct from the "" of the end.
ValueRef builtin_getchar(VarTable&) {
    int c = console().read_key();
    if (c < 0) {
        input_exhausted();
        return make_string("");
    }
    return make_string(std::string(1, static_cast<char>(c)));
}

// Measures the argument's text form in bytes, not the memory of the process: a text of 5 bytes
// gives 5.
ValueRef builtin_usedmemory(VarTable& args) {
    std::size_t n = to_text(builtin_arg(args, "arg0", "_USEDMEMORY")).size();
    return make_integer(static_cast<std::int32_t>(n));
}

const char kBanner[] =
    "\n\n\n"
    "       .,**************************************************,.\n"
    "       (/  %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%  /(\n"
    "       (/     @@@    @@@@@@   @     @     @      @@@@@     /(\n"
    "       (/    @   @   @     @  @     @    @ @    @     @    /(\n"
    "       (/   @     @  @     @   @   @    @   @         @    /(\n"
    "       (/   @     @  @@@@@@    @   @   @     @    @@@@     /(\n"
    "       (/   @     @  @   @      @ @    @@@@@@@        @    /(\n"
    "       (/    @   @   @    @     @ @    @     @  @     @    /(\n"
    "       (/     @@@    @     @     @     @     @   @@@@@     /(\n"
    "       (/  %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%  /(\n"
    "       (/   &  &  &  &  &  &  &  &  &  &  &  &  &  &  &  /(\n"
    "       (/**************************************************/(\n"
    "         ((((((((((((((((((((((((((((((((((((((((((((((((\n"
    "         .     *      .       #      .     *      ,    .\n"
    "       *     .    ,      .  *     .      ,     .     #\n"
    "                       .,,,.\n"
    "                    ,%@@@@@@%,\n"
    "             ((((((&&#@@@@@@@@#&&//////\n"
    "                    *%@@@@@@%*\n"
    "                       .***.\n"
    "          ,     .    #     .     *    .     ,    .    *\n"
    "       .    *      .    ,      .     #     .      *    .\n"
    "             #     .     *     .    ,     .    *     .\n"
    ;

ValueRef builtin_werhatdasgemacht(VarTable&) {
    Console& out = console();
    out.write(kBanner);
    // The banner already ends its last line, so this newline leaves a blank line before the
    // credits.
    out.write("\n");
    out.flush();
    out.write("ORVA 3 - written and kept alive by the ORVA 3 project. Thanks for trying it!");
    out.write("\n");
    out.flush();
    return unspecified();
}

ValueRef builtin_whereami(VarTable&) {
    // The buffer doubles from 256 to 512, 1024 and so on while getcwd reports ERANGE, its sign for
    // too little room; any other error is final.
    std::string buf(256, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) break;
        if (errno != ERANGE) fail("cannot get current path");
        buf.resize(buf.size() * 2);
    }
    // Cut at the terminating NUL, or the unused rest of the buffer would become part of the
    // string.
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return make_string(std::move(buf));
}

ValueRef builtin_beep(VarTable&) {
    console().write("\a");
    return unspecified();
}

}  // namespace

void register_console(VarTable& r) {
    register_builtin(r, "print", builtin_print);
    register_builtin(r, "input", builtin_input);
    register_builtin(r, "getchar", builtin_getchar);
    register_builtin(r, "_USEDMEMORY", builtin_usedmemory);
    register_builtin(r, "werhatdasgemacht", builtin_werhatdasgemacht);
    register_builtin(r, "_beep", builtin_beep);
    register_builtin(r, "_whereami", builtin_whereami);
    // The colours are bound as plain strings of terminal escape codes, not functions. A colour
    // stays on for whatever is printed after it until __RESET is printed.
    r.bind("__RED", make_string("\x1b[31m"));
    r.bind("__RESET", make_string("\x1b[0m"));
    r.bind("__BLUE", make_string("\x1b[34m"));
    r.bind("__GREEN", make_string("\x1b[32m"));
    r.bind("__YELLOW", make_string("\x1b[33m"));
}
