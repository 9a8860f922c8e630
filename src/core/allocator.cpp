// The global operator new and delete.
//
// Small blocks (128 bytes or less: short texts, vectors of a few entries)
// come and go by the hundred thousand, and freeing one in a batch (the cycle
// collector frees a thousand objects at once) overflows malloc's own small
// caches into its slower paths. A freed small block whose size is known (a
// sized delete, as every container's is) is kept on a free list of its
// 16-byte size class, up to a bound, and handed out again by the next new of
// that class. Every small block is a malloc block of its class's largest
// size, so any block of a class serves any request of it, and one that
// reaches free() instead (an unsized delete, a full list) is freed as usual.
//
// Every other block goes to malloc and back to free. Large blocks are not
// marked for transparent huge pages: on a virtual machine that hands free
// memory back to its host, free 2 MiB blocks are the ones given back, so a
// fresh huge page costs the host's faults for all of its 4 KiB pages, while
// 4 KiB pages come from memory the guest still holds. Only memory freed
// moments before (the same program run twice in a row) is faster on huge
// pages.
//
// Sanitizer builds keep the sanitizer's own operator new and delete, which
// must see both ends of every allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVA_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVA_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifndef ORVA_SANITIZER_ALLOCATOR

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kSmallMost = 128, kSmallClasses = kSmallMost / 16;
constexpr std::uint32_t kKeptPerClass = 1024;

// Per thread, so that no lock is needed. A block freed by another thread than
// the one that took it serves that thread's next new.
struct SmallLists {
    void* head[kSmallClasses];
    std::uint32_t count[kSmallClasses];
};
thread_local SmallLists t_small;

// The class of a size of 1 to kSmallMost bytes; others give kSmallClasses or more.
inline std::size_t small_class(std::size_t n) { return (n - 1) >> 4; }

}  // namespace

void* operator new(std::size_t n) {
    if (const std::size_t c = small_class(n); c < kSmallClasses) {
        SmallLists& lists = t_small;
        if (void* p = lists.head[c]) {
            lists.head[c] = *static_cast<void**>(p);
            --lists.count[c];
            return p;
        }
        n = (c + 1) << 4;
    }
    for (;;) {
        void* p = std::malloc(n ? n : 1);
        if (p) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t n) noexcept {
    if (const std::size_t c = small_class(n); p && c < kSmallClasses) {
        SmallLists& lists = t_small;
        if (lists.count[c] < kKeptPerClass) {
            *static_cast<void**>(p) = lists.head[c];
            lists.head[c] = p;
            ++lists.count[c];
            return;
        }
    }
    std::free(p);
}

#endif
