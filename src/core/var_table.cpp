// VarTable: a sorted, copy-on-write vector of names and shared Values.
#include "core/var_table.h"

#include <new>
#include <unordered_set>

#include "core/pool.h"
#include "core/value.h"

std::uint64_t g_odd_names_version = 0;
std::uint64_t g_table_stamps = 0;
constinit const VarTable g_no_table;

namespace {
std::unordered_set<std::string>& odd_names() {
    static std::unordered_set<std::string> names;
    return names;
}

[[gnu::noinline]] void note_odd_name(std::string_view name) {
    if (odd_names().emplace(name).second) ++g_odd_names_version;
}
inline void note_name(Name name) {
    if (!name.starts_like_name()) note_odd_name(name.text());
}

const std::vector<VarTable::Entry>& no_entries() {
    static const std::vector<VarTable::Entry> none;
    return none;
}

bool is_builtin_name(Name n) { return n.registry_index() >= 0; }

// A shared body this large is not copied for one binding: the binding goes
// into a layer over it. A layer whose own entries grow past the second
// size is made plain again, so that look-ups and calls stay cheap.
constexpr std::size_t kLayerOver = 8, kLayerMost = 32;
}  // namespace

void* VarTable::Impl::operator new(std::size_t) { return Pool<Impl>::take(); }
void VarTable::Impl::operator delete(void* p) noexcept { Pool<Impl>::give(p); }

bool ever_bound_as_name(std::string_view text) { return odd_names().count(std::string(text)) != 0; }

