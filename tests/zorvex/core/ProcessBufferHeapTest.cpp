#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "LoggerFakes.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/core/moduleCallbacks.h"

namespace core = zorvex::core;

namespace {

constexpr std::size_t kHeapBytes = 256;

// A small heap of its own for each test; the state is restored afterwards.
class ProcessBufferHeap : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_EQ(core::resizeProcessBufferHeap(0), 0);
    ASSERT_EQ(core::resizeProcessBufferHeap(kHeapBytes), 0);
    core::setProcessBufferHeapFallback(false);
  }
  void TearDown() override
  {
    core::setProcessBufferHeapFallback(true);
    EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, zorvex::ELL_ERROR), 0) << "blocks left in use";
    EXPECT_EQ(core::resizeProcessBufferHeap(0), 0);
    core::setGlobalLogger(nullptr);
  }

  // Bytes used by blocks so far (free ones included until they pop).
  static std::size_t used() { return core::getProcessBufferHeapCapacity() - 8 - core::getProcessBufferHeapAvailable(); }
};

TEST_F(ProcessBufferHeap, BlockSpansHeaderWordsAndFooter)
{
  struct Case
  {
    std::size_t request;
    std::size_t words;
  };
  // Blocks span an even number of words, so that every block's bytes start
  // on an eight-byte boundary, as the pointers and doubles kept in them need.
  const Case cases[] = {{0, 2}, {1, 4}, {3, 4}, {4, 4}, {5, 4}, {8, 4}, {10, 6}, {13, 6}};
  for (const Case& c : cases)
  {
    void* block = core::allocProcessBuffer(c.request);
    ASSERT_NE(block, nullptr) << c.request;
    EXPECT_EQ(used(), c.words * 4) << "request of " << c.request << " bytes";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
    core::freeProcessBuffer(block);
    EXPECT_EQ(used(), 0u);
  }

  // Two 0-byte requests still get distinct addresses.
  void* a = core::allocProcessBuffer(0);
  void* b = core::allocProcessBuffer(0);
  EXPECT_NE(a, b);
  core::freeProcessBuffer(b);
  core::freeProcessBuffer(a);
}

TEST_F(ProcessBufferHeap, ReleaseInAnyOrderEmptiesTheHeap)
{
  // Each case allocates blocks of these sizes, releases them in the given
  // order and checks how many bytes are still held after each release.
  struct Case
  {
    const char* name;
    std::vector<std::size_t> sizes;
    std::vector<int> order;
    std::vector<std::size_t> usedAfter;
  };
  // Sizes 4, 8, 12, 16 span 4, 4, 6 and 6 words.
  const Case cases[] = {
    {"stack order", {4, 8, 12}, {2, 1, 0}, {32, 16, 0}},
    {"B, A, C", {4, 8, 12}, {1, 0, 2}, {56, 56, 0}},
    {"A first, then B pops both", {4, 8}, {0, 1}, {32, 0}},
    {"merge lower then upper", {4, 8, 12, 16}, {1, 2, 0, 3}, {80, 80, 80, 0}},
    {"merge both neighbours", {4, 8, 12, 16}, {0, 2, 1, 3}, {80, 80, 80, 0}},
    {"top pops a free block below", {4, 8, 12}, {1, 2, 0}, {56, 16, 0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::vector<void*> blocks;
    for (std::size_t size : c.sizes)
    {
      blocks.push_back(core::allocProcessBuffer(size));
      ASSERT_NE(blocks.back(), nullptr);
      std::memset(blocks.back(), 0x5a, size);
    }
    for (std::size_t i = 0; i < c.order.size(); ++i)
    {
      core::freeProcessBuffer(blocks[static_cast<std::size_t>(c.order[i])]);
      EXPECT_EQ(used(), c.usedAfter[i]) << "after release " << i;
    }
    EXPECT_EQ(core::getProcessBufferHeapAvailable(), kHeapBytes - 8);
  }
}

TEST_F(ProcessBufferHeap, MergedHoleIsNotReusedButReclaimedWithTheTop)
{
  void* a = core::allocProcessBuffer(4);
  void* b = core::allocProcessBuffer(4);
  void* c = core::allocProcessBuffer(4);
  core::freeProcessBuffer(a);
  core::freeProcessBuffer(b);
  EXPECT_EQ(core::dumpProcessBufferHeap(nullptr, zorvex::ELL_ERROR), 1);
  // New blocks come from the top, above the live block.
  void* d = core::allocProcessBuffer(4);
  EXPECT_GT(d, c);
  core::freeProcessBuffer(c);
  core::freeProcessBuffer(d);
  EXPECT_EQ(used(), 0u);
}

TEST_F(ProcessBufferHeap, RequestThatDoesNotFitUsesFallbackOrFails)
{
  void* live = core::allocProcessBuffer(16);
  const std::size_t available = core::getProcessBufferHeapAvailable();
  void* exact = core::allocProcessBuffer(available);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(core::getProcessBufferHeapAvailable(), 0u);
  core::freeProcessBuffer(exact);

  EXPECT_EQ(core::allocProcessBuffer(available + 1), nullptr);

  core::setProcessBufferHeapFallback(true);
  EXPECT_TRUE(core::getProcessBufferHeapFallback());
  auto* general = static_cast<char*>(core::allocProcessBuffer(4096));
  ASSERT_NE(general, nullptr);
  std::memset(general, 1, 4096);
  EXPECT_EQ(core::getProcessBufferHeapAvailable(), available); // heap untouched
  core::freeProcessBuffer(general); // back to the general heap
  core::freeProcessBuffer(live);
}

TEST(ProcessBufferHeapWithoutRegion, RequestsGoToTheGeneralHeapOrFail)
{
  ASSERT_EQ(core::resizeProcessBufferHeap(0), 0);
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), 0u);
  core::setProcessBufferHeapFallback(false);
  EXPECT_EQ(core::allocProcessBuffer(8), nullptr);
  core::setProcessBufferHeapFallback(true);
  void* block = core::allocProcessBuffer(8);
  ASSERT_NE(block, nullptr);
  core::freeProcessBuffer(block);
  core::freeProcessBuffer(nullptr);

  // A configured size creates the heap on the first request.
  core::setProcessBufferHeapConfiguredSize(61);
  block = core::allocProcessBuffer(8);
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), 64u);
  core::freeProcessBuffer(block);
  core::setProcessBufferHeapConfiguredSize(0);
  EXPECT_EQ(core::resizeProcessBufferHeap(0), 0);
}

