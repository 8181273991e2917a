// The process buffer heap.
//
// One region of 32-bit words: a sentinel word holding 0, then the usable
// words [begin, end). Blocks are cut from `top` upwards; each block is a
// header word, the caller's bytes rounded up to whole words, and a footer
// word, both holding the block's length in words (positive in use, negative
// free). The callers keep pointers and doubles in their blocks, which on a
// 64-bit machine need eight bytes' alignment: every block spans an even
// number of words, so with the region's first header four bytes past an
// eight-byte boundary every block's bytes start on one. Releases pop free blocks off the top or merge them with free
// neighbours, so no two adjacent blocks are free and the block just below
// top is always in use.

#include "zorvex/core/SProcessBufferAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zorvex/core/log.h"
#include "zorvex/core/moduleCallbacks.h"

namespace zorvex::core {

namespace {

using Word = std::int32_t;

constexpr std::size_t kDefaultHeapSize = 0x20000;
// Block lengths are stored in signed 32-bit words.
constexpr std::size_t kMaxHeapBytes = std::size_t(0x7fffffff) * 4 - 16;

Word* heapBegin = nullptr;
Word* heapEnd = nullptr;
Word* heapTop = nullptr;
std::size_t configuredSize = 0;
bool fallbackEnabled = true;

// A region discarded while blocks were still in use (a device ended with
// leaked buffers). It stays allocated so that those blocks remain valid, and
// is returned to the general heap when the last of them is released.
struct SRetiredRegion
{
  Word* begin;
  Word* end;
  std::size_t liveBlocks;
};
constexpr int kMaxRetiredRegions = 8;
SRetiredRegion retiredRegions[kMaxRetiredRegions];
int retiredCount = 0;

std::size_t roundUp4(std::size_t size)
{
  return size > kMaxHeapBytes ? kMaxHeapBytes + 4 : (size + 3) & ~std::size_t(3);
}

bool contains(const Word* begin, const Word* end, const void* p)
{
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  return address >= reinterpret_cast<std::uintptr_t>(begin) &&
         address < reinterpret_cast<std::uintptr_t>(end);
}

// Creates the region; false when the size cannot be represented.
bool createHeap(std::size_t roundedSize)
{
  if (roundedSize > kMaxHeapBytes)
    return false;
  auto* region = static_cast<Word*>(memory::allocate(roundedSize + 4, memory::EMH_DEFAULT));
  region[0] = 0;
  heapBegin = region + 1;
  heapEnd = heapBegin + roundedSize / 4;
  heapTop = heapBegin;
  return true;
}

void forgetHeap()
{
  heapBegin = heapEnd = heapTop = nullptr;
}

void destroyHeap()
{
  if (heapBegin)
    memory::release(heapBegin - 1);
  forgetHeap();
}

// Calls `visit(address, usableBytes)` for every block in use, in address
// order; returns their number.
template <class Visit>
int walkBlocksInUse(Word* begin, Word* top, Visit visit)
{
  int count = 0;
  for (Word* block = begin; block < top;)
  {
    const Word length = *block;
    if (length == 0)
      break; // Corrupted heap: stop rather than loop.
    if (length < 0)
    {
      block += -length;
      continue;
    }
    ++count;
    visit(block + 1, length * 4 - 8);
    block += length;
  }
  return count;
}

void logBlocks(ILogger* logger, ELOG_LEVEL level, Word* begin, Word* top)
{
  walkBlocksInUse(begin, top, [&](const Word* address, int bytes) {
    if (!logger)
      return;
    char line[64];
    std::snprintf(line, sizeof line, "0x%08lx: %8d",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)), bytes);
    logger->log(line, level);
  });
}

// Discards the current heap whose blocks are still in use: keeps its memory
// until they are all released (or the process ends).
void retireHeap()
{
  const std::size_t live = static_cast<std::size_t>(
    walkBlocksInUse(heapBegin, heapTop, [](const Word*, int) {}));
  if (live == 0 || retiredCount == kMaxRetiredRegions)
  {
    destroyHeap();
    return;
  }
  retiredRegions[retiredCount++] = {heapBegin, heapEnd, live};
  forgetHeap();
}

// True when `p` belonged to a retired region (and was accounted for).
bool releaseRetired(void* p)
{
  for (int i = 0; i < retiredCount; ++i)
  {
    SRetiredRegion& region = retiredRegions[i];
    if (!contains(region.begin, region.end, p))
      continue;
    if (--region.liveBlocks == 0)
    {
      memory::release(region.begin - 1);
      region = retiredRegions[--retiredCount];
    }
    return true;
  }
  return false;
}

bool blocksInUse()
{
  return heapBegin && heapBegin < heapTop;
}

struct SRegistration
{
  SRegistration()
  {
    registerModuleCallback(&processBufferHeapLifetime);
    std::atexit(&processBufferHeapAtExit);
  }
} registration;

} // namespace

