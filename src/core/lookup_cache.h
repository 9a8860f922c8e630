// LookupCache: a token's last name look-up, valid while no table changes.
#pragma once
#include <cstdint>

struct Value;
template <class T>
class Ref;

// A table gets a stamp never used before whenever its cells move or its
// names change (a copy made on write, a name added or removed), so a
// look-up made against the same stamps finds the same cell again; a value
// replaced in its cell keeps the stamp, and the cell shows the new value.
extern std::uint64_t g_table_stamps;

// The cell a look-up found and the stamps of the tables it searched.
// `place` is where the name sat among the first table's own entries: the
// tables of successive calls of one function hold the same names in the
// same places, so a stale look-up is tried there before it searches.
//
// `base` is the stamp of the shared body under a call's layer where the
// cell was found (0 if it was found elsewhere): every call has a layer of
// its own, but successive calls of one function share that body, so such
// a look-up stays good while the new layer's own entries don't bind the name.
//
// A cell of the built-ins' table stays where it is for good (filling the
// table again puts new Values into the same cells), so no stamp of that
// table is kept. An empty one has a first stamp no table ever has, so that
// it matches no tables without a test of its own.
struct LookupCache {
    const Ref<Value>* cell = nullptr;
    std::uint64_t first = ~std::uint64_t(0), second = 0, base = 0;
    std::uint32_t place = ~std::uint32_t(0);
};
