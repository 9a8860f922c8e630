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
