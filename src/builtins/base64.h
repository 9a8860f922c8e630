// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks).
#pragma once
#include <string>
#include <string_view>

std::string base64_encode(std::string_view data);
// Throws OrvaError, checking in this order: the size ("Size not divisible
// by 4"), the padding ("Found more than 2 padding signs") and the alphabet
// ("Invalid character"), each after "Invalid base64 encoded data - ".
std::string base64_decode(std::string_view text);
