// VarTable: names bound to shared Values, walked in byte-wise name order.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/ref.h"

struct Value;
using ValueRef = Ref<Value>;

// Entries are kept sorted by name (plain byte order, so "Z" < "a" and
// "arg10" < "arg2"); every walk follows that order. An entry may hold a null
// reference: `slot` makes one for a missing name. Copying a table shares the
// Values: tables never own their contents exclusively.
class VarTable {
public:
    struct Entry {
        std::string name;
        ValueRef value;
    };

    bool contains(std::string_view name) const { return index_of(name) >= 0; }
    // The bound Value, or null when the name is absent or bound to nothing.
    Value* find(std::string_view name) const;
    ValueRef* find_cell(std::string_view name);
    const ValueRef* find_cell(std::string_view name) const;
    // The cell for the name; an entry holding null is inserted when missing.
    ValueRef& slot(std::string_view name);
    void bind(std::string_view name, ValueRef v) { slot(name) = std::move(v); }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

private:
    long index_of(std::string_view name) const;
    std::size_t lower_bound(std::string_view name) const;
    std::vector<Entry> entries_;
    friend VarTable merged(const VarTable& first, const VarTable& second);
    friend void overlay(VarTable& base, const VarTable& top);
};

// Every entry of `first`, plus the entries of `second` whose names `first` lacks.
VarTable merged(const VarTable& first, const VarTable& second);
// Enters every entry of `top` into `base`, replacing entries of the same name.
void overlay(VarTable& base, const VarTable& top);

// The expression view of a run without building it: names are looked up in
// `first`, then in `second`. `table()` makes the merged table when a copy is
// really needed (a call scope, a block run at once).
struct View {
    const VarTable* first = nullptr;
    const VarTable* second = nullptr;

    View() = default;
    View(const VarTable& only) : first(&only) {}
    View(const VarTable& a, const VarTable& b) : first(&a), second(&b) {}

    Value* find(std::string_view name) const {
        if (first) {
            if (const ValueRef* c = first->find_cell(name)) return c->get();
        }
        if (second) {
            if (const ValueRef* c = second->find_cell(name)) return c->get();
        }
        return nullptr;
    }
    VarTable table() const {
        if (!first) return second ? *second : VarTable();
        return second ? merged(*first, *second) : *first;
    }
    // Visits every Value the view shows, each name once.
    template <class F>
    void for_each_value(F&& f) const {
        if (first)
            for (const auto& e : *first)
                if (e.value) f(*e.value);
        if (second)
            for (const auto& e : *second)
                if (e.value && !(first && first->contains(e.name))) f(*e.value);
    }
};
