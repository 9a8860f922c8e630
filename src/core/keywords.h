// The 13 statement keywords, in their order: a line whose first word is one
// of them is that statement.
#pragma once
#include <algorithm>
#include <array>
#include <string_view>

inline constexpr std::array<std::string_view, 13> kKeywords = {
    "compare", "each", "until", "end", "add", "remove", "list", "where", "index", "exec", "also", "class", "delete"};

inline bool is_keyword(std::string_view word) {
    return std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end();
}
