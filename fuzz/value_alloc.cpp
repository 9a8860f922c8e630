// Fuzz builds only: every Value comes straight from the global allocator.
//
// The interpreter carves Values from blocks and recycles them through a free
// list, which hides a use after free of a Value from AddressSanitizer: the
// slot stays addressable. The build weakens the pooled definitions in
// memory.cpp (and compiles that file without inlining, so its own calls go
// through the symbols too); these strong ones take their place, and freed
// Values go to the sanitizer's quarantine.
#include <cstddef>
#include <new>

#include "core/value.h"

void* Value::operator new(std::size_t size) { return ::operator new(size); }

void Value::operator delete(void* p) noexcept { ::operator delete(p); }
