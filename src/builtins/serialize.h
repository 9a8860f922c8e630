// List text and byte-digit text: the plain-text encodings of lists and bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

// "(" element texts separated by one blank ")". A list that holds itself
// fails with "list contains itself".
std::string encode_list(const Items& items);
// A new "list" of new Values read from a list text. The outer characters are
// dropped unseen; the tokenizer's ParseError and "stoi"/"stold" pass through.
ValueRef decode_list(std::string_view text);

// Three decimal digits per byte.
std::string encode_bytes(const std::vector<std::uint8_t>& bytes);
// Three-character pieces, each read as a number and cut to its low 8 bits.
std::vector<std::uint8_t> decode_bytes(std::string_view text);