TEST_F(ProcessBufferHeap, ResizeKeepsLiveBlocks)
{
  auto* live = static_cast<char*>(core::allocProcessBuffer(8));
  std::memcpy(live, "content", 8);
  EXPECT_EQ(core::resizeProcessBufferHeap(kHeapBytes - 3), 0); // rounds to the same capacity
  EXPECT_EQ(core::resizeProcessBufferHeap(kHeapBytes * 2), 1);
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), kHeapBytes);
  EXPECT_STREQ(live, "content");
  core::freeProcessBuffer(live);

  EXPECT_EQ(core::resizeProcessBufferHeap(kHeapBytes * 2 + 1), 0);
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), kHeapBytes * 2 + 4);
  EXPECT_EQ(core::resizeProcessBufferHeap(std::size_t(1) << 40), 2);
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), 0u);
}

TEST_F(ProcessBufferHeap, DumpListsBlocksInUseInAddressOrder)
{
  void* a = core::allocProcessBuffer(1);
  void* b = core::allocProcessBuffer(10);
  void* c = core::allocProcessBuffer(20);
  core::freeProcessBuffer(b);

  coretest::RecordingLogger logger;
  EXPECT_EQ(core::dumpProcessBufferHeap(&logger, zorvex::ELL_WARNING), 2);
  char expectA[64], expectC[64];
  std::snprintf(expectA, sizeof expectA, "0x%08lx: %8d", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(a)), 8);
  std::snprintf(expectC, sizeof expectC, "0x%08lx: %8d", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(c)), 24);
  ASSERT_EQ(logger.Lines.size(), 2u);
  EXPECT_EQ(logger.Lines[0].Text, expectA);
  EXPECT_EQ(logger.Lines[1].Text, expectC);
  EXPECT_EQ(logger.Lines[0].Level, zorvex::ELL_WARNING);
  core::freeProcessBuffer(c);
  core::freeProcessBuffer(a);
}

TEST_F(ProcessBufferHeap, DoubleReleaseIsIgnored)
{
  void* a = core::allocProcessBuffer(8);
  void* b = core::allocProcessBuffer(8);
  core::freeProcessBuffer(a);
  core::freeProcessBuffer(a);
  core::freeProcessBuffer(b);
  core::freeProcessBuffer(b);
  EXPECT_EQ(used(), 0u);
}

TEST_F(ProcessBufferHeap, AllocatorServesContainers)
{
  core::setProcessBufferHeapFallback(true);
  {
    std::map<int, int, std::less<int>, core::SProcessBufferAllocator<std::pair<const int, int>>> map;
    for (int i = 0; i < 50; ++i)
      map[i] = i * i; // more than the heap holds: the rest comes from the general heap
    EXPECT_EQ(map[7], 49);
    EXPECT_GT(used(), 0u);
  }
  EXPECT_EQ(used(), 0u);

  // Without fallback, a request the heap cannot serve still succeeds.
  core::setProcessBufferHeapFallback(false);
  std::vector<int, core::SProcessBufferAllocator<int>> large(1000, 3);
  EXPECT_EQ(large[999], 3);
}

// The device lifecycle: the first start creates the default heap, the last
// stop reports blocks still in use and frees the heap, without invalidating
// those blocks for their owners.
TEST(ProcessBufferHeapLifetime, StartCreatesDefaultHeapAndStopReportsLeaks)
{
  ASSERT_EQ(core::resizeProcessBufferHeap(0), 0);
  coretest::RecordingLogger logger;
  core::setGlobalLogger(&logger);

  EXPECT_TRUE(core::startModules());
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), 0x20000u);
  EXPECT_EQ(core::resizeProcessBufferHeap(0x80000), 0);

  EXPECT_FALSE(core::startModules()); // a second device
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), 0x80000u);
  EXPECT_FALSE(core::stopModules());

  auto* leaked = static_cast<char*>(core::allocProcessBuffer(12));
  std::strcpy(leaked, "still here");
  EXPECT_TRUE(core::stopModules());
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), 0u);

  ASSERT_EQ(logger.Lines.size(), 3u);
  EXPECT_EQ(logger.Lines[0].Text, "Freeing process buffer heap would fail due to the following allocated blocks:");
  EXPECT_NE(logger.Lines[1].Text.find(":       16"), std::string::npos) << logger.Lines[1].Text;
  EXPECT_EQ(logger.Lines[2].Text, "Freeing anyways (at Zorvex exit)");
  EXPECT_EQ(logger.Lines[2].Level, zorvex::ELL_ERROR);

  // The next device gets a fresh heap; the old block stays readable and its
  // release returns the old region.
  EXPECT_TRUE(core::startModules());
  EXPECT_EQ(core::getProcessBufferHeapCapacity(), 0x20000u);
  EXPECT_STREQ(leaked, "still here");
  core::freeProcessBuffer(leaked);
  EXPECT_TRUE(core::stopModules());
  EXPECT_EQ(logger.Lines.size(), 3u);
  core::setGlobalLogger(nullptr);
}

} // namespace
