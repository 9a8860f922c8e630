// VarTable: sorted-vector map from names to shared Values.
#include "core/var_table.h"

#include "core/value.h"

std::size_t VarTable::lower_bound(std::string_view name) const {
    std::size_t lo = 0, hi = entries_.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (std::string_view(entries_[mid].name) < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

long VarTable::index_of(std::string_view name) const {
    std::size_t i = lower_bound(name);
    if (i < entries_.size() && entries_[i].name == name) return static_cast<long>(i);
    return -1;
}

Value* VarTable::find(std::string_view name) const {
    long i = index_of(name);
    return i < 0 ? nullptr : entries_[i].value.get();
}

ValueRef* VarTable::find_cell(std::string_view name) {
    long i = index_of(name);
    return i < 0 ? nullptr : &entries_[i].value;
}

const ValueRef* VarTable::find_cell(std::string_view name) const {
    long i = index_of(name);
    return i < 0 ? nullptr : &entries_[i].value;
}

ValueRef& VarTable::slot(std::string_view name) {
    std::size_t i = lower_bound(name);
    if (i < entries_.size() && entries_[i].name == name) return entries_[i].value;
    return entries_.insert(entries_.begin() + i, Entry{std::string(name), nullptr})->value;
}

VarTable merged(const VarTable& first, const VarTable& second) {
    if (second.empty()) return first;
    if (first.empty()) return second;
    VarTable out;
    out.entries_.reserve(first.size() + second.size());
    auto a = first.entries_.begin(), ae = first.entries_.end();
    auto b = second.entries_.begin(), be = second.entries_.end();
    while (a != ae || b != be) {
        if (b == be || (a != ae && a->name < b->name)) {
            out.entries_.push_back(*a++);
        } else if (a == ae || b->name < a->name) {
            out.entries_.push_back(*b++);
        } else {
            out.entries_.push_back(*a++);
            ++b;
        }
    }
    return out;
}

void overlay(VarTable& base, const VarTable& top) {
    if (top.empty()) return;
    if (base.empty()) {
        base = top;
        return;
    }
    base = merged(top, base);
}
