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
// The compressor's records yield at most 19 bytes each; a stream it did not
// write may still yield up to this much in all, but a few bytes of stream
// never ask for gigabytes.
constexpr std::size_t kLz77LooseOutput = std::size_t{64} << 20;

// The tokens of the exhaustive search: at each position the longest match
// (never covering the last byte), the farthest back among equally long ones.
std::vector<Lz77Token> lz77_compress(std::string_view data);
std::string write_tokens(const std::vector<Lz77Token>& tokens);
// Both throw OrvaError "invalid LZ77 data" (with a detail) for a malformed
// stream: shorter than its count, a count that is not the number of records,
// a copy from outside the output written so far, or an output longer than
// the larger of 19 bytes per record and kLz77LooseOutput (never longer than
// kLz77MaxText).
std::vector<Lz77Token> read_tokens(std::string_view stream);
std::string expand(const std::vector<Lz77Token>& tokens);
