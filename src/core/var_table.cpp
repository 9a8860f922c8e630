// VarTable: a sorted, copy-on-write vector of names and shared Values.
#include "core/var_table.h"

#include <unordered_set>

#include "core/value.h"

std::uint64_t g_odd_names_version = 0;

namespace {
std::unordered_set<std::string>& odd_names() {
    static std::unordered_set<std::string> names;
    return names;
}

void note_name(std::string_view name) {
    char c = name.empty() ? '\0' : name.front();
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return;
    if (odd_names().emplace(name).second) ++g_odd_names_version;
}

const std::vector<VarTable::Entry>& no_entries() {
    static const std::vector<VarTable::Entry> none;
    return none;
}

// Whether binding `name` to `v` keeps the registry's entry for that name.
bool keeps_registry(Name name, const Value* v) {
    const ValueRef* r = registry_table().find_cell(name);
    return !r || r->get() == v;
}
}  // namespace

const std::vector<VarTable::Entry>& VarTable::entries() const { return impl_ ? impl_->entries : no_entries(); }

VarTable::Impl& VarTable::mut() {
    if (!impl_) {
        impl_ = new Impl();
    } else if (impl_->refs > 1) {
        Impl* copy = new Impl();
        copy->has_registry = impl_->has_registry;
        copy->entries = impl_->entries;
        --impl_->refs;
        impl_ = copy;
    }
    return *impl_;
}

std::size_t VarTable::lower_bound(Name name) const {
    const std::vector<Entry>& e = entries();
    std::size_t lo = 0, hi = e.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (e[mid].name < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

long VarTable::index_of(Name name) const {
    if (!name) return -1;
    std::size_t i = lower_bound(name);
    const std::vector<Entry>& e = entries();
    if (i < e.size() && e[i].name == name) return static_cast<long>(i);
    return -1;
}

Value* VarTable::find(Name name) const {
    long i = index_of(name);
    return i < 0 ? nullptr : impl_->entries[i].value.get();
}

const ValueRef* VarTable::find_cell(Name name) const {
    long i = index_of(name);
    return i < 0 ? nullptr : &impl_->entries[i].value;
}

bool ever_bound_as_name(std::string_view text) { return odd_names().count(std::string(text)) != 0; }

void VarTable::bind(Name name, ValueRef v) {
    std::size_t i = lower_bound(name);
    Impl& m = mut();
    if (m.has_registry && !keeps_registry(name, v.get())) m.has_registry = false;
    if (i < m.entries.size() && m.entries[i].name == name)
        m.entries[i].value = std::move(v);
    else {
        note_name(name.text());
        m.entries.insert(m.entries.begin() + static_cast<std::ptrdiff_t>(i), Entry{name, std::move(v)});
    }
}

void VarTable::enter_registry(const VarTable& registry) {
    if (impl_ && impl_->has_registry) return;
    if (registry.empty()) return;
    overlay(*this, registry);
    mut().has_registry = true;
}

void VarTable::mark_as_registry() { mut().has_registry = true; }

VarTable merged(const VarTable& first, const VarTable& second) {
    if (second.empty()) return first;
    if (first.empty()) return second;
    if (first.size() <= 4 && second.size() > 16) {
        // A few entries over many (a call's arguments over the caller's
        // variables): copy the many, then bind the few.
        VarTable out = second;
        for (const VarTable::Entry& e : first.entries()) out.bind(e.name, e.value);
        return out;
    }
    VarTable out;
    VarTable::Impl& o = out.mut();
    const auto& fe = first.entries();
    const auto& se = second.entries();
    o.entries.reserve(fe.size() + se.size());
    // The result holds the registry when the winning side for every
    // registry name does.
    bool registry_ok = first.impl_->has_registry || second.impl_->has_registry;
    auto a = fe.begin(), ae = fe.end();
    auto b = se.begin(), be = se.end();
    while (a != ae || b != be) {
        if (b == be || (a != ae && a->name < b->name)) {
            o.entries.push_back(*a++);
        } else if (a == ae || b->name < a->name) {
            o.entries.push_back(*b++);
        } else {
            if (registry_ok && !first.impl_->has_registry && !keeps_registry(a->name, a->value.get()))
                registry_ok = false;
            o.entries.push_back(*a++);
            ++b;
        }
    }
    o.has_registry = registry_ok;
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
