// libFuzzer target: _base64decode, with the round trip.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

ORVA_FUZZ_TARGET("base64decode", orva_fuzz::base64decode_entry)
