// VarTable: names bound to shared Values, walked in byte-wise name order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/lookup_cache.h"
#include "core/name.h"
#include "core/ref.h"

struct Value;
using ValueRef = Ref<Value>;


// Entries are kept sorted by name (plain byte order, so "Z" < "a" and
// "arg10" < "arg2"); every walk follows that order. Copying a table shares
// the Values, never duplicates them.
//
// The entries themselves are shared between copies until one of them
// changes (copy on write): every run starts by copying its tables, and most
// runs never bind a name in them.
//
// The built-ins, which every run enters into its outer table, are not copied
// into it: a table that holds them says so, and looks a built-in's name up
// in the registry unless one of its own entries binds that name. Walks show
// them in their places all the same.
//
// A call scope is the caller's whole table plus the arguments, so a call
// would copy every name its caller sees. Instead it is made a layer: a few
// entries of its own over the caller's body, shared and never changed
// through the layer (a writer that shares a body copies it first). Look-ups
// and bindings work on the layer; anything else (walks, merges, member
// tables) first makes the table a plain one with the same content.
class VarTable {
public:
    struct Entry {
        Name name;
        ValueRef value;
    };

    VarTable() = default;
    VarTable(const VarTable& o) : impl_(o.impl_), stamp_(o.stamp_) {
        if (impl_) ++impl_->refs;
    }
    VarTable(VarTable&& o) noexcept : impl_(o.impl_), stamp_(o.stamp_) {
        o.impl_ = nullptr;
        o.stamp_ = 0;
    }
    VarTable& operator=(const VarTable& o) {
        if (o.impl_) ++o.impl_->refs;
        drop();
        impl_ = o.impl_;
        stamp_ = o.stamp_;
        return *this;
    }
    VarTable& operator=(VarTable&& o) noexcept {
        if (this != &o) {
            drop();
            impl_ = o.impl_;
            stamp_ = o.stamp_;
            o.impl_ = nullptr;
            o.stamp_ = 0;
        }
        return *this;
    }
    ~VarTable() { drop(); }

    bool contains(Name name) const { return find_cell(name) != nullptr; }
    bool contains(std::string_view name) const { return contains(Name::lookup(name)); }
    // The bound Value, or null when the name is absent.
    Value* find(Name name) const {
        const ValueRef* c = find_cell(name);
        return c ? c->get() : nullptr;
    }
    Value* find(std::string_view name) const { return find(Name::lookup(name)); }
    const ValueRef* find_cell(Name name) const { return find_cell_placed(name, nullptr); }
    // The same; `place` gets the entry's index, or ~0 for a built-in or none,
    // and `base` the stamp of a layer's body if the name was found there.
    // `last` is the token's previous look-up: a name found then in this
    // layer's body is there still while the body is the same and the
    // layer's own entries don't bind it.
    const ValueRef* find_cell(Name name, const LookupCache& last, std::uint32_t& place, std::uint64_t& base) const;
    // The cell of entry `place` if that entry binds `name`.
    const ValueRef* cell_at(std::uint32_t place, Name name) const {
        if (!impl_ || place >= impl_->entries.size() || impl_->entries[place].name != name) return nullptr;
        return &impl_->entries[place].value;
    }
    const ValueRef* find_cell(std::string_view name) const { return find_cell(Name::lookup(name)); }
    // The same as find_cell(name), trying entry `place` first (a member
    // table keeps its names where they are); `place` learns where the name
    // was found among this table's own entries.
    const ValueRef* find_cell_near(Name name, std::uint32_t& place) const;
    // The cell `last` found, if it is certainly this table's cell for
    // `name` now: the entry at the same place binds the name, or it was
    // found in the very body this layer shares and the layer's own entries
    // don't bind it. Successive calls of a function have layers of their
    // own, laid out alike over one body, so a look-up in the body of one
    // call holds in the next. Null when that is not known (search then).
    [[gnu::always_inline]] const ValueRef* recall(Name name, const LookupCache& last) const {
        const Impl* m = impl_;
        if (!m) return nullptr;
        const std::vector<Entry>& e = m->entries;
        if (last.place < e.size()) return e[last.place].name == name ? &e[last.place].value : nullptr;
        if (!m->base || m->base->stamp != last.base) return nullptr;
        for (const Entry& own : e)
            if (own.name == name) return nullptr;
        return last.cell;
    }
    // The cell of entry `place` if it binds `name` and this table alone
    // holds its body: its Value may take new content where it is.
    const ValueRef* sole_cell_at(std::uint32_t place, Name name) const {
        const Impl* m = impl_;
        if (!m || m->refs != 1 || m->walk_valid || place >= m->entries.size() || m->entries[place].name != name)
            return nullptr;
        return &m->entries[place].value;
    }
    // Binds `name` to `v` at `place` if this table alone holds its body and
    // the entry there binds the name: what bind would do, without its search.
    bool rebind_at(std::uint32_t place, Name name, ValueRef& v) {
        if (!sole_cell_at(place, name)) return false;
        impl_->entries[place].value = std::move(v);
        return true;
    }
    std::uint64_t stamp() const { return stamp_; }
    // Whether no name of `names` is bound here (built-ins included), as
    // find_cell would tell. `free_body` is the stamp of a body (a plain
    // table's, or a layer's shared one) found to bind none of them before:
    // while it has that stamp it is not searched.
    bool binds_none_of(const std::vector<Name>& names, std::uint64_t& free_body) const;
    // Whether both share one body (the same content, kept once).
    bool same_body(const VarTable& o) const { return impl_ && impl_ == o.impl_; }
    // Returns where among its own entries the name is bound now (~0: not known).
    std::uint32_t bind(Name name, ValueRef v);
    void bind(std::string_view name, ValueRef v) { bind(Name::intern(name), std::move(v)); }

