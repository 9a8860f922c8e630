// The libFuzzer entry of one target: skips over-long inputs (returning -1
// keeps them out of the corpus) and checks the status the input ended with.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "entry_points.h"

#define ORVA_FUZZ_TARGET(NAME, ENTRY)                                                          \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {        \
        if (size > orva_fuzz::max_input(NAME)) return -1;                                      \
        int status = ENTRY(std::string_view(reinterpret_cast<const char*>(data), size));       \
        if (status != 0 && status != 1 && status != 51)                                        \
            orva_fuzz::broken("unexpected status", std::to_string(status));                    \
        return 0;                                                                              \
    }
