// Conversions between Value types and the text form of every Value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/value.h"

// A new Value: `v` converted to the named target type. A target that is no
// conversion ("list", "scaffold", anything unknown) gives an unchanged copy.
// Fields of the old type are kept, as a conversion does not clear them.
ValueRef convert(const Value& v, std::string_view target);
ValueRef convert(const Value& v, Type target);

// The conversion operations. They never change `v`: every caller works on a
// copy anyway, so converting in place could not be seen.
std::string to_text(const Value& v);
std::int64_t to_integer(const Value& v);
long double to_float(const Value& v);
const Items& to_items(const Value& v);
std::vector<std::uint8_t> to_bytes(const Value& v);

// Float renderings: "%.20Lg" (text form) and "%Lf" (function text).
std::string format_float(long double f);
std::string format_float_fixed(long double f);
// Integer truncation of a float as the language does it: toward zero into
// 32 bits; out of range and NaN give -2147483648.
std::int64_t float_to_int32(long double f);