const std::vector<VarTable::Entry>& VarTable::entries() const {
    flatten();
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

// Spare bodies are linked through their `base`, which a spare body has no
// use for; the list is never destroyed, so bodies on it stay reachable to
// the very end.
VarTable::Impl* VarTable::spare_head = nullptr;
std::size_t VarTable::spare_count = 0;

inline VarTable::Impl* VarTable::fresh_impl() {
    Impl* impl = spare_head;
    if (!impl) return new Impl();
    spare_head = impl->base;
    --spare_count;
    impl->refs = 1;
    impl->stamp = ++g_table_stamps;
    impl->registry_clean = 0;
    impl->has_registry = false;
    impl->walk_valid = false;
    impl->base = nullptr;
    return impl;
}

void VarTable::recycle(Impl* impl) {
    // A layer lets go of its body; bodies are plain, so this goes one level deep.
    if (Impl* base = impl->base) {
        impl->base = nullptr;
        if (--base->refs == 0) recycle(base);
    }
#ifdef ORVA_POOL_PLAIN
    // Sanitizer builds free every body, so that a use after free is caught.
    const bool keep = false;
#else
    constexpr std::size_t kKeptRoom = 32, kKeptBodies = 4096;
    const bool keep = impl->entries.capacity() <= kKeptRoom && spare_count < kKeptBodies;
#endif
    if (!keep) {
        delete impl;
        return;
    }
    // Dropping the entries may free Values whose member tables come back
    // here: the body is listed only once it is empty.
    impl->entries.clear();
    if (impl->walk.capacity()) {
        impl->walk.clear();
        impl->walk.shrink_to_fit();
    }
    impl->base = spare_head;
    spare_head = impl;
    ++spare_count;
}

VarTable::Impl& VarTable::mut() {
    if (!impl_) {
        impl_ = fresh_impl();
    } else if (impl_->refs > 1) {
        Impl* copy = fresh_impl();
        copy->has_registry = impl_->has_registry;
        // A layer's copy is a layer over the same body.
        if ((copy->base = impl_->base)) ++copy->base->refs;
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

namespace {
// Where `name` is or would go among entries sorted by name.
std::size_t position_of(const std::vector<VarTable::Entry>& e, Name name) {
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
}  // namespace

std::size_t VarTable::lower_bound(Name name) const { return position_of(impl_->entries, name); }

const ValueRef* VarTable::find_in(const Impl& body, Name name, std::uint32_t* place) {
    const std::vector<Entry>& e = body.entries;
    const std::size_t lo = position_of(e, name);
    if (lo < e.size() && e[lo].name == name) {
        if (place) *place = static_cast<std::uint32_t>(lo);
        return &e[lo].value;
    }
    return nullptr;
}

const ValueRef* VarTable::find_cell(Name name, const LookupCache& last, std::uint32_t& place,
                                    std::uint64_t& base) const {
    place = ~std::uint32_t(0);
    base = 0;
    if (!name || !impl_) return nullptr;
    if (const ValueRef* c = find_in(*impl_, name, &place)) return c;
    if (const Impl* below = impl_->base) {
        base = below->stamp;
        if (last.base == base) return last.cell;  // stamps are never 0: never a match by chance
        if (const ValueRef* c = find_in(*below, name, nullptr)) return c;
        base = 0;
    }
    return builtin_cell(name);
}

const ValueRef* VarTable::builtin_cell(Name name) const {
    if (impl_->has_registry && is_builtin_name(name))
        return &registry_table().entries()[static_cast<std::size_t>(name.registry_index())].value;
    return nullptr;
}

bool VarTable::binds_none_of(const std::vector<Name>& names, std::uint64_t& free_body) const {
    const Impl* m = impl_;
    if (!m) return true;
    if (m->has_registry)
        for (Name n : names)
            if (n && is_builtin_name(n)) return false;
    // A body's stamp changes whenever its names do: one found free of
    // them is not searched again. A layer's own few entries always are.
    const Impl* body = m->base ? m->base : m;
    if (m->base)
        for (Name n : names)
            if (n && find_in(*m, n, nullptr)) return false;
    if (body->stamp != free_body) {
        for (Name n : names)
            if (n && find_in(*body, n, nullptr)) return false;
        free_body = body->stamp;
    }
    return true;
}

const ValueRef* VarTable::find_cell_near(Name name, std::uint32_t& place) const {
    if (const ValueRef* c = cell_at(place, name)) return c;
    return find_cell_placed(name, &place);
}

const ValueRef* VarTable::find_cell_placed(Name name, std::uint32_t* place) const {
    if (!name || !impl_) return nullptr;
    if (const ValueRef* c = find_in(*impl_, name, place)) return c;
    if (impl_->base)
        if (const ValueRef* c = find_in(*impl_->base, name, nullptr)) return c;
    return builtin_cell(name);
}

VarTable VarTable::layer_over(const VarTable& caller) {
    Impl* c = caller.impl_;
    if (!c) return VarTable();
    VarTable out;
    Impl* layer = fresh_impl();
    layer->has_registry = c->has_registry;
    if (c->base) {
        // A layer over a layer would make every look-up walk the whole
        // chain of calls: share the caller's body and copy its few entries.
        layer->base = c->base;
        layer->entries = c->entries;
    } else {
        layer->base = c;
    }
    ++layer->base->refs;
    if (c->registry_clean == c->stamp) layer->registry_clean = layer->stamp;
    out.impl_ = layer;
    out.stamp_ = layer->stamp;
    return out;
}

VarTable VarTable::layer_over(const VarTable& first, const VarTable& second) {
    if (second.empty() || first.impl_ == second.impl_) return layer_over(first);
    if (first.empty() || second.impl_->base) return layer_over(merged(first, second));
    // A run's own table is small: its names join the layer's entries, where
    // the first table lacks them, over the first table's body.
    const Impl* f = first.impl_;
    const Impl* below = f->base ? f->base : f;
    const bool first_registry = f->has_registry;
    static const std::vector<Entry> none;
    const std::vector<Entry>& fe = f->base ? f->entries : none;
    const std::vector<Entry>& se = second.impl_->entries;
    VarTable out;
    Impl* layer = fresh_impl();
    layer->has_registry = first_registry || second.impl_->has_registry;
    bool clean = f->registry_clean == f->stamp;
    layer->entries.reserve(fe.size() + se.size() + 4);
    auto a = fe.begin();
    for (const Entry& e : se) {
        while (a != fe.end() && a->name < e.name) layer->entries.push_back(*a++);
        if (a != fe.end() && a->name == e.name) continue;  // the first table's entry wins
        if (find_in(*below, e.name, nullptr)) continue;
        const bool builtin = is_builtin_name(e.name);
        if (first_registry && builtin) continue;  // so does its built-in
        if (builtin) clean = false;
        layer->entries.push_back(e);
    }
    layer->entries.insert(layer->entries.end(), a, fe.end());
    layer->base = const_cast<Impl*>(below);
    ++layer->base->refs;
    if (clean) layer->registry_clean = layer->stamp;
    out.impl_ = layer;
    out.stamp_ = layer->stamp;
    return out;
}

VarTable::Impl* VarTable::fresh_layer_over(const Impl* c) {
    Impl* layer = fresh_impl();
    layer->has_registry = c->has_registry;
    Impl* body = c->base ? c->base : const_cast<Impl*>(c);
    layer->base = body;
    ++body->refs;
    return layer;
}

VarTable VarTable::holding(Impl* impl) {
    VarTable table;
    table.impl_ = impl;
    table.stamp_ = impl->stamp;
    return table;
}

VarTable VarTable::layer_over(const VarTable& first, const VarTable& second, const Name* names, ValueRef* values,
                             std::size_t n) {
    const Impl* c = first.impl_;
    if (!c || !(second.empty() || c == second.impl_)) {
        VarTable out = layer_over(first, second);
        for (std::size_t i = 0; i < n; ++i) out.bind(names[i], std::move(values[i]));
        return out;
    }
    // As layer_over(first) and a bind of each name, in one pass.
    Impl* layer = fresh_layer_over(c);
    static const std::vector<Entry> none;
    const std::vector<Entry>& parent = c->base ? c->entries : none;
    std::vector<Entry>& out = layer->entries;
    out.reserve(parent.size() + n);
    bool clean = c->registry_clean == c->stamp;
    auto a = parent.begin();
    for (std::size_t i = 0; i < n; ++i) {
        const Name name = names[i];
        while (a != parent.end() && a->name < name) out.push_back(*a++);
        if (a != parent.end() && a->name == name) ++a;  // the argument replaces the caller's entry
        out.push_back(Entry{name, std::move(values[i])});
        note_name(name);
        if (is_builtin_name(name)) clean = false;
    }
    if (a != parent.end()) out.insert(out.end(), a, parent.end());
    if (clean) layer->registry_clean = layer->stamp;
    return holding(layer);
}

VarTable VarTable::layer_over(const VarTable& first, const VarTable& second, Name name, ValueRef v) {
    const Impl* c = first.impl_;
    if (!c || !(second.empty() || c == second.impl_)) {
        VarTable out = layer_over(first, second);
        out.bind(name, std::move(v));
        return out;
    }
    Impl* layer = fresh_layer_over(c);
    std::vector<Entry>& out = layer->entries;
    if (c->base && !(c->entries.size() == 1 && c->entries[0].name == name)) {
        // A call from a call: the caller's own entries, this one replacing
        // the entry of its name. (A call of one argument from another binds
        // just that name again.)
        const std::vector<Entry>& parent = c->entries;
        out.reserve(parent.size() + 1);
        auto a = parent.begin();
        while (a != parent.end() && a->name < name) out.push_back(*a++);
        if (a != parent.end() && a->name == name) ++a;  // the argument replaces the caller's entry
        out.push_back(Entry{name, std::move(v)});
        if (a != parent.end()) out.insert(out.end(), a, parent.end());
    } else {
        out.push_back(Entry{name, std::move(v)});
    }
    note_name(name);
    if (c->registry_clean == c->stamp && !is_builtin_name(name)) layer->registry_clean = layer->stamp;
    return holding(layer);
}

bool VarTable::restore_over(const VarTable& base, RestorePlan& plan) {
    Impl* m = impl_;
    const Impl* b = base.impl_;
    if (!m || !b || m->refs != 1 || m->base != b || b->base || m->has_registry != b->has_registry) return false;
    const std::size_t n = m->entries.size();
    if (n > 8) return false;
    // Stamps change whenever cells move or names come and go.
    if (plan.base_stamp != b->stamp || plan.layer_stamp != m->stamp) {
        for (std::size_t i = 0; i < n; ++i)
            if (!find_in(*b, m->entries[i].name, &plan.places[i])) return false;
        plan.base_stamp = b->stamp;
        plan.layer_stamp = m->stamp;
    }
    if (m->walk_valid) {
        m->walk_valid = false;
        m->walk.clear();
    }
    for (std::size_t i = 0; i < n; ++i) m->entries[i].value = b->entries[plan.places[i]].value;
    return true;
}

void VarTable::bind_last(Name name, ValueRef v) {
    // A table being built holds its body alone: after the first name, mut()
    // has nothing to do.
    Impl* own = impl_;
    if (own && own->refs == 1 && !own->walk_valid)
        stamp_ = own->stamp;
    else
        own = &mut();
    Impl& m = *own;
    if (!m.entries.empty() && !(m.entries.back().name < name)) {
        bind(name, std::move(v));
        return;
    }
    note_name(name);
    m.entries.push_back(Entry{name, std::move(v)});
    restamp(m);
    if (is_builtin_name(name)) m.registry_clean = 0;
}

void VarTable::flatten_layer() const {
    Impl* layer = impl_;
    Impl* flat = fresh_impl();
    flat->has_registry = layer->has_registry;
    const std::vector<Entry>& own = layer->entries;
    const std::vector<Entry>& below = layer->base->entries;
    flat->entries.reserve(own.size() + below.size() + 4);
    auto a = own.begin(), b = below.begin();
    while (a != own.end() || b != below.end()) {
        if (b == below.end() || (a != own.end() && a->name < b->name)) {
            flat->entries.push_back(*a++);
        } else if (a == own.end() || b->name < a->name) {
            flat->entries.push_back(*b++);
        } else {
            flat->entries.push_back(*a++);  // the layer's own entry wins
            ++b;
        }
    }
    if (layer->registry_clean == layer->stamp) flat->registry_clean = flat->stamp;
    impl_ = flat;
    stamp_ = flat->stamp;
    if (--layer->refs == 0) recycle(layer);
}

std::uint32_t VarTable::bind(Name name, ValueRef v) {
    if (impl_ && impl_->refs > 1 && !impl_->base && impl_->entries.size() >= kLayerOver) {
        // The layer takes over this table's reference to the shared body.
        Impl* layer = fresh_impl();
        layer->has_registry = impl_->has_registry;
        layer->base = impl_;
        if (impl_->registry_clean == impl_->stamp) layer->registry_clean = layer->stamp;
        impl_ = layer;
        stamp_ = layer->stamp;
    }
    Impl& m = mut();
    std::size_t i = lower_bound(name);
    if (i < m.entries.size() && m.entries[i].name == name) {
        m.entries[i].value = std::move(v);
        return static_cast<std::uint32_t>(i);
    }
    note_name(name);
    m.entries.insert(m.entries.begin() + static_cast<std::ptrdiff_t>(i), Entry{name, std::move(v)});
    restamp(m);  // the cells moved
    if (is_builtin_name(name)) m.registry_clean = 0;
    if (m.base && m.entries.size() > kLayerMost) {
        flatten_layer();
        return ~std::uint32_t(0);
    }
    return static_cast<std::uint32_t>(i);
}

void VarTable::enter_registry_fully() {
    flatten();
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

void VarTable::for_each_dirty(const VarTable* hidden_by, void (*f)(Value&)) const {
    if (!impl_) return;
    const Impl& m = *impl_;
    auto shown = [&](Name name) { return !hidden_by || !hidden_by->contains(name); };
    for (const Entry& e : m.entries)
        if (e.value && e.value->dirty && shown(e.name)) f(*e.value);
    // A layer's body, where its own entries don't bind the name.
    if (m.base)
        for (const Entry& e : m.base->entries)
            if (e.value && e.value->dirty && !find_in(m, e.name, nullptr) && shown(e.name)) f(*e.value);
    // The built-ins, where no entry binds the name.
    if (m.has_registry)
        for (const Entry& e : registry_table().entries())
            if (e.value && e.value->dirty && !find_in(m, e.name, nullptr) &&
                !(m.base && find_in(*m.base, e.name, nullptr)) && shown(e.name))
                f(*e.value);
}

bool VarTable::take_values_of(const VarTable& fresh) {
    const std::vector<Entry>& from = fresh.entries();
    if (!impl_ || impl_->base || impl_->has_registry || impl_->entries.size() != from.size()) return false;
    for (std::size_t i = 0; i < from.size(); ++i)
        if (impl_->entries[i].name != from[i].name) return false;
    for (std::size_t i = 0; i < from.size(); ++i) impl_->entries[i].value = from[i].value;
    return true;
}

void VarTable::mark_as_registry() {
    for (std::size_t i = 0; i < impl_->entries.size(); ++i)
        impl_->entries[i].name.set_registry_index(static_cast<int>(i));
}

VarTable merged(const VarTable& first, const VarTable& second) {
    if (second.empty() || first.impl_ == second.impl_) return first;
    if (first.empty()) return second;
    // A layer over the first table's own body that only rebinds names the
    // first table has (a loop round's outer table after `index`) shows
    // nothing the first one doesn't hide.
    if (const VarTable::Impl* s = second.impl_;
        s->base && s->base == first.impl_ && (first.impl_->has_registry || !s->has_registry)) {
        const VarTable::Impl& f = *first.impl_;
        bool hidden = true;
        for (const VarTable::Entry& e : s->entries)
            if (!VarTable::find_in(f, e.name, nullptr) && !(f.has_registry && is_builtin_name(e.name))) {
                hidden = false;
                break;
            }
        if (hidden) return first;
    }
    first.flatten();
    second.flatten();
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

