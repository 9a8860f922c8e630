// LookupCache: a token's last name look-up, valid while no table changes.
#pragma once
#include <cstdint>

struct Value;
template <class T>
class Ref;

// Every change to a table's entries gives it a stamp never used before, so
// a look-up made against the same stamps finds the same cell again.
extern std::uint64_t g_table_stamps;
// Changes when the built-ins' table is filled again.
extern std::uint64_t g_registry_stamp;

// The cell a look-up found and the stamps of the tables it searched.
struct LookupCache {
    const Ref<Value>* cell = nullptr;
    std::uint64_t first = 0, second = 0, registry = 0;
};
