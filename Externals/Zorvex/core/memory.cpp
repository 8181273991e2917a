// The engine's allocation entry points: all end in the application's hooks.

#include "zorvex/core/memory.h"

namespace zorvex::memory {

// Forwards allocations and releases without keeping any state, so whatever ZorvexAlloc returns
// reaches the caller unchecked. The debug forms also pass on the reserved value, file and line.
// The release forms, array, debug or hinted, all make the same ZorvexFree call, and a hint given
// to them is ignored.
void* allocate(std::size_t size, E_MEMORY_HINT hint)
{
  return ZorvexAlloc(size, hint);
}

void* allocateDefault(std::size_t size)
{
  return ZorvexAlloc(size, EMH_DEFAULT);
}

void* allocateDebug(std::size_t size, E_MEMORY_HINT hint, std::uint32_t reserved, const char* file,
                    int line)
{
  return ZorvexAlloc(size, hint, reserved, file, line);
}

void* allocateArrayDebug(std::size_t size, E_MEMORY_HINT hint, std::uint32_t reserved,
                         const char* file, int line)
{
  return ZorvexAlloc(size, hint, reserved, file, line);
}

void release(void* block)
{
  ZorvexFree(block);
}

void releaseArray(void* block)
{
  ZorvexFree(block);
}

void release(void* block, E_MEMORY_HINT)
{
  ZorvexFree(block);
}

void releaseArray(void* block, E_MEMORY_HINT)
{
  ZorvexFree(block);
}

void releaseDebug(void* block)
{
  ZorvexFree(block);
}

} // namespace zorvex::memory
