// VarTable: a sorted, copy-on-write vector of names and shared Values.
#include "core/var_table.h"

#include <new>
#include <unordered_set>

#include "core/pool.h"
#include "core/value.h"

std::uint64_t g_odd_names_version = 0;
std::uint64_t g_table_stamps = 0;
std::uint64_t g_registry_stamp = 0;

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

bool is_builtin_name(Name n) { return n.registry_index() >= 0; }
}  // namespace

void* VarTable::Impl::operator new(std::size_t) { return Pool<Impl>::take(); }
void VarTable::Impl::operator delete(void* p) noexcept { Pool<Impl>::give(p); }

bool ever_bound_as_name(std::string_view text) { return odd_names().count(std::string(text)) != 0; }

const std::vector<VarTable::Entry>& VarTable::entries() const {
    if (!impl_) return no_entries();
    if (!impl_->has_registry) return impl_->entries;
    if (!impl_->walk_valid) {
        // The own entries, with the built-ins they don't bind in their places.
        const std::vector<Entry>& own = impl_->entries;
        const std::vector<Entry>& reg = registry_table().entries();
        std::vector<Entry>& walk = impl_->walk;
        walk.clear();
        walk.reserve(own.size() + reg.size());
        auto a = own.begin();
        for (const Entry& r : reg) {
            while (a != own.end() && a->name < r.name) walk.push_back(*a++);
            if (a != own.end() && a->name == r.name) continue;  // bound here: the own entry wins
            walk.push_back(r);
        }
        walk.insert(walk.end(), a, own.end());
        impl_->walk_valid = true;
    }
    return impl_->walk;
}

// Never destroyed: bodies listed here stay reachable to the very end.
std::vector<VarTable::Impl*>& VarTable::spare_impls() {
    static auto* spare = new std::vector<Impl*>();
    return *spare;
}

VarTable::Impl* VarTable::fresh_impl() {
    std::vector<Impl*>& spare = spare_impls();
    if (spare.empty()) return new Impl();
    Impl* impl = spare.back();
    spare.pop_back();
    impl->refs = 1;
    impl->stamp = ++g_table_stamps;
    impl->registry_clean = 0;
    impl->has_registry = false;
    impl->walk_valid = false;
    return impl;
}

void VarTable::recycle(Impl* impl) {
    std::vector<Impl*>& spare = spare_impls();
#ifdef ORVA_POOL_PLAIN
    // Sanitizer builds free every body, so that a use after free is caught.
    const bool keep = false;
#else
    constexpr std::size_t kKeptRoom = 32, kKeptBodies = 4096;
    const bool keep = impl->entries.capacity() <= kKeptRoom && spare.size() < kKeptBodies;
#endif
    if (!keep) {
        delete impl;
        return;
    }
    // Dropping the entries may free Values whose member tables come back
    // here: the body is listed only once it is empty.
    impl->entries.clear();
    impl->walk.clear();
    impl->walk.shrink_to_fit();
    try {
        spare.push_back(impl);
    } catch (const std::bad_alloc&) {
        delete impl;  // out of memory, as an error unwinds
    }
}

VarTable::Impl& VarTable::mut() {
    if (!impl_) {
        impl_ = fresh_impl();
    } else if (impl_->refs > 1) {
        Impl* copy = fresh_impl();
        copy->has_registry = impl_->has_registry;
        // The same entries: free of built-ins' names if the original was.
        if (impl_->registry_clean == impl_->stamp) copy->registry_clean = copy->stamp;
        // Room for the few names a run or call binds next.
        copy->entries.reserve(impl_->entries.size() + 4);
        copy->entries = impl_->entries;
        --impl_->refs;
        impl_ = copy;
    }
    if (impl_->walk_valid) {
        impl_->walk_valid = false;
        impl_->walk.clear();  // it holds references of its own
    }
    stamp_ = impl_->stamp;
    return *impl_;
}

std::size_t VarTable::lower_bound(Name name) const {
    const std::vector<Entry>& e = impl_->entries;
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
    if (!name || !impl_) return -1;
    std::size_t i = lower_bound(name);
    const std::vector<Entry>& e = impl_->entries;
    if (i < e.size() && e[i].name == name) return static_cast<long>(i);
    return -1;
}

const ValueRef* VarTable::find_cell(Name name, std::uint32_t& place) const {
    place = ~std::uint32_t(0);
    if (!name || !impl_) return nullptr;
    long i = index_of(name);
    if (i >= 0) {
        place = static_cast<std::uint32_t>(i);
        return &impl_->entries[i].value;
    }
    return builtin_cell(name);
}

const ValueRef* VarTable::builtin_cell(Name name) const {
    if (impl_->has_registry && is_builtin_name(name))
        return &registry_table().entries()[static_cast<std::size_t>(name.registry_index())].value;
    return nullptr;
}

const ValueRef* VarTable::find_cell(Name name) const {
    if (!name || !impl_) return nullptr;
    long i = index_of(name);
    if (i >= 0) return &impl_->entries[i].value;
    return builtin_cell(name);
}

void VarTable::bind(Name name, ValueRef v) {
    Impl& m = mut();
    std::size_t i = lower_bound(name);
    if (i < m.entries.size() && m.entries[i].name == name) {
        m.entries[i].value = std::move(v);
    } else {
        note_name(name.text());
        m.entries.insert(m.entries.begin() + static_cast<std::ptrdiff_t>(i), Entry{name, std::move(v)});
        restamp(m);  // the cells moved
        if (is_builtin_name(name)) m.registry_clean = 0;
    }
}

void VarTable::enter_registry_fully() {
    if (impl_ && impl_->has_registry) {
        if (impl_->registry_clean == impl_->stamp) return;
        bool overridden = false;
        for (const Entry& e : impl_->entries)
            if (is_builtin_name(e.name)) {
                overridden = true;
                break;
            }
        if (!overridden) {
            impl_->registry_clean = impl_->stamp;
            return;
        }
    }
    Impl& m = mut();
    // Entries that bind a built-in's name give way to the built-in.
    std::erase_if(m.entries, [](const Entry& e) { return is_builtin_name(e.name); });
    restamp(m);
    m.has_registry = true;
}

void VarTable::mark_as_registry() {
    g_registry_stamp = ++g_table_stamps;
    for (std::size_t i = 0; i < impl_->entries.size(); ++i)
        impl_->entries[i].name.set_registry_index(static_cast<int>(i));
}

VarTable merged(const VarTable& first, const VarTable& second) {
    if (second.empty() || first.impl_ == second.impl_) return first;
    if (first.empty()) return second;
    const bool first_registry = first.impl_->has_registry;
    VarTable out;
    VarTable::Impl& o = out.mut();
    o.has_registry = first_registry || second.impl_->has_registry;
    const auto& fe = first.impl_->entries;
    const auto& se = second.impl_->entries;
    o.entries.reserve(fe.size() + se.size() + 4);
    auto a = fe.begin(), ae = fe.end();
    auto b = se.begin(), be = se.end();
    while (a != ae || b != be) {
        if (b == be || (a != ae && a->name < b->name)) {
            o.entries.push_back(*a++);
        } else if (a == ae || b->name < a->name) {
            // The first table's built-ins win over the second's own entries.
            if (!(first_registry && is_builtin_name(b->name))) o.entries.push_back(*b);
            ++b;
        } else {
            o.entries.push_back(*a++);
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
