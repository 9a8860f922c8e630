// The console: standard output and input behind one replaceable interface,
// so that tests can run programs in-process against strings.
#pragma once
#include <string>
#include <string_view>

struct Console {
    virtual ~Console() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() = 0;
    // One line without its line end; false when input is exhausted.
    virtual bool read_line(std::string& line) = 0;
    // One byte from an unbuffered, unechoed key read; -1 when input is exhausted.
    virtual int read_key() = 0;

    // Set by the first read that found input exhausted.
    bool input_ended = false;
    // The last text written did not end its line (a prompt, a "nah" print).
    bool line_open = false;
};

Console& console();

// The last line `input` returned, or null before the first: a text run
// with exec that is this line was typed at the prompt.
const std::string* last_input_line();
void set_last_input_line(const std::string& line);
// Installs `c` (nullptr restores standard input and output).
void set_console(Console* c);
