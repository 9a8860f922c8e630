// Large blocks on transparent huge pages.
//
// A fresh block of many megabytes (a long text a built-in returns, a file's
// content) is faulted in page by page as it is first written. With 4 KiB pages
// that is one fault per 4 KiB, and on a virtual machine each fault costs
// microseconds: for a 67 MB base64 text the faults took several times as long
// as the encoding itself. A block of 4 MiB or more is therefore handed out on
// a 2 MiB boundary inside a somewhat larger malloc block, and its whole 2 MiB
// pages are marked for huge pages before anything touches them, so that the
// kernel backs them with 2 MiB pages where it can (the cost: at most one
// partly used 2 MiB page per block). The blocks still come from malloc, so
// that memory freed by one large block serves the next one while it is warm,
// as it would without this file.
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
// Every other block goes to malloc and back to free as before. Sanitizer
// builds keep the sanitizer's own operator new and delete, which must see both
// ends of every allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVA_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVA_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifndef ORVA_SANITIZER_ALLOCATOR

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The large blocks handed out and not yet returned: where each starts, and
// the malloc block around it. There are few: each holds 4 MiB or more. When
// the table is full, further large blocks are ordinary ones.
struct Placed {
    std::uintptr_t start = 0;  // 0: a free entry
    void* malloc_block = nullptr;
};
constexpr std::size_t kPlacedMax = 256;
Placed g_placed[kPlacedMax];
std::atomic<std::size_t> g_placed_count{0};
std::mutex g_placed_mutex;

bool on_huge_page_boundary(std::uintptr_t a) { return (a & (kHugePage - 1)) == 0; }

void* large_block(std::size_t n) {
    if (n > SIZE_MAX - 2 * kHugePage) return nullptr;
    const std::size_t span = (n + kHugePage - 1) & ~(kHugePage - 1);
    std::lock_guard<std::mutex> lock(g_placed_mutex);
    Placed* entry = nullptr;
    for (Placed& e : g_placed)
        if (e.start == 0) {
            entry = &e;
            break;
        }
    if (!entry) return std::malloc(n);
    void* block = std::malloc(span + kHugePage);
    if (!block) return nullptr;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
#ifdef MADV_HUGEPAGE
    // Only advice: a kernel without huge pages refuses it, and the block
    // stays an ordinary one.
    madvise(reinterpret_cast<void*>(start), span, MADV_HUGEPAGE);
#endif
    *entry = {start, block};
    g_placed_count.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void*>(start);
}

void release(void* p) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    // An ordinary block seldom starts on a 2 MiB boundary: only those are
    // looked up.
    if (a != 0 && on_huge_page_boundary(a) && g_placed_count.load(std::memory_order_relaxed) != 0) {
        std::lock_guard<std::mutex> lock(g_placed_mutex);
        for (Placed& e : g_placed)
            if (e.start == a) {
                p = e.malloc_block;
                e = {};
                g_placed_count.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
    }
    std::free(p);
}

}  // namespace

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
        void* p = n >= kLargeBlock ? large_block(n) : std::malloc(n ? n : 1);
        if (p) return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept { release(p); }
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
    release(p);
}

#endif
