// Value: copying, reset, the unused-field rule and equality.
#include "core/value.h"

#include <array>

#include "core/attention.h"
#include "core/convert.h"
#include "core/pool.h"
#include "core/tokenizer.h"

// Copies, clears and compares Values, and builds the ones the make_ functions hand out. A Value's
// type decides which fields count. refresh_dirty records leftovers in its dirty flag and in
// g_dirty_values, and copying, take and destruction keep the two in step. List elements held in
// place get records before a list is copied or snapshotted, and pinned walks are told before a
// list's elements are replaced.
std::size_t g_live_values = 0;
std::size_t g_dirty_values = 0;

const std::string& type_name(Type t) {
    // Indexed by the enum's number, so the order must follow Type: Type::Float is 4 and finds
    // "float".
    static const std::array<std::string, 10> names = {
        "", "unspecified", "string", "integer", "float", "list", "bytes", "func", "scaffold", "cfunc"};
    return names[static_cast<std::size_t>(t)];
}

void refresh_dirty(Value& v) {
    bool d = has_unused_fields(v);
    // Only a change of state moves the count, so repeated calls never count one Value twice.
    if (d == v.dirty) return;
    v.dirty = d;
    if (d) {
        ++g_dirty_values;
        need_attention();
    } else
        --g_dirty_values;
}

// The comma expression gives the source's in-place elements records before the vector is copied.
// Otherwise each list would later make its own record and the element would no longer be shared.
// The reference count and collector state are not copied; they start afresh.
Value::Value(const Value& o)
    : type(o.type), is_method(o.is_method), integer(o.integer),
      text(o.text), items((materialize_all(o.items), o.items)),
      extra(o.extra ? std::make_unique<ValueExtra>(*o.extra) : nullptr) {
    std::memcpy(floating_bytes, o.floating_bytes, kFloatBytes);
    ++g_live_values;
    if (o.dirty) {
        dirty = true;
        ++g_dirty_values;
        need_attention();
    }
}

Value& Value::operator=(const Value& o) {
    if (this == &o) return *this;
    // Copy first, then swap in: `o` may be reachable only through the fields
    // this assignment replaces.
    Value tmp(o);
    take(tmp);
    return *this;
}

void Value::take(Value& o) {
    // Must come before the swap, since a pin's snapshot reads the elements still in this list.
    items_will_change(*this);
    type = o.type;
    is_method = o.is_method;
    integer = o.integer;
    std::memcpy(floating_bytes, o.floating_bytes, kFloatBytes);
    text.swap(o.text);
    items.swap(o.items);
    extra.swap(o.extra);
    // Swapping the flags leaves g_dirty_values right: the total is the same, and the destructor of
    // `o` subtracts for the flag it ends up with.
    std::swap(dirty, o.dirty);
    // Whatever this Value held before now sits in `o` and is released with it.
}

void Value::make_extra() { extra = std::make_unique<ValueExtra>(); }
// Stand in for the side record's fields when there is none, so bytes() and params() can return
// references without making one.
constinit const std::vector<std::uint8_t> g_no_bytes;
constinit const std::vector<Name> g_no_params;

ValueRef new_value(const Value& copy_of) {
    // A number without stale fields is its type and number alone.
    if (holds_number_alone(copy_of))
        return make_integer(copy_of.integer);
    return ValueRef(new Value(copy_of));
}

ValueRef make_string(std::string text) {
    ValueRef v = new_value();
    v->type = Type::String;
    v->text = std::move(text);
    return v;
}
ValueRef make_string_of(std::string_view text) { return ValueRef(new Value(text)); }
ValueRef make_character(char c) {
    ValueRef v = new_value();
    v->type = Type::String;
    v->text.assign(1, c);
    return v;
}
ValueRef make_float(long double f) {
    ValueRef v = new_value();
    v->type = Type::Float;
    v->set_floating(f);
    return v;
}
ValueRef make_list(Items items) {
    ValueRef v = new_value();
    v->type = Type::List;
    v->items = std::move(items);
    return v;
}

Value* Item::materialize() {
    if (held_in_place()) {
        Value* r;
        if (is_inline_integer()) {
            r = new Value();
            r->type = Type::Integer;
            r->integer = inline_integer();
        } else {
            r = new Value(inline_text());
        }
        r->refs = 1;
        // Overwrites the slot last, because the number or text above is read out of it. The count
        // of 1 is this slot's own.
        bits_ = reinterpret_cast<std::uintptr_t>(r);
    }
    return reinterpret_cast<Value*>(bits_);
}

void Item::settle() {
    Value* r = record();
    // With a second holder, going back to a plain number would break the sharing; with any other
    // content, it would lose it.
    if (!r || r->refs != 1 || r->type != Type::Integer || r->dirty || r->extra || r->is_method ||
        !r->text.empty() || !r->items.empty() || r->floating() != 0)
        return;
    *this = Item::number(r->integer);
}

