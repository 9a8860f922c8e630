// Value: the dynamic value record, shared by counted references.
#pragma once
#include <bit>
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

struct Program;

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
// The one-argument form some built-ins have (see builtins/registry.h).
using UnaryBuiltinFn = ValueRef (*)(const Value& arg0);

// Content fields that only some types use live in a side record made on
// demand, so that a number or a string stays small.
struct ValueExtra {
    std::vector<std::uint8_t> bytes;
    std::vector<Name> params;  // a function's parameter names (setargmap)
    VarTable members;  // never shares its entries with another table
    ValueRef owner;    // the object a method belongs to
    BuiltinFn cfunc = nullptr;
    Origin written;    // where a function's or a class's text was written, for error reports
    // A function's parsed text, as its last call found it (see
    // function_body in core/call.cpp), while the text is still the one it
    // was made of; held (see hold_program), never copied with the rest. A
    // body's Program holds no function whose text is as long as its own,
    // so this makes no cycle.
    const Program* body = nullptr;
    const char* body_text = nullptr;  // the text's bytes and size it was made of
    std::size_t body_size = 0;

    ValueExtra() = default;
    ~ValueExtra() {
        if (body) let_go_body();
    }
    void let_go_body();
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

// A list element. An integer element that nothing else refers to is held
// in its slot as a plain number, 8 bytes instead of a record of its own,
// and so is a text of up to seven bytes (the words a split makes); the
// first use that needs the element itself (`index`, `each`, a copy of the
// list, whose elements are shared) gives it a record, which is then shared
// as every element is. Otherwise a counted reference, like ValueRef.
//
// The low bits tell them apart, as a record is aligned to 8: xx1 an integer
// (in the upper 63 bits), 010 a text (its size in bits 2 to 4, its bytes
// in bytes 1 to 7 of the slot), 000 a record or nothing.
class Item {
public:
    Item() = default;
    Item(std::nullptr_t) {}
    Item(ValueRef v) : bits_(reinterpret_cast<std::uintptr_t>(v.get())) { v.forget(); }
    // An integer element: held in place when it fits in 63 bits.
    static Item number(std::int64_t n);
    // A text element: held in place when it is short enough.
    static constexpr std::size_t kShortText = sizeof(std::uintptr_t) - 1;
    static Item text(std::string_view s);
    Item(const Item& o);
    Item(Item&& o) noexcept : bits_(o.bits_) { o.bits_ = 0; }
    Item& operator=(const Item& o);
    Item& operator=(Item&& o) noexcept;
    ~Item();

    bool is_inline_integer() const { return (bits_ & 1) != 0; }
    bool is_inline_text() const { return (bits_ & 3) == 2; }
    bool held_in_place() const { return (bits_ & 3) != 0; }
    std::int64_t inline_integer() const { return static_cast<std::int64_t>(bits_) >> 1; }
    // The bytes of a text held in place, read where they lie in the slot.
    std::string_view inline_text() const {
        return {reinterpret_cast<const char*>(&bits_) + 1, (bits_ >> 2) & 7};
    }
    // The element's record, or null while it is held in place (or missing).
    Value* record() const { return held_in_place() ? nullptr : reinterpret_cast<Value*>(bits_); }
    bool missing() const { return bits_ == 0; }
    // The element's record, made now if it is held in place.
    Value* materialize();
    ValueRef ref() { return ValueRef(materialize()); }
    // Holds an integer record in place again when nothing else refers to it.
    void settle();
    // Lets go of the record without counting (the cycle collector's unlink).
    void forget() { bits_ = 0; }

private:
    void release();
    std::uintptr_t bits_ = 0;
};
using Items = std::vector<Item>;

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
// Free Value records, and a fresh record when there are none (memory.cpp).
extern void* g_free_values;
void* new_value_record(std::size_t size);
// Values alive, and those that may hold fields their type does not use.
extern std::size_t g_live_values, g_dirty_values;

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
    // Elements of a list. Copying a Value shares its elements, so a copy
    // first gives every element held in place a record (see Item).
    Items items;
    std::unique_ptr<ValueExtra> extra;

    Value() { ++g_live_values; }
    // A string of that text.
    explicit Value(std::string_view s) : type(Type::String), text(s) { ++g_live_values; }
    Value(const Value& o);
#ifdef ORVA_PLAIN_VALUES
    // Fuzz builds: every Value comes straight from the global allocator, so
    // that the sanitizer catches a use after free, which a free list hides.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
#else
    // Values come and go by the million: they are carved from blocks and
    // recycled through a free list (memory.cpp), whose records are linked
    // through their first word.
    static void* operator new(std::size_t size) {
        if (void* p = g_free_values; p && size == sizeof(Value)) [[likely]] {
            std::memcpy(&g_free_values, p, sizeof p);
            return p;
        }
        return new_value_record(size);
    }
    static void operator delete(void* p) noexcept {
        std::memcpy(p, &g_free_values, sizeof p);
        g_free_values = p;
    }
#endif
    Value& operator=(const Value& o);
    ~Value() {
        --g_live_values;
        if (dirty) --g_dirty_values;
    }

    // Moves the content of `o` in; `o` is left empty. For temporaries nobody
    // else holds, where a copy and a move can't be told apart.
    void take(Value& o);

    long double floating() const {
        long double f = 0;
        std::memcpy(&f, floating_bytes, kFloatBytes);
        return f;
    }
    void set_floating(long double f) { std::memcpy(floating_bytes, &f, kFloatBytes); }

