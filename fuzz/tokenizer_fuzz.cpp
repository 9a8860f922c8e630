// libFuzzer target: the tokenizer: source text to token lines.
#include <cstddef>
#include <cstdint>

#include "fuzz_target.h"

ORVA_FUZZ_TARGET("tokenizer", orva_fuzz::tokenizer_entry)
