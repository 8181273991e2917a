/*
 * Checks the allocation hooks from outside: blocks come back zero-filled, null can be released,
 * zero-byte requests give separate blocks, and an impossible request stops the process with a
 * report. The zero checks first fill and free blocks of the same size through the C library, so
 * that a reused block would still show the old bytes. The exhaustion checks run in child
 * processes, because a correct hook does not return there, and compare the printed text with a
 * pattern.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <unistd.h>

#include "Memory/Memory.h"

// Under the address sanitizer an impossible request must come back as null
// (as from the C library) so that the hook's own out-of-memory stop runs.
extern "C" const char* __asan_default_options()
{
  return "allocator_may_return_null=1";
}

namespace {

// Shared by the Bytes member and the list of request sizes.
constexpr std::size_t kBytes = 200;

// An object whose constructor leaves its members unset.
struct Unset
{
  // Written out and empty, so it stores nothing: a zero read from a new object can come from the
  // allocation alone.
  Unset() {}
  int Slot;
  float Range[3];
  void* Pointer;
  char Bytes[kBytes];
};

// 64 is above the usual default alignment of operator new, so from C++17 on these objects go
// through the aligned forms of new and delete.
struct alignas(64) OverAligned
{
  OverAligned() {}
  int Value[40];
};

bool allZero(const void* block, std::size_t size)
{
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != 0)
      return false;
  return true;
}

// Leaves recently freed blocks of this size full of non-zero bytes, so that
// a reused block shows whether the hooks clear it.
void dirtyHeap(std::size_t size)
{
  for (int i = 0; i < 4; ++i)
  {
    void* block = std::malloc(size);
    std::memset(block, 0xAB, size);
    std::free(block);
  }
}

// Pairs each way to allocate with the release that belongs to it, since a block has to go back
// through its own family of functions.
struct EntryPoint
{
  const char* name;
  std::function<void*(std::size_t)> allocate;
  std::function<void(void*)> release;
};

TEST(MemoryHooks, EveryEntryPointReturnsZeroFilledBlocks)
{
  const EntryPoint entries[] = {
    {"ZorvexAlloc", [](std::size_t n) { return ZorvexAlloc(n, zorvex::memory::EMH_DEFAULT); }, ZorvexFree},
    {"ZorvexAlloc with a hint", [](std::size_t n) { return ZorvexAlloc(n, zorvex::memory::EMH_RESOURCE_IMAGE); }, ZorvexFree},
    {"ZorvexAlloc tagged", [](std::size_t n) { return ZorvexAlloc(n, zorvex::memory::EMH_DEFAULT, 7, "file.cpp", 10); }, ZorvexFree},
    {"QanAlloc", [](std::size_t n) { return QanAlloc(n, 3); }, QanFree},
    {"QanAllocBuffer", [](std::size_t n) { return QanAllocBuffer(n); }, QanFree},
    {"QanAllocDebug", [](std::size_t n) { return QanAllocDebug(n, "vorbis.c", "setup", 42); }, QanFree},
    {"operator new", [](std::size_t n) { return ::operator new(n); }, [](void* p) { ::operator delete(p); }},
    {"operator new[]", [](std::size_t n) { return ::operator new[](n); }, [](void* p) { ::operator delete[](p); }},
    {"nothrow new", [](std::size_t n) { return ::operator new(n, std::nothrow); }, [](void* p) { ::operator delete(p, std::nothrow); }},
    {"hinted new", [](std::size_t n) { return ::operator new(n, zorvex::memory::EMH_DEFAULT); }, [](void* p) { ::operator delete(p); }},
    {"hinted new[] with a non-zero hint", [](std::size_t n) { return ::operator new[](n, zorvex::memory::EMH_RESOURCE_IMAGE); }, [](void* p) { ::operator delete[](p); }},
    {"engine allocate", [](std::size_t n) { return zorvex::memory::allocate(n, zorvex::memory::EMH_RESOURCE_IMAGE); }, [](void* p) { zorvex::memory::release(p); }},
  };
  for (const EntryPoint& entry : entries)
  {
    for (std::size_t size : {std::size_t(1), std::size_t(24), kBytes, std::size_t(5000)})
    {
      // Has to come directly before the allocation and use the same size, or the allocator is less
      // likely to hand back one of the dirtied blocks.
      dirtyHeap(size);
      void* block = entry.allocate(size);
      ASSERT_NE(block, nullptr) << entry.name;
      EXPECT_TRUE(allZero(block, size)) << entry.name << ", " << size << " bytes";
      entry.release(block);
    }
  }
}

TEST(MemoryHooks, ObjectsReadZeroInMembersTheirConstructorLeavesUnset)
{
  dirtyHeap(sizeof(Unset));
  auto* plain = new Unset;
  auto* hinted = new (zorvex::memory::EMH_RESOURCE_IMAGE) Unset;
  auto* array = new Unset[3];
  // For the array the first and last elements stand for the whole block; the last one shows that
  // clearing covers more than one object's size.
  for (const Unset* object : {plain, hinted, &array[0], &array[2]})
  {
    EXPECT_EQ(object->Slot, 0);
    EXPECT_EQ(object->Range[2], 0.0f);
    EXPECT_EQ(object->Pointer, nullptr);
    EXPECT_TRUE(allZero(object->Bytes, kBytes));
  }
  delete plain;
  delete hinted;
  delete[] array;

  auto* aligned = new OverAligned;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
  EXPECT_TRUE(allZero(aligned->Value, sizeof aligned->Value));
  delete aligned;
  auto* alignedArray = new OverAligned[2];
  // The address of element 0 is tested, so the array form has to align the elements themselves and
  // not just the start of its block.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(alignedArray) % 64, 0u);
  delete[] alignedArray;
}

TEST(MemoryHooks, ReleasingNullDoesNothing)
{
  ZorvexFree(nullptr);
  QanFree(nullptr);
  zorvex::memory::release(nullptr);
  zorvex::memory::releaseArray(nullptr);
  ::operator delete(nullptr);
  ::operator delete[](nullptr);
  ::operator delete(nullptr, zorvex::memory::EMH_DEFAULT);
  ::operator delete[](nullptr, zorvex::memory::EMH_DEFAULT);
  // The cast gives the delete expression a typed null pointer, for which the language guarantees
  // no effect.
  delete static_cast<Unset*>(nullptr);
}

TEST(MemoryHooks, ZeroByteRequestsReturnDistinctBlocks)
{
  void* a = ZorvexAlloc(0, zorvex::memory::EMH_DEFAULT);
  void* b = ::operator new(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Both blocks are still held at this point; had the first been freed earlier, the second could
  // rightly reuse its address.
  EXPECT_NE(a, b);
  ZorvexFree(a);
  ::operator delete(b);
}

TEST(MemoryHooksDeathTest, ExhaustedHeapPrintsOutOfMemoryAndStops)
{
  // The message goes to standard output; the death test reads standard
  // error, so the child sends one into the other.
  const auto exhaust = [](std::function<void*()> allocate) {
    // Flushed before the redirection, so that text buffered earlier does not end up in the stream
    // the pattern is matched against.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    allocate();
    // Reached when the allocation came back. The statement then ends without dying, which fails
    // the death test, and this word appears in its output.
    std::fputs("returned\n", stderr);
  };
  // Computed at run time: the compiler would reject the constant.
  volatile std::size_t hugeValue = std::numeric_limits<std::size_t>::max() - 4096;
  // The largest size less 4096: far beyond any heap, yet a hook that adds a few bytes of its own
  // does not wrap round to a small request.
  const std::size_t huge = hugeValue;
  // Each form names its own line of the allocation unit in the report; the
  // engine's debug entry points end in the tagged form.
  struct Case
  {
    const char* name;
    std::function<void*()> allocate;
    const char* report;
  };
  // The line numbers are part of the expected text, so moving the assertion in the allocation unit
  // means changing them here. The dots around ptr match whichever quote character is printed.
  const char* plain = "Out of memory:.*: Source/Memory/Memory:125: ZorvexAlloc: Assertion .ptr. failed";
  const char* tagged = "Out of memory:.*: Source/Memory/Memory:106: ZorvexAlloc: Assertion .ptr. failed";
  const Case cases[] = {
    {"ZorvexAlloc", [&] { return ZorvexAlloc(huge, zorvex::memory::EMH_DEFAULT); }, plain},
    {"operator new", [&] { return ::operator new(huge); }, plain},
    {"QanAllocBuffer", [&] { return QanAllocBuffer(huge); }, plain},
    {"tagged ZorvexAlloc", [&] { return ZorvexAlloc(huge, zorvex::memory::EMH_DEFAULT, 0, "a.cpp", 3); }, tagged},
    {"engine debug allocation", [&] { return zorvex::memory::allocateDebug(huge, zorvex::memory::EMH_DEFAULT, 0, "a.cpp", 3); }, tagged},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The redirection done by exhaust happens in the child process, so the test program's own
    // standard output stays as it was.
    EXPECT_DEATH(exhaust(c.allocate), c.report);
  }
}

} // namespace
