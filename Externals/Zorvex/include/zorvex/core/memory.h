#pragma once
// Memory hints and the allocation entry points of the engine.
//
// Every engine allocation ends in the application's hooks ZorvexAlloc and
// ZorvexFree (defined by the drivon_memory library, which zorvex_core links):
// blocks are zero-filled, and an exhausted heap stops the process with
// "Out of memory:" instead of returning null.

#include <cstddef>
#include <cstdint>
#include <new>

namespace zorvex::memory {

// What an allocation is for. The hooks ignore it; only 0 (general) and the
// streamed resource image's main block are used.
enum E_MEMORY_HINT : std::int32_t
{
  EMH_DEFAULT = 0,
  EMH_RESOURCE_IMAGE = 0x400,
};

} // namespace zorvex::memory

// The application's allocation hooks. The size is a native size_t so that no
// request is ever cut short; the block is zero-filled over `size` bytes.
void* ZorvexAlloc(std::size_t size, zorvex::memory::E_MEMORY_HINT hint);
// Tagged form: the four extra arguments are ignored.
void* ZorvexAlloc(std::size_t size, zorvex::memory::E_MEMORY_HINT hint, std::uint32_t reserved,
                  const char* file, int line);
// Null is accepted and does nothing.
void ZorvexFree(void* block);

// Hinted allocation operators, used in front of engine constructor calls:
// `new (zorvex::memory::EMH_DEFAULT) CThing(...)`. Release with plain delete.
void* operator new(std::size_t size, zorvex::memory::E_MEMORY_HINT hint);
void* operator new[](std::size_t size, zorvex::memory::E_MEMORY_HINT hint);
void operator delete(void* block, zorvex::memory::E_MEMORY_HINT hint) noexcept;
void operator delete[](void* block, zorvex::memory::E_MEMORY_HINT hint) noexcept;

namespace zorvex::memory {

// Raw buffers, string bodies, pools: ZorvexAlloc(size, hint).
void* allocate(std::size_t size, E_MEMORY_HINT hint = EMH_DEFAULT);
// ZorvexAlloc(size, 0).
void* allocateDefault(std::size_t size);
// Debug entry points: all arguments go unchanged to the tagged ZorvexAlloc.
void* allocateDebug(std::size_t size, E_MEMORY_HINT hint, std::uint32_t reserved, const char* file,
                    int line);
void* allocateArrayDebug(std::size_t size, E_MEMORY_HINT hint, std::uint32_t reserved,
                         const char* file, int line);

// Release entry points: all end in ZorvexFree; null is passed through.
void release(void* block);
void releaseArray(void* block);
void release(void* block, E_MEMORY_HINT hint);
void releaseArray(void* block, E_MEMORY_HINT hint);
void releaseDebug(void* block);

} // namespace zorvex::memory
