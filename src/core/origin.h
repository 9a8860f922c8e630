// Where a text came from (a file, a typed line, text made at run time), so
// that an error can name the file and the line inside it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct Source {
    std::string name;  // "main.ORVA", "lib/mathx.ORVA", "exec text", ...
};

// The one record for a name; records live for the whole process.
const Source* source_named(std::string_view name);

// Names of the texts that are not files.
inline constexpr std::string_view kBootstrapSource = "bootstrap";
inline constexpr std::string_view kTypedSource = "the typed line";
inline constexpr std::string_view kExecSource = "exec text";
inline constexpr std::string_view kRuntimeSource = "text made at run time";

// A text's source and the number its first line has there. A text written
// inside another (a block, a function body, exec of a literal) starts on
// the line of its token.
struct Origin {
    const Source* source = nullptr;  // null: not known
    std::uint32_t first_line = 1;

    Origin() = default;
    Origin(const Source* s, std::uint32_t line) : source(s), first_line(line) {}
    Origin(std::string_view name, std::uint32_t line) : source(source_named(name)), first_line(line) {}

    bool known() const { return source != nullptr; }
};
