// libFuzzer target: whole programs run from the top level in a scratch directory.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

ORVA_FUZZ_TARGET("program", orva_fuzz::program_entry)