    // Whether the built-ins are part of this table and no entry of its own
    // binds a built-in's name (as a run's outer table has them).
    bool has_builtins_alone() const {
        return impl_ && impl_->has_registry && impl_->registry_clean == impl_->stamp;
    }
    bool empty() const { return !impl_ || (impl_->entries.empty() && !impl_->has_registry && !impl_->base); }
    std::size_t size() const { return entries().size(); }
    void clear() { drop(); }
    std::vector<Entry>::const_iterator begin() const { return entries().begin(); }
    std::vector<Entry>::const_iterator end() const { return entries().end(); }
    // Every entry in name order, built-ins included.
    const std::vector<Entry>& entries() const;
    // Every Value, for the cycle collector, which must see the very references.
    template <class F>
    void for_each_ref(F&& f) {
        flatten();
        if (impl_)
            for (Entry& e : impl_->entries) f(e.value);
    }

    // Enters every built-in, replacing entries of the same name.
    void enter_registry() {
        // Nearly always the table already holds them, checked at this stamp.
        if (impl_ && impl_->has_registry && impl_->registry_clean == impl_->stamp) return;
        enter_registry_fully();
    }
    // Calls `f` with every Value this table shows (as `entries` would) that
    // is marked dirty, unless `hidden_by`, searched before this table, binds
    // the same name. No walk is built: dirty Values are few.
    void for_each_dirty(const VarTable* hidden_by, void (*f)(Value&)) const;
    // Marks this table as the registry itself: its names learn their places.
    void mark_as_registry();
    // When `fresh` binds the same names in the same order: puts its Values
    // into this table's cells, where they are (every table sharing this
    // body sees them), and says true.
    bool take_values_of(const VarTable& fresh);
    // Gives this table entries of its own. A member table inside a Value must
    // not share them: the cycle collector counts each Value's references.
    void unshare() {
        flatten();
        if (impl_ && impl_->refs > 1) mut();
    }
    // When this table is a layer over `base`'s body, held here alone, that
    // only rebinds names the body has: binds them to the body's Values
    // again, so that it shows exactly what `base` shows, and says true. The
    // layer keeps its cells where they are (its look-ups stay good).
    // `plan` remembers where the body's cells were, for the next time.
    struct RestorePlan {
        std::uint64_t base_stamp = 0, layer_stamp = 0;
        std::uint32_t places[8] = {};
    };
    bool restore_over(const VarTable& base, RestorePlan& plan);
    // Binds a name that comes after every name the table has (a table built
    // in name order), without searching for its place.
    void bind_last(Name name, ValueRef v);
    // A call scope: every name of `caller`, as a layer over its body.
    static VarTable layer_over(const VarTable& caller);
    // The same for a run's two tables, as `merged(first, second)` shows them.
    static VarTable layer_over(const VarTable& first, const VarTable& second);
    // That layer with `names[i]` bound to `values[i]` (taken out of it): a
    // call's scope with its arguments. The names are distinct and in order.
    static VarTable layer_over(const VarTable& first, const VarTable& second, const Name* names, ValueRef* values,
                               std::size_t n);
    // The same with one name, the commonest call.
    static VarTable layer_over(const VarTable& first, const VarTable& second, Name name, ValueRef value);

private:
    struct Impl {
        std::uint32_t refs = 1;
        std::uint64_t stamp = ++g_table_stamps;
        std::uint64_t registry_clean = 0;   // the stamp at which no entry bound a built-in's name
        bool has_registry = false;          // the built-ins are part of this table
        std::vector<Entry> entries;         // its own entries; they win over built-ins and `base`
        Impl* base = nullptr;               // a layer's shared plain body (counted in its refs), or null
        mutable bool walk_valid = false;    // `walk` matches the entries
        mutable std::vector<Entry> walk;    // entries and built-ins in order, for walks
        static void* operator new(std::size_t size);
        static void operator delete(void* p) noexcept;
    };
    void drop() {
        if (impl_ && --impl_->refs == 0) recycle(impl_);
        impl_ = nullptr;
        stamp_ = 0;
    }
    // Gives the body a stamp never used before (its cells moved or its names changed).
    // A body found free of built-ins' names stays so under its new stamp.
    void restamp(Impl& m) {
        const bool clean = m.registry_clean == m.stamp;
        stamp_ = m.stamp = ++g_table_stamps;
        if (clean) m.registry_clean = m.stamp;
    }
    // Table bodies are kept for reuse with the room their entries had, so
    // that the many small tables of calls cost no allocation.
    static Impl* fresh_impl();
    // A new layer over the body `c` is or shares, and the table holding it.
    static Impl* fresh_layer_over(const Impl* c);
    static VarTable holding(Impl* impl);
    static void recycle(Impl* impl);
    static Impl* spare_head;
    static std::size_t spare_count;
    Impl& mut();
    // Makes a layer a plain table with the same content (a new body, so the
    // cells look-ups remembered are never taken for the new ones).
    void flatten() const {
        if (impl_ && impl_->base) flatten_layer();
    }
    void flatten_layer() const;
    static const ValueRef* find_in(const Impl& body, Name name, std::uint32_t* place);
    // find_cell, telling where among its own entries the name was found.
    const ValueRef* find_cell_placed(Name name, std::uint32_t* place) const;
    void enter_registry_fully();
    const ValueRef* builtin_cell(Name name) const;
    std::size_t lower_bound(Name name) const;
    // Mutable: a walk of a layer makes it plain first, which changes how the
    // content is kept, not the content.
    mutable Impl* impl_ = nullptr;
    // The body's stamp, kept here as well: only the one table that holds
    // a body alone changes it, so the copy stays true, and a remembered
    // look-up is checked with one load less.
    mutable std::uint64_t stamp_ = 0;
    friend VarTable merged(const VarTable& first, const VarTable& second);
};

