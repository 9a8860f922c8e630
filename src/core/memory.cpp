// Reclaiming Values: counted references, an iterative free, and a synchronous
// cycle collector (trial deletion) for cycles such as an object and the
// `owner` of its methods, or a list that holds itself.
#include <algorithm>
#include <new>
#include <vector>

#include "core/attention.h"
#include "core/pool.h"
#include "core/value.h"

std::size_t g_cycle_candidates = 0;
// Few candidates per collection: the records of short-lived objects, which
// only a collection frees, then come back to be reused while the processor
// still has them at hand (10 times as many took a third more time and
// twice the memory on a loop that makes objects). Since an object that only
// its methods hold is freed without a walk, a collection costs little more
// than the freeing: 64 candidates ran that loop 2 to 3% faster than 1000.
constexpr std::size_t kFewestCandidates = 64;
std::size_t g_cycle_threshold = kFewestCandidates;

namespace {

std::vector<Value*> g_pending;  // Values whose last reference went, not yet freed
bool g_freeing = false;
std::vector<Value*> g_roots;    // candidates: counts fell but stayed above zero

// The Values `v` holds: element records (not elements held in place, which
// hold nothing), members, the owner of a method.
template <class F>
void for_each_child(Value* v, F&& f) {
    for (Item& item : v->items)
        if (Value* r = item.record()) f(r);
    if (v->extra) {
        v->extra->members.for_each_ref([&](ValueRef& r) {
            if (r) f(r.get());
        });
        if (v->extra->owner) f(v->extra->owner.get());
    }
}

// Unlinks every reference `v` holds without counting.
void forget_children(Value* v) {
    for (Item& item : v->items)
        if (item.record()) item.forget();
    if (v->extra) {
        v->extra->members.for_each_ref([](ValueRef& r) { r.forget(); });
        v->extra->owner.forget();
    }
}

void free_one(Value* v) {
    if (v->gc_buffered) {
        // Still listed as a candidate: drop its content now, free the shell
        // when the collector next walks the candidates.
        v->gc_color = kBlack;
        Value content;
        content.take(*v);
        return;
    }
    delete v;
}

// An object whose only holders are its own methods, by their `owner`, each
// method held by nothing but the object's member table, is a garbage cycle
// by itself: the commonest one, an object nobody holds any more. It is
// found without trial deletion. The owner references are let go without
// counting, which leaves the object with no holder, and it is freed as any
// Value is. Runs before any trial deletion has taken counts apart; `listed`
// is the object's place among the candidates, which it leaves.
bool free_lone_object(Value*& listed) {
    Value* s = listed;
    if (!s->extra || s->extra->owner || !s->items.empty()) return false;
    std::uint32_t from_methods = 0;
    bool lone = true;
    s->extra->members.for_each_ref([&](ValueRef& r) {
        Value* m = r.get();
        if (!m || !m->extra || m->extra->owner.get() != s) return;
        if (m->refs != 1) lone = false;
        ++from_methods;
    });
    if (!lone || from_methods != s->refs) return false;
    s->extra->members.for_each_ref([&](ValueRef& r) {
        Value* m = r.get();
        if (m && m->extra && m->extra->owner.get() == s) m->extra->owner.forget();
    });
    listed = nullptr;
    s->gc_buffered = false;
    s->refs = 0;
    ref_zero(s);
    return true;
}

// How many Values the last collection walked.
std::size_t g_walked = 0;

void mark_gray(Value* s, std::vector<Value*>& stack) {
    if (s->gc_color == kGray) return;
    s->gc_color = kGray;
    stack.push_back(s);
    while (!stack.empty()) {
        ++g_walked;
        Value* x = stack.back();
        stack.pop_back();
        for_each_child(x, [&](Value* t) {
            --t->refs;
            if (t->gc_color != kGray) {
                t->gc_color = kGray;
                stack.push_back(t);
            }
        });
    }
}

void scan_black(Value* s, std::vector<Value*>& stack) {
    s->gc_color = kBlack;
    stack.push_back(s);
    while (!stack.empty()) {
        Value* x = stack.back();
        stack.pop_back();
        for_each_child(x, [&](Value* t) {
            ++t->refs;
            if (t->gc_color != kBlack) {
                t->gc_color = kBlack;
                stack.push_back(t);
            }
        });
    }
}

void scan(Value* s, std::vector<Value*>& stack, std::vector<Value*>& black_stack) {
    stack.push_back(s);
    while (!stack.empty()) {
        Value* x = stack.back();
        stack.pop_back();
        if (x->gc_color != kGray) continue;
        if (x->refs > 0) {
            scan_black(x, black_stack);
        } else {
            x->gc_color = kWhite;
            for_each_child(x, [&](Value* t) { stack.push_back(t); });
        }
    }
}

void collect_white(Value* s, std::vector<Value*>& stack, std::vector<Value*>& garbage) {
    stack.push_back(s);
    while (!stack.empty()) {
        Value* x = stack.back();
        stack.pop_back();
        if (x->gc_color != kWhite || x->gc_buffered) continue;
        x->gc_color = kBlack;
        garbage.push_back(x);
        for_each_child(x, [&](Value* t) { stack.push_back(t); });
    }
}

}  // namespace

