// libFuzzer target: _lz77decompress: token stream to text, with the round trip.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_target.h"

namespace {

// A stream whose copies add up to more than this is skipped while fuzzing:
// expand() accepts copies of any length up to its 2 GiB output limit, so
// a 26-byte stream asks for 2 GiB (a known finding, kept as a regression
// input), and the fuzzer would find little else. The regression test still
// replays such streams in full.
constexpr std::uint64_t kMaxClaimedOutput = std::uint64_t(1) << 20;

bool claims_huge_output(const std::uint8_t* data, std::size_t size) {
    std::uint64_t total = 0;
    for (std::size_t at = 8; at + 9 <= size; at += 9) {
        std::int32_t length;
        std::memcpy(&length, data + at + 4, 4);  // little-endian hosts only, as are the fuzz builds
        if (length > 0) total += static_cast<std::uint64_t>(length);
        if (++total > kMaxClaimedOutput) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > orva_fuzz::max_input("lz77decompress") || claims_huge_output(data, size)) return -1;
    int status = orva_fuzz::lz77decompress_entry(std::string_view(reinterpret_cast<const char*>(data), size));
    if (status != 0 && status != 1 && status != 51) orva_fuzz::broken("unexpected status", std::to_string(status));
    return 0;
}