void materialize_all(const Items& items) {
    // The elements' identity, not their values, is what copies share.
    for (const Item& item : items)
        if (item.held_in_place()) const_cast<Item&>(item).materialize();
}

std::vector<ItemPin*> g_item_pins;

void take_pinned_snapshots(const Value& list) {
    for (ItemPin* pin : g_item_pins) {
        // A pin is filled once, at the first change; later changes must not overwrite what the
        // walk began with.
        if (pin->list != &list || pin->snapshot) continue;
        materialize_all(list.items);
        // Elements appended since the walk began are left out: a count of 3 on a list of 5 takes
        // 3.
        const std::size_t n = std::min(pin->count, list.items.size());
        pin->taken.reserve(n);
        for (std::size_t i = 0; i < n; ++i) pin->taken.push_back(ValueRef(list.items[i].record()));
        pin->snapshot = true;
    }
}
ValueRef make_bytes(std::vector<std::uint8_t> bytes) {
    ValueRef v = new_value();
    v->type = Type::Bytes;
    if (!bytes.empty()) v->ext().bytes = std::move(bytes);
    return v;
}
ValueRef make_func(std::string text, const Origin& written) {
    ValueRef v = new_value();
    v->type = Type::Func;
    v->text = std::move(text);
    if (written.known()) v->ext().written = written;
    return v;
}

Origin written_at_run_time() { return Origin(kRuntimeSource, 1); }
ValueRef make_cfunc(BuiltinFn fn) {
    ValueRef v = new_value();
    v->type = Type::Cfunc;
    v->ext().cfunc = fn;
    return v;
}

void set_members(Value& v, VarTable members) {
    // Keeps the rule that a member table shares its entries with no other table. The type and
    // dirty flag are left to the caller.
    members.unshare();
    v.ext().members = std::move(members);
}

void reset(Value& v) {
    Value empty;
    empty.type = Type::Empty;
    v.take(empty);
}

bool has_unused_fields(const Value& v) {
    // String and Func both use `text`, so "abc" left in a Value that became an Integer counts as
    // unused.
    if (v.type != Type::String && v.type != Type::Func && !v.text.empty()) return true;
    if (v.type != Type::Integer && v.integer != 0) return true;
    if (v.type != Type::Float && v.floating() != 0) return true;
    if (v.type != Type::List && !v.items.empty()) return true;
    if (v.extra) {
        if (v.type != Type::Bytes && !v.extra->bytes.empty()) return true;
        if (v.type != Type::Scaffold && !v.extra->members.empty()) return true;
    }
    return false;
}

void clear_unused_fields(Value& v) {
    if (!has_unused_fields(v)) {
        // The flag may still be set from before, for instance when the type was changed back.
        refresh_dirty(v);
        return;
    }
    // Release the old contents only after the Value is consistent again.
    Value dropped;
    // `dropped` is never refreshed, so its own flag stays false and its destruction leaves the
    // dirty count alone.
    if (v.type != Type::String && v.type != Type::Func) v.text.swap(dropped.text);
    if (v.type != Type::Integer) v.integer = 0;
    if (v.type != Type::Float) v.set_floating(0);
    if (v.type != Type::List) {
        items_will_change(v);
        v.items.swap(dropped.items);
    }
    if (v.extra) {
        if (v.type != Type::Bytes) v.extra->bytes.swap(dropped.ext().bytes);
        if (v.type != Type::Scaffold) {
            VarTable old;
            std::swap(old, v.extra->members);
            dropped.ext().members = std::move(old);
        }
    }
    refresh_dirty(v);
}

bool equals(const Value& a, const Value& b) {
    if (a.type == Type::Scaffold && b.type == Type::Scaffold) {
        const VarTable& ma = a.members();
        const VarTable& mb = b.members();
        // Equal sizes also let the loop below test only `ib` for the end.
        if (ma.size() != mb.size()) return false;
        auto ia = ma.begin();
        for (auto ib = mb.begin(); ib != mb.end(); ++ia, ++ib)
            if (ia->name != ib->name || ia->value.get() != ib->value.get()) return false;
        return true;
    }
    // One numeric side is enough to send both through to_float.
    if (a.is_numeric() || b.is_numeric()) return to_float(a) == to_float(b);
    if (a.type == Type::String && b.type == Type::String) return a.text == b.text;  // their text forms
    return to_text(a) == to_text(b);
}

// Deletes the Program if this was its last holder and its counted owners are already gone.
void ValueExtra::let_go_body() { let_go_program(*body); }
void* ValueExtra::operator new(std::size_t) { return Pool<ValueExtra>::take(); }
void ValueExtra::operator delete(void* p) noexcept { Pool<ValueExtra>::give(p); }
