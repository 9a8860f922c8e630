// Value: the dynamic value record, shared by counted references.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/origin.h"
#include "core/ref.h"
#include "core/var_table.h"

enum class Type : std::uint8_t {
    Empty,        // "" : the state after reset
    Unspecified,  // a freshly made Value
    String,
    Integer,
    Float,
    List,
    Bytes,
    Func,
    Scaffold,
    Cfunc,
};

const std::string& type_name(Type t);

using BuiltinFn = ValueRef (*)(VarTable& args);

// Content fields that only some types use live in a side record made on
// demand, so that a number or a string stays small.
struct ValueExtra {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> params;
    VarTable members;  // never shares its entries with another table
    ValueRef owner;    // the object a method belongs to
    BuiltinFn cfunc = nullptr;
    Origin written;    // where a function's or a class's text was written, for error reports

    ValueExtra() = default;
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    ValueExtra(const ValueExtra& o)
        : bytes(o.bytes), params(o.params), members(o.members), owner(o.owner), cfunc(o.cfunc), written(o.written) {
        members.unshare();
    }
    ValueExtra& operator=(const ValueExtra&) = delete;
};

// Sets the member table of `v` (a table of its own, see ValueExtra).
void set_members(Value& v, VarTable members);

// Ownership: every Value lives on the heap and is held through ValueRef.
// Tables, list items, member tables and `owner` all count as holders, so a
// Value lives exactly as long as something can reach it; cycles (an object
// and its methods' `owner`, a list that holds itself) are found by the cycle
// collector in memory.cpp. Sharing is the language's: assignment copies new
// content into an existing Value in place, and every holder sees it.
//
// Which fields count is decided by `type` alone; a field of another type may
// hold stale content until clear_unused_fields empties it.
// Bytes of a long double that carry its value.
inline constexpr std::size_t kFloatBytes =
    std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);

struct Value {
    std::uint32_t refs = 0;
    std::uint8_t gc_color = 0;
    bool gc_buffered = false;
    bool rendering = false;  // set while its text form is being built
    bool dirty = false;      // may hold fields its type does not use (see refresh_dirty)
    Type type = Type::Unspecified;
    bool is_method = false;
    // `floating`, kept as its significant bytes only (an 80-bit long double
    // fills 10 of its 16), unaligned beside the flags: a Value is 16 bytes
    // smaller, and a million of them fault in that much less memory.
    unsigned char floating_bytes[kFloatBytes] = {};
    std::int64_t integer = 0;
    std::string text;
    std::vector<ValueRef> items;
    std::unique_ptr<ValueExtra> extra;

    Value();
    Value(const Value& o);
    // Values come and go by the million: they are carved from blocks and
    // recycled through a free list (memory.cpp).
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    Value& operator=(const Value& o);
    ~Value();

    // Moves the content of `o` in; `o` is left empty. For temporaries nobody
    // else holds, where a copy and a move can't be told apart.
    void take(Value& o);

    long double floating() const {
        long double f = 0;
        std::memcpy(&f, floating_bytes, kFloatBytes);
        return f;
    }
    void set_floating(long double f) { std::memcpy(floating_bytes, &f, kFloatBytes); }

    ValueExtra& ext();
    const std::vector<std::uint8_t>& bytes() const;
    const std::vector<std::string>& params() const;
    const VarTable& members() const;
    Value* owner() const { return extra ? extra->owner.get() : nullptr; }
    BuiltinFn cfunc() const { return extra ? extra->cfunc : nullptr; }

    bool is_numeric() const { return type == Type::Integer || type == Type::Float; }
};

// ---- Making Values ----------------------------------------------------------
ValueRef new_value();  // "unspecified"
ValueRef new_value(const Value& copy_of);
ValueRef make_string(std::string text);
ValueRef make_integer(std::int64_t n);
ValueRef make_float(long double f);
ValueRef make_list(std::vector<ValueRef> items = {});
ValueRef make_bytes(std::vector<std::uint8_t> bytes);
ValueRef make_func(std::string text, const Origin& written = {});
// Where a function's or a class's text was written; text made at run time
// when that is not known.
Origin written_at(const Value& v);
ValueRef make_cfunc(BuiltinFn fn);

// ---- Operations on Values ---------------------------------------------------
// Empties every field; the type name becomes "" (not "unspecified").
void reset(Value& v);
// Empties the fields the current type does not use. A stale member table is
// dropped, not reset: members that something else holds keep their content.
void clear_unused_fields(Value& v);
bool has_unused_fields(const Value& v);
// Code that changes a Value's type or fields piecemeal calls this, so that
// the per-line sweep can be skipped while no Value anywhere is dirty.
void refresh_dirty(Value& v);
extern std::size_t g_dirty_values;
inline bool any_dirty_values() { return g_dirty_values != 0; }
// "==": identity of members for two scaffolds, numbers when either side is
// numeric, text forms otherwise. Neither side changes.
bool equals(const Value& a, const Value& b);

// ---- Counted-reference hooks (memory.cpp) -----------------------------------
enum : std::uint8_t { kBlack = 0, kGray = 1, kWhite = 2, kPurple = 3 };
void ref_zero(Value* v);
void buffer_cycle_candidate(Value* v);
// A count fell but not to zero: only a Value that can hold others can be
// left alive by a cycle alone.
inline void ref_dropped(Value* v) {
    if (v->gc_color != kPurple && (v->extra || !v->items.empty())) buffer_cycle_candidate(v);
}
// Runs the cycle collector when enough candidates have piled up. Call only
// where every live Value is held through a counted reference.
extern std::size_t g_cycle_candidates, g_cycle_threshold;
void collect_cycles();
inline void maybe_collect_cycles() {
    if (g_cycle_candidates >= g_cycle_threshold) collect_cycles();
}
std::size_t live_value_count();
