// Allocation hooks and the global allocation operators.
//
// Every form of the global operators (plain, array, sized, aligned, nothrow,
// hinted) is replaced here, so that a block is always released by the same
// allocator that produced it; this also keeps AddressSanitizer's
// allocation/release pairing consistent, since every block it sees comes
// from malloc (or aligned_alloc) and goes back through free.

#include "Memory/Memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <malloc.h>

namespace {

// The lines the two forms of ZorvexAlloc name in their assertion report.
constexpr int kPlainAllocLine = 125;
constexpr int kTaggedAllocLine = 106;

// The report names the hooks' unit as the game's own, "Source/Memory/Memory",
// though the library lives here, below the engine that links it.
// Prints "Out of memory:" and fails the assertion "ptr" of ZorvexAlloc in the
// platform's own words (program: file:line: function: Assertion `ptr'
// failed.). The report is written here rather than through assert(), which a
// release build compiles out: running out of memory must stop every build.
[[noreturn]] void OutOfMemory(int line)
{
  std::fputs("Out of memory:", stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "%s: Source/Memory/Memory:%d: ZorvexAlloc: Assertion `ptr' failed.\n",
               program_invocation_short_name, line);
  std::fflush(stderr);
  std::abort();
}

// A block of exactly `size` bytes from the C heap with every byte cleared;
// every allocation pays the clear, large buffers included.
void* ZeroFilled(std::size_t size, int line)
{
  void* ptr = std::malloc(size);
  if (!ptr)
    OutOfMemory(line);
  std::memset(ptr, 0, size);
  return ptr;
}

// A block aligned beyond what malloc guarantees, zero-filled, never null.
void* AlignedAlloc(std::size_t size, std::align_val_t alignment)
{
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*))
    align = sizeof(void*);
  void* ptr = nullptr;
  if (posix_memalign(&ptr, align, size == 0 ? 1 : size) != 0 || !ptr)
    OutOfMemory(kPlainAllocLine);
  std::memset(ptr, 0, size);
  return ptr;
}

} // namespace

void* ZorvexAlloc(std::size_t size, zorvex::memory::E_MEMORY_HINT)
{
  return ZeroFilled(size, kPlainAllocLine);
}

// The same block as the plain form; only its assertion report differs.
void* ZorvexAlloc(std::size_t size, zorvex::memory::E_MEMORY_HINT, std::uint32_t, const char*,
                  int)
{
  return ZeroFilled(size, kTaggedAllocLine);
}

void ZorvexFree(void* block)
{
  std::free(block);
}

void* QanAlloc(std::size_t size, int)
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}

void* QanAllocBuffer(std::size_t size)
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}

void* QanAllocDebug(std::size_t size, const char*, const char*, int)
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}

void QanFree(void* block)
{
  ZorvexFree(block);
}

// Plain and array forms.
void* operator new(std::size_t size)
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}
void* operator new[](std::size_t size)
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}

// Hinted forms: the hint is not passed on.
void* operator new(std::size_t size, zorvex::memory::E_MEMORY_HINT)
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}
void* operator new[](std::size_t size, zorvex::memory::E_MEMORY_HINT)
{
  return ZorvexAlloc(size, zorvex::memory::EMH_DEFAULT);
}

// Over-aligned forms.
void* operator new(std::size_t size, std::align_val_t alignment)
{
  return AlignedAlloc(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
  return AlignedAlloc(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
  return AlignedAlloc(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
  return AlignedAlloc(size, alignment);
}

// Every release form ends in ZorvexFree.
void operator delete(void* block) noexcept
{
  ZorvexFree(block);
}
void operator delete[](void* block) noexcept
{
  ZorvexFree(block);
}
void operator delete(void* block, std::size_t) noexcept
{
  ZorvexFree(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
  ZorvexFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
  ZorvexFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
  ZorvexFree(block);
}
void operator delete(void* block, zorvex::memory::E_MEMORY_HINT) noexcept
{
  ZorvexFree(block);
}
void operator delete[](void* block, zorvex::memory::E_MEMORY_HINT) noexcept
{
  ZorvexFree(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
  ZorvexFree(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
  ZorvexFree(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept
{
  ZorvexFree(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept
{
  ZorvexFree(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
  ZorvexFree(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
  ZorvexFree(block);
}

void ReleaseFreeHeapPages()
{
  malloc_trim(0);
}
