// Suggestions for error reports: the visible name closest to a mistyped one.
#pragma once
#include <string>
#include <string_view>

#include "core/value.h"

// The name in `view` nearest to `name` (at most two edits away, fewer for
// short names), or "" when none is close.
std::string closest_name(std::string_view name, const View& view);
// "totl" is not a bound name; did you mean "total"?
std::string unbound_name_hint(std::string_view name, const View& view);