void* allocProcessBuffer(std::size_t size)
{
  if (!heapBegin && roundUp4(configuredSize) != 0)
    createHeap(roundUp4(configuredSize));

  std::size_t words = size / 4 + (size % 4 != 0) + 2;
  words += words & 1;
  if (!heapBegin || static_cast<std::size_t>(heapEnd - heapTop) < words)
    return fallbackEnabled ? memory::allocate(size, memory::EMH_DEFAULT) : nullptr;

  const Word length = static_cast<Word>(words);
  heapTop[0] = length;
  heapTop[length - 1] = length;
  void* block = heapTop + 1;
  heapTop += length;
  return block;
}

void freeProcessBuffer(void* block)
{
  if (!block)
    return;
  if (!contains(heapBegin, heapTop, block))
  {
    if (!contains(heapBegin, heapEnd, block) && !releaseRetired(block))
      memory::release(block);
    return;
  }

  Word* header = static_cast<Word*>(block) - 1;
  Word length = *header;
  // A block released twice (or a pointer that is not a block address) is
  // ignored rather than allowed to corrupt the heap.
  if (length <= 0 || header + length > heapTop || header[length - 1] != length)
    return;
  header[0] = -length;
  header[length - 1] = -length;

  if (heapTop[-1] < 0)
  {
    heapTop += heapTop[-1];
    // The sentinel word (0) below begin stops this at the bottom.
    if (heapTop[-1] < 0)
      heapTop += heapTop[-1];
    return;
  }

  Word* start = header;
  if (start[-1] < 0)
  {
    const Word lower = -start[-1];
    start -= lower;
    length += lower;
    start[0] = -length;
    start[length - 1] = -length;
  }
  Word* upper = start + length;
  if (upper < heapTop && upper[0] < 0)
  {
    length += -upper[0];
    start[0] = -length;
    start[length - 1] = -length;
  }
}

bool getProcessBufferHeapFallback()
{
  return fallbackEnabled;
}

bool isProcessBufferHeapFallbackEnabled()
{
  return fallbackEnabled;
}

void setProcessBufferHeapFallback(bool enabled)
{
  fallbackEnabled = enabled;
}

std::size_t getProcessBufferHeapCapacity()
{
  return heapBegin ? static_cast<std::size_t>(heapEnd - heapBegin) * 4 : 0;
}

std::size_t getProcessBufferHeapAvailable()
{
  if (!heapBegin)
    return 0;
  // Blocks span an even number of words.
  const std::size_t free = (static_cast<std::size_t>(heapEnd - heapTop) & ~std::size_t(1)) * 4;
  return free > 8 ? free - 8 : 0;
}

int resizeProcessBufferHeap(std::size_t size)
{
  const std::size_t rounded = roundUp4(size);
  if (heapBegin)
  {
    if (getProcessBufferHeapCapacity() == rounded)
      return 0;
    if (blocksInUse())
      return 1;
    destroyHeap();
  }
  if (rounded == 0)
    return 0;
  return createHeap(rounded) ? 0 : 2;
}

int dumpProcessBufferHeap(ILogger* logger, ELOG_LEVEL level)
{
  if (!heapBegin)
    return 0;
  int count = 0;
  logBlocks(logger, level, heapBegin, heapTop);
  count = walkBlocksInUse(heapBegin, heapTop, [](const Word*, int) {});
  return count;
}

void setProcessBufferHeapConfiguredSize(std::size_t size)
{
  configuredSize = size;
}

void processBufferHeapLifetime(bool start)
{
  if (start)
  {
    if (heapBegin && (getProcessBufferHeapCapacity() == kDefaultHeapSize || blocksInUse()))
      return;
    destroyHeap();
    createHeap(kDefaultHeapSize);
    return;
  }
  if (!heapBegin)
    return;
  if (heapEnd > heapBegin && blocksInUse())
  {
    if (ILogger* logger = getGlobalLogger())
    {
      logger->log("Freeing process buffer heap would fail due to the following allocated blocks:",
                  ELL_ERROR);
      logBlocks(logger, ELL_ERROR, heapBegin, heapTop);
      logger->log("Freeing anyways (at Zorvex exit)", ELL_ERROR);
    }
    retireHeap();
    return;
  }
  destroyHeap();
}

void processBufferHeapAtExit()
{
  if (blocksInUse())
  {
    if (ILogger* logger = getGlobalLogger())
    {
      logger->log("Destroying process buffer heap with allocated blocks:", ELL_ERROR);
      logBlocks(logger, ELL_ERROR, heapBegin, heapTop);
    }
  }
  destroyHeap();
  while (retiredCount > 0)
    memory::release(retiredRegions[--retiredCount].begin - 1);
}

} // namespace zorvex::core
