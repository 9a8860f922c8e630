// libFuzzer target: expression evaluation: first byte run_blocks, then the expression text.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

ORVA_FUZZ_TARGET("expression", orva_fuzz::expression_entry)
