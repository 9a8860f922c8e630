// Running out of memory as a runtime error.
#include "core/out_of_memory.h"

#include <cstdlib>

namespace {

// Enough for the error, its report and the statement it names; small enough
// to stay inside the heap instead of a mapping of its own.
constexpr std::size_t kReserve = std::size_t{64} << 10;
void* g_reserve = nullptr;

}  // namespace

void reserve_memory_for_errors() {
    if (!g_reserve) g_reserve = std::malloc(kReserve);
}

OrvaError out_of_memory() {
    std::free(g_reserve);
    g_reserve = nullptr;
    return OrvaError("out of memory");
}