void* g_free_values = nullptr;

void* new_value_record(std::size_t size) {
    if (size != sizeof(Value)) return ::operator new(size);
    static BlockCarver carver;
    return carver.take(sizeof(Value), 256);
}

namespace {
[[gnu::noinline]] void free_holder(Value* v) {
    if (g_freeing) {
        try {
            g_pending.push_back(v);  // the loop below takes it: no deep recursion
        } catch (const std::bad_alloc&) {
            free_one(v);  // out of memory, as an error unwinds: freed at once instead
        }
        return;
    }
    g_freeing = true;
    free_one(v);
    while (!g_pending.empty()) {
        Value* x = g_pending.back();
        g_pending.pop_back();
        free_one(x);
    }
    g_freeing = false;
}
}  // namespace

// The common case stays apart from the loop, so that it needs no saved
// registers of its own.
void ref_zero(Value* v) {
    if (!v->gc_buffered && !v->extra && v->items.empty()) [[likely]] {
        delete v;  // holds no other Value: freeing it frees nothing else
        return;
    }
    free_holder(v);
}

void buffer_cycle_candidate(Value* v) {
    v->gc_color = kPurple;
    if (!v->gc_buffered) {
        try {
            g_roots.push_back(v);
        } catch (const std::bad_alloc&) {
            return;  // out of memory: a cycle through it is never collected
        }
        v->gc_buffered = true;
        g_cycle_candidates = g_roots.size();
        if (g_cycle_candidates >= g_cycle_threshold) need_attention();
    }
}


void collect_cycles() {
    g_walked = 0;
    std::vector<Value*> stack, black_stack, candidates;
    // Freeing lists new candidates: the list is walked by position.
    for (std::size_t i = 0; i < g_roots.size(); ++i)
        if (Value* s = g_roots[i]; s->gc_color == kPurple && s->refs > 0) free_lone_object(g_roots[i]);
    candidates.reserve(g_roots.size());
    for (Value* s : g_roots) {
        if (!s) continue;  // freed above
        if (s->gc_color == kPurple && s->refs > 0) {
            candidates.push_back(s);
            mark_gray(s, stack);
        } else {
            s->gc_buffered = false;
            if (s->gc_color == kBlack && s->refs == 0) delete s;
        }
    }
    g_roots.clear();
    g_cycle_candidates = 0;
    for (Value* s : candidates) scan(s, stack, black_stack);
    std::vector<Value*> garbage;
    for (Value* s : candidates) {
        s->gc_buffered = false;
        collect_white(s, stack, garbage);
    }
    // The counts inside a garbage cycle are already taken apart: unlink the
    // references without counting, then free every record.
    for (Value* g : garbage) forget_children(g);
    for (Value* g : garbage) delete g;
    std::size_t survivors = candidates.size() - std::min(candidates.size(), garbage.size());
    // The next collection waits for as many candidates as this one walked
    // Values that stay alive, so that a large live structure is not walked
    // over and over: each candidate pays for a bounded share of the walks.
    // Walking garbage is work well spent and does not count.
    const std::size_t live_walked = g_walked > garbage.size() ? g_walked - garbage.size() : 0;
    g_cycle_threshold = std::max({kFewestCandidates, survivors * 2, live_walked});
}

std::size_t live_value_count() { return g_live_values; }
