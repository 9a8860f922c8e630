// libFuzzer target: decodelist: list text to a list, and back to text.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

ORVA_FUZZ_TARGET("decodelist", orva_fuzz::decodelist_entry)
