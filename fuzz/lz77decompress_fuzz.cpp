// libFuzzer target: _lz77decompress: token stream to text, with the round trip.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

ORVA_FUZZ_TARGET("lz77decompress", orva_fuzz::lz77decompress_entry)
