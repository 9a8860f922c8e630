// Pool: fixed-size records recycled through a free list.
#pragma once
#include <cstddef>
#include <new>

// Side records of Values and table bodies come and go as often as Values
// do; a free list per record type saves the general allocator's work.
// Blocks are never returned: the pool is as large as the most records ever
// alive at once. Sanitizer builds allocate each record on its own, so that
// a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define ORVA_POOL_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVA_POOL_PLAIN 1
#endif
#endif

template <class T>
struct Pool {
#ifdef ORVA_POOL_PLAIN
    static void* take() { return ::operator new(sizeof(T)); }
    static void give(void* p) noexcept { ::operator delete(p); }
#else
    union Slot {
        Slot* next;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static inline Slot* free_slots = nullptr;

    static void* take() {
        if (!free_slots) {
            constexpr std::size_t kSlots = 128;
            auto* block = static_cast<Slot*>(::operator new(kSlots * sizeof(Slot)));
            for (std::size_t i = 0; i < kSlots; ++i) {
                block[i].next = free_slots;
                free_slots = &block[i];
            }
        }
        Slot* slot = free_slots;
        free_slots = slot->next;
        return slot;
    }
    static void give(void* p) noexcept {
        auto* slot = static_cast<Slot*>(p);
        slot->next = free_slots;
        free_slots = slot;
    }
#endif
};
