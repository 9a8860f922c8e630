// Pool: fixed-size records recycled through a free list.
#pragma once
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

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

// Records per new block of a free list. Blocks grow fourfold up to just
// under 8 MiB: a small program stays small, and a program that keeps a
// million records takes few blocks.
inline std::size_t next_block_records(std::size_t& records, std::size_t record_size) {
    constexpr std::size_t kLargest = std::size_t{8} << 20;
    const std::size_t n = records;
    if (records * record_size < kLargest / 2) records = std::max<std::size_t>(records * 4, 1);
    if (records * record_size > kLargest / 2) records = kLargest / record_size;
    return n;
}

// Hands out fresh records from the newest block one by one, so that the
// block's pages are touched only as records are taken. Every block is
// listed for good: records left over at exit stay reachable.
struct BlockCarver {
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;
    std::size_t records = 0;

    void* take(std::size_t record_size, std::size_t first_records) {
        if (next == end) {
            if (records == 0) records = first_records;
            const std::size_t n = next_block_records(records, record_size);
            next = static_cast<unsigned char*>(::operator new(n * record_size));
            end = next + n * record_size;
            blocks().push_back(next);
        }
        void* r = next;
        next += record_size;
        return r;
    }
    static std::vector<void*>& blocks() {
        static auto* all = new std::vector<void*>();
        return *all;
    }
};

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
    static inline BlockCarver carver;

    static void* take() {
        if (!free_slots) return carver.take(sizeof(Slot), 128);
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
