// libFuzzer target: decodebytes: byte-digit text to bytes, with the round trip.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

ORVA_FUZZ_TARGET("decodebytes", orva_fuzz::decodebytes_entry)
