// Runs program texts in-process against a string console.
#pragma once
#include <string>

#include "builtins/registry.h"
#include "core/interpreter.h"
#include "core/io.h"

struct StringConsole : Console {
    std::string out;
    std::string in;
    std::size_t pos = 0;
    void write(std::string_view t) override { out.append(t); }
    void flush() override {}
    // A last line without a newline is still returned; pos then lands one past the end, which the
    // >= test treats as exhausted. For "a\n" the first call gives "a" and the second returns
    // false, so a final newline adds no empty line.
    bool read_line(std::string& line) override {
        if (pos >= in.size()) return false;
        std::size_t nl = in.find('\n', pos);
        if (nl == std::string::npos) nl = in.size();
        line = in.substr(pos, nl - pos);
        pos = nl + 1;
        return true;
    }
    // Shares pos with read_line. The cast keeps bytes of 0x80 and up from turning negative and
    // looking like the -1 for end of input.
    int read_key() override { return pos < in.size() ? static_cast<unsigned char>(in[pos++]) : -1; }
};

struct RunOutput {
    std::string out;
    int status = 0;
    std::string err;
};

inline RunOutput run_script(const std::string& text, const std::string& input = "") {
    StringConsole c;
    c.in = input;
    set_console(&c);
    register_builtins(true);  // a program may have assigned to a built-in's name
    Outcome o = run_top_level(text, Origin{"test.ORVA", 1});
    // c is a local, so the console pointer must be cleared before c is destroyed.
    set_console(nullptr);
    return RunOutput{c.out, o.status, o.error_report};
}

// Standard output of a program that must finish cleanly.
inline std::string output_of(const std::string& text, const std::string& input = "") {
    RunOutput r = run_script(text, input);
    if (r.status != 0) return "<status " + std::to_string(r.status) + ">" + r.out + r.err;
    return r.out;
}