// Every entry of `first`, plus the entries of `second` whose names `first` lacks.
VarTable merged(const VarTable& first, const VarTable& second);
// Enters every entry of `top` into `base`, replacing entries of the same name.
void overlay(VarTable& base, const VarTable& top);

// Names that could be mistaken for literals (not starting with a letter or
// "_") are rare; the evaluator skips the table look-up for a literal whose
// text was never bound as a name anywhere.
bool ever_bound_as_name(std::string_view text);
extern std::uint64_t g_odd_names_version;

// The table of built-ins that every run enters (defined by the registry).
const VarTable& registry_table();

// An empty table, for a view that has fewer than two.
extern constinit const VarTable g_no_table;

// The expression view of a run without building it: names are looked up in
// `first`, then in `second`. `table()` makes the merged table when a copy is
// really needed (a call scope, a block run at once). Both are always set
// (to an empty table when missing), so look-ups test no pointer.
struct View {
    const VarTable* first = &g_no_table;
    const VarTable* second = &g_no_table;

    View() = default;
    View(const VarTable& only) : first(&only) {}
    View(const VarTable& a, const VarTable& b) : first(&a), second(&b) {}

    Value* find(Name name) const {
        const ValueRef* c = find_ref(name);
        return c ? c->get() : nullptr;
    }
    Value* find(std::string_view name) const { return find(Name::lookup(name)); }
    const ValueRef* find_ref(Name name) const {
        if (!name) return nullptr;
        if (const ValueRef* c = first->find_cell(name)) return c;
        return second->find_cell(name);
    }
    // Whether `cache` holds a look-up made in tables with the stamps these have now.
    bool remembers(const LookupCache& cache) const {
        return cache.first == first->stamp() && cache.second == second->stamp();
    }
    // The same, remembering the cell in `cache` while neither table changes.
    const ValueRef* find_ref(Name name, LookupCache& cache) const {
        if (remembers(cache)) return cache.cell;
        if (const ValueRef* c = first->recall(name, cache)) return c;
        return find_and_remember(name, cache);
    }
    // The same after `remembers(cache)` said no.
    const ValueRef* find_and_remember(Name name, LookupCache& cache) const {
        if (!name) return nullptr;
        std::uint32_t place = cache.place;
        std::uint64_t base = 0;
        const ValueRef* c = first->cell_at(place, name);
        if (!c) c = first->find_cell(name, cache, place, base);
        if (!c) c = second->find_cell(name);
        if (c) cache = LookupCache{c, first->stamp(), second->stamp(), base, place};
        return c;
    }
    VarTable table() const { return merged(*first, *second); }
    // The same as a call scope: a layer over the tables' bodies.
    VarTable call_scope() const { return VarTable::layer_over(*first, *second); }
    // Calls `f` with every Value the view shows that is marked dirty.
    void for_each_dirty(void (*f)(Value&)) const {
        first->for_each_dirty(nullptr, f);
        // A second table with the first one's body shows nothing the first hides not.
        if (!second->same_body(*first)) second->for_each_dirty(first, f);
    }
};
