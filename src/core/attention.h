// Whether the run loop may have something to look after before the next
// line: a Ctrl-C, a cycle collection that is due, or a Value that may hold
// fields its type does not use (see between_lines in executor.cpp). Set
// wherever one of them arises, cleared by the loop once it has looked, so
// that a line costs one load while none is pending.
#pragma once
#include <atomic>

// Atomic because the Ctrl-C handler sets it too.
inline std::atomic<bool> g_attention{false};
inline void need_attention() { g_attention.store(true, std::memory_order_relaxed); }
