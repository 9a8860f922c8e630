// The console: standard output and input behind one replaceable interface,
// so that tests can run programs in-process against strings.
#pragma once
#include <string>
#include <string_view>

struct View;

struct Console {
    virtual ~Console() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() = 0;
    // One line without its line end; false when input is exhausted.
    virtual bool read_line(std::string& line) = 0;
    // One byte from an unbuffered, unechoed key read; -1 when input is exhausted.
    virtual int read_key() = 0;
    // Flushes, and gives what was written since the last line end: the text
    // that stands before the cursor, such as a prompt printed with "nah".
    // The read that follows ends that line.
    virtual std::string take_prompt() {
        flush();
        return {};
    }

    // Set by the first read that found input exhausted.
    bool input_ended = false;
    // The last text written did not end its line (a prompt, a "nah" print).
    bool line_open = false;
};

// Standard output refused a write: the run ends with this cause (an errno).
// Nothing further is written after the first refusal.
struct OutputFailed {
    int error;
};

// Writes all `size` bytes to a file descriptor, waiting where it is not
// ready; 0, or the errno of the write that failed.
int write_all(int fd, const char* data, std::size_t size);

Console& console();

// The last line `input` returned, or null before the first: a text run
// with exec that is this line was typed at the prompt.
const std::string* last_input_line();
void set_last_input_line(const std::string& line);
// Installs `c` (nullptr restores standard input and output).
void set_console(Console* c);

// Reads what a user types at a terminal (line editing, history, completion,
// lines that continue an open block). The host installs one when standard
// input and output are both terminals; `input` then reads through it.
struct LineEditor {
    virtual ~LineEditor() = default;
    // One typed text, shown after `prompt` (already on screen); `scope` is
    // what the caller of `input` sees, for completion, and may be null.
    // False when the user ended the input (Ctrl-D on an empty line); the
    // cursor then stands at the start of a line of its own.
    virtual bool read(const std::string& prompt, const View* scope, std::string& text) = 0;
};
LineEditor* line_editor();
void set_line_editor(LineEditor* editor);
