// Pool: fixed-size records recycled through a free list.
#pragma once
#include <algorithm>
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

// Records per new block of a free list. Blocks grow fourfold up to 4 MiB:
// a small program stays small, and a program that keeps a million records
// gets blocks large enough for huge pages (see large_alloc.cpp), so that
// first touching them costs a few page faults instead of thousands.
inline std::size_t next_block_records(std::size_t& records, std::size_t record_size) {
    constexpr std::size_t kLargest = std::size_t{4} << 20;
    const std::size_t n = records;
    if (records * record_size < kLargest) records = std::max<std::size_t>(records * 4, 1);
    if (records * record_size > kLargest) records = kLargest / record_size + 1;
    return n;
}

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
    static inline std::size_t block_records = 128;

    static void* take() {
        if (!free_slots) {
            const std::size_t n = next_block_records(block_records, sizeof(Slot));
            auto* block = static_cast<Slot*>(::operator new(n * sizeof(Slot)));
            for (std::size_t i = 0; i < n; ++i) {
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
