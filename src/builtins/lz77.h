// LZ77 with a 4096-byte window and matches of 1 to 18 bytes, and its stream:
// an 8-byte token count, then 9 bytes per token (offset, length, literal),
// all little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Lz77Token {
    std::int32_t offset = 0;  // how far back the copy starts; 0 for a literal only
    std::int32_t length = 0;  // bytes copied before the literal
    std::uint8_t literal = 0;
    bool operator==(const Lz77Token&) const = default;
};

constexpr std::size_t kLz77Window = 4096;
constexpr std::size_t kLz77MaxMatch = 18;
constexpr std::size_t kLz77RecordSize = 9;
// Longest text either direction handles: positions are signed 32-bit.
constexpr std::size_t kLz77MaxText = 0x7fffffff;

// The tokens of the exhaustive search: at each position the longest match
// (never covering the last byte), the farthest back among equally long ones.
std::vector<Lz77Token> lz77_compress(std::string_view data);
std::string write_tokens(const std::vector<Lz77Token>& tokens);
// Both throw OrvaError "invalid LZ77 data" for a stream that the compressor
// cannot have written.
std::vector<Lz77Token> read_tokens(std::string_view stream);
std::string expand(const std::vector<Lz77Token>& tokens);
