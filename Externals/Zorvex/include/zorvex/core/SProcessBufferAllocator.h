#pragma once
// The process buffer heap: one preallocated region from which short-lived
// work buffers are cut in stack order, with a fallback to the general heap,
// and the standard-library allocator over it.

#include <cstddef>
#include <limits>
#include <type_traits>

#include "zorvex/ILogger.h"
#include "zorvex/core/memory.h"

namespace zorvex::core {

// Cuts a block of `size` bytes from the top of the heap. When it does not fit
// (or no heap exists): a general-heap block if the fallback flag is set, else
// null. The block is not cleared.
void* allocProcessBuffer(std::size_t size);
// Returns a block to the heap, or to the general heap when it lies outside
// the region. Null is ignored.
void freeProcessBuffer(void* block);

bool getProcessBufferHeapFallback();
bool isProcessBufferHeapFallbackEnabled();
void setProcessBufferHeapFallback(bool enabled);

// Bytes between begin and end.
std::size_t getProcessBufferHeapCapacity();
// The largest request that still fits (0 when none does).
std::size_t getProcessBufferHeapAvailable();

// Re-creates the heap with `size` bytes (rounded up to a multiple of 4).
// 0: done (or the capacity already matched); 1: blocks in use, nothing
// changed; 2: no memory, no heap exists afterwards.
int resizeProcessBufferHeap(std::size_t size);

// Lists the blocks in use as "0x%08lx: %8d" (address, usable bytes) through
// `logger` when given; returns their number.
int dumpProcessBufferHeap(ILogger* logger, ELOG_LEVEL level);

// The size a request uses to create the heap lazily when none exists (0 at
// start: no lazy creation).
void setProcessBufferHeapConfiguredSize(std::size_t size);

// Module callback of the heap: creates the 0x20000-byte heap at start,
// reports leaks and frees it at stop.
void processBufferHeapLifetime(bool start);
// Final clean-up at process exit, after every device is gone.
void processBufferHeapAtExit();

template <class T>
struct SProcessBufferAllocator
{
  using value_type = T;
  using is_always_equal = std::true_type;

  template <class U>
  struct rebind
  {
    using other = SProcessBufferAllocator<U>;
  };

  SProcessBufferAllocator() noexcept = default;
  template <class U>
  SProcessBufferAllocator(const SProcessBufferAllocator<U>&) noexcept
  {
  }

  // Never null: a request the heap cannot serve (fallback flag clear)
  // comes from the general heap, which freeProcessBuffer tells apart by its
  // address.
  T* allocate(std::size_t n)
  {
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / sizeof(T);
    const std::size_t bytes = n > limit ? std::numeric_limits<std::size_t>::max() : n * sizeof(T);
    void* block = n > limit ? nullptr : allocProcessBuffer(bytes);
    if (!block)
      block = memory::allocate(bytes, memory::EMH_DEFAULT);
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t) noexcept { freeProcessBuffer(p); }

  template <class U>
  bool operator==(const SProcessBufferAllocator<U>&) const noexcept
  {
    return true;
  }
  template <class U>
  bool operator!=(const SProcessBufferAllocator<U>&) const noexcept
  {
    return false;
  }
};

} // namespace zorvex::core