    ValueExtra& ext() {
        if (!extra) [[unlikely]]
            make_extra();
        return *extra;
    }
    void make_extra();
    // The fields of the side record, empty when there is none.
    const std::vector<std::uint8_t>& bytes() const;
    const std::vector<Name>& params() const;
    const VarTable& members() const;
    Value* owner() const { return extra ? extra->owner.get() : nullptr; }
    BuiltinFn cfunc() const { return extra ? extra->cfunc : nullptr; }

    bool is_numeric() const { return type == Type::Integer || type == Type::Float; }
};

extern constinit const std::vector<std::uint8_t> g_no_bytes;
extern constinit const std::vector<Name> g_no_params;
inline const std::vector<std::uint8_t>& Value::bytes() const { return extra ? extra->bytes : g_no_bytes; }
inline const std::vector<Name>& Value::params() const { return extra ? extra->params : g_no_params; }
inline const VarTable& Value::members() const { return extra ? extra->members : g_no_table; }

// An integer with nothing but its type and number: no stale field, no
// side record, not a method.
inline bool holds_number_alone(const Value& v) {
    return v.type == Type::Integer && !v.dirty && !v.extra && !v.is_method;
}

// ---- Making Values ----------------------------------------------------------
inline ValueRef new_value() { return ValueRef(new Value()); }  // "unspecified"
ValueRef new_value(const Value& copy_of);
ValueRef make_string(std::string text);
ValueRef make_string_of(std::string_view text);  // the same, copied into the Value's own text
ValueRef make_character(char c);  // a string of one character
inline ValueRef make_integer(std::int64_t n) {
    ValueRef v = new_value();
    v->type = Type::Integer;
    v->integer = n;
    return v;
}
ValueRef make_float(long double f);
ValueRef make_list(Items items = {});
ValueRef make_bytes(std::vector<std::uint8_t> bytes);
ValueRef make_func(std::string text, const Origin& written = {});
// Where a function's or a class's text was written; text made at run time
// when that is not known.
Origin written_at_run_time();
inline Origin written_at(const Value& v) {
    if (v.extra && v.extra->written.known()) return v.extra->written;
    return written_at_run_time();
}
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

// ---- List elements ------------------------------------------------------------
inline Item::Item(const Item& o) : bits_(o.bits_) {
    if (Value* r = record()) ++r->refs;
}
inline Item& Item::operator=(const Item& o) {
    if (Value* r = o.record()) ++r->refs;
    Item old;
    old.bits_ = bits_;
    bits_ = o.bits_;
    return *this;
}
inline Item& Item::operator=(Item&& o) noexcept {
    if (this != &o) {
        Item old;
        old.bits_ = bits_;
        bits_ = o.bits_;
        o.bits_ = 0;
    }
    return *this;
}
inline Item::~Item() { release(); }
inline void Item::release() {
    Value* r = record();
    bits_ = 0;
    if (!r) return;
    if (--r->refs == 0)
        ref_zero(r);
    else
        ref_dropped(r);
}
inline Item Item::text(std::string_view s) {
    // Where the slot's bytes are not laid out lowest first, texts get records.
    if (std::endian::native != std::endian::little || s.size() > kShortText) return Item(make_string_of(s));
    Item item;
    std::uintptr_t bits = 2 | (static_cast<std::uintptr_t>(s.size()) << 2);
    std::memcpy(reinterpret_cast<char*>(&bits) + 1, s.data(), s.size());
    item.bits_ = bits;
    return item;
}
inline Item Item::number(std::int64_t n) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() >> 1;
    if (n > kMax || n < -kMax - 1) return Item(make_integer(n));
    Item item;
    item.bits_ = (static_cast<std::uintptr_t>(n) << 1) | 1;
    return item;
}

// Every element of `items` given a record (before the elements are shared).
void materialize_all(const Items& items);
// Calls f(const Value&) with each element; one held in place is shown as a
// temporary Value of its content. Missing elements are passed over.
template <class F>
void for_each_element(const Items& items, F&& f);

// Structural changes to a list (anything but appending) while `each` walks
// it: the walk keeps the elements as they were when it began.
struct ItemPin {
    const Value* list;
    std::size_t count;            // the elements the walk covers
    std::vector<ValueRef> taken;  // filled when the list changes shape
    bool snapshot = false;
};
extern std::vector<ItemPin*> g_item_pins;
void take_pinned_snapshots(const Value& list);
// Called before `list`'s elements are removed, replaced or reordered.
inline void items_will_change(const Value& list) {
    if (!g_item_pins.empty()) take_pinned_snapshots(list);
}

// Element i's record, made now if the element is held in place. Making it
// changes no value: the list stays the same to every holder.
inline ValueRef element_ref(const Items& items, std::size_t i) { return const_cast<Item&>(items[i]).ref(); }

// f(const Value&) for an element that is not missing; one held in place is
// shown as a temporary Value of its content.
template <class F>
void with_element(const Item& item, F&& f) {
    if (Value* r = item.record()) {
        f(static_cast<const Value&>(*r));
    } else if (item.is_inline_integer()) {
        Value n;
        n.type = Type::Integer;
        n.integer = item.inline_integer();
        f(static_cast<const Value&>(n));
    } else if (item.is_inline_text()) {
        const Value t(item.inline_text());
        f(t);
    }
}

template <class F>
void for_each_element(const Items& items, F&& f) {
    for (const Item& item : items) with_element(item, f);
}
std::size_t live_value_count();
