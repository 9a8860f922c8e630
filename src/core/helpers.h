// Small shared helpers on text and numbers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text repeated n times; "" for n <= 0.
std::string repeat_text(std::string_view text, std::int64_t n);
// Pieces between delimiters, read like a line reader would: a leading
// delimiter gives an empty first piece, a trailing one no empty last piece,
// and an empty text no pieces at all.
std::vector<std::string> split_on(std::string_view text, char delimiter);
// Base-10 32-bit integer like the standard string-to-int: leading white space,
// optional sign, digits; the rest ignored. Fails with "stoi".
std::int64_t parse_int(std::string_view text);
// Long double like the standard string-to-long-double. Fails with "stold".
long double parse_float(std::string_view text);
// Writes `n` in base 10 at `out`, which has room for 20 characters, and
// returns the end: what std::to_chars writes, in fewer steps for the small
// numbers that scripts turn into text by the million.
char* write_decimal(char* out, std::int64_t n);
