/*
 * Checks the shared string pool and the conversions between narrow and wide strings. Handles with
 * equal text point to one counted pool entry, which leaves the pool when its last handle goes. A
 * second constructor argument of false looks text up without adding it and gives a null handle
 * when there is no entry. The pool is shared by the whole process, so tests compare its size with
 * a value taken at their start. The lifetime test stops and restarts the modules to see how a
 * handle outlives the pool it came from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "LoggerFakes.h"
#include "zorvex/CLogger.h"
#include "zorvex/core/SSharedString.h"
#include "zorvex/core/log.h"
#include "zorvex/core/moduleCallbacks.h"
#include "zorvex/core/stringc.h"

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand; the address sanitizer's runtime supplies the definition, so the declaration
// exists just in builds that use it.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);
#define CORE_TEST_HAS_ALLOCATED_SIZE 1
#endif

namespace core = zorvex::core;
using core::SSharedString;

namespace {

TEST(SharedString, SameTextSameEntryUntilTheLastHandleGoes)
{
  const std::size_t before = SSharedString::getPoolSize();
  {
    SSharedString a("TechniqueDiffuse");
    SSharedString b(core::stringc("TechniqueDiffuse"));
    SSharedString c = b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.entry(), c.entry());
    // The handles a, b and c count; the temporary stringc passes on text and holds no reference to
    // the entry.
    EXPECT_EQ(a.entry()->ReferenceCount, 3);
    EXPECT_STREQ(a.c_str(), "TechniqueDiffuse");
    EXPECT_NE(a, SSharedString("TechniqueSpecular"));
    EXPECT_EQ(SSharedString::getPoolSize(), before + 1);

    // A lookup handle finds the live entry.
    SSharedString lookup("TechniqueDiffuse", false);
    EXPECT_EQ(lookup, a);
  }
  EXPECT_EQ(SSharedString::getPoolSize(), before);
  // With the last handle gone the text is unknown again, so a lookup without adding returns null.
  EXPECT_EQ(SSharedString::intern("TechniqueDiffuse", false), nullptr);
  EXPECT_TRUE(SSharedString("TechniqueDiffuse", false).isNull());
}

TEST(SharedString, LookupOfUnknownTextAddsNothing)
{
  const std::size_t before = SSharedString::getPoolSize();
  SSharedString missing("NeverInterned", false);
  EXPECT_TRUE(missing.isNull());
  EXPECT_EQ(missing.c_str(), nullptr);
  EXPECT_EQ(SSharedString::getPoolSize(), before);

  SSharedString null(nullptr);
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(null, missing);
}

TEST(SharedString, EmptyTextSharesTheStaticEntry)
{
  const SSharedString::SEntry* empty = SSharedString::intern("", true);
  ASSERT_NE(empty, nullptr);
  const std::size_t before = SSharedString::getPoolSize();
  // The count is compared with its value before the handles existed, so the test does not depend
  // on the number the static entry starts with.
  const std::int32_t count = empty->ReferenceCount;
  {
    SSharedString a("");
    SSharedString b("", false);
    EXPECT_EQ(a.entry(), empty);
    EXPECT_EQ(b.entry(), empty);
    EXPECT_TRUE(a.empty());
    EXPECT_STREQ(a.c_str(), "");
  }
  // Dropping every handle leaves it alone (freeing it would be caught by the
  // address sanitizer: it is not a heap block).
  EXPECT_EQ(empty->ReferenceCount, count);
  EXPECT_EQ(SSharedString::getPoolSize(), before);
}

TEST(SharedString, EntryBlockHoldsAtLeastFourTextBytes)
{
  struct Case
  {
    const char* text;
    std::size_t blockSize;
  };
  // The sizes follow 4 + max(4, length + 1): "a" needs 2 text bytes but gets 4, making 8, while
  // "abcd" needs 5 with its terminator, making 9.
  const Case cases[] = {{"a", 8}, {"abc", 8}, {"abcd", 9}, {"abcdefghij", 15}};
  for (const Case& c : cases)
  {
    EXPECT_EQ(SSharedString::entryBlockSize(std::strlen(c.text)), c.blockSize) << c.text;
    SSharedString handle(c.text);
    EXPECT_STREQ(handle.c_str(), c.text);
#ifdef CORE_TEST_HAS_ALLOCATED_SIZE
    EXPECT_EQ(__sanitizer_get_allocated_size(handle.entry()), c.blockSize) << c.text;
#endif
  }
}

TEST(SharedString, AssignmentAndOrdering)
{
  SSharedString a("beta");
  SSharedString b("alpha");
  const SSharedString& alias = a;
  a = alias; // self-assignment keeps the entry alive
  EXPECT_STREQ(a.c_str(), "beta");
  SSharedString moved = std::move(b);
  // Moving hands the entry over and leaves the source null, ready to be assigned again.
  EXPECT_TRUE(b.isNull());
  b = "gamma";

  std::map<SSharedString, int> map{{a, 2}, {moved, 1}, {b, 3}, {SSharedString(), 0}};
  std::string order;
  for (const auto& [key, value] : map)
    order += key.isNull() ? "(null)" : key.c_str(), order += ' ';
  // A null handle sorts before any text; the others come out in the order of their text and not of
  // insertion.
  EXPECT_EQ(order, "(null) alpha beta gamma ");
}

// The device lifecycle: the last stop reports entries that are still alive;
// their handles stay valid and free them on release, and a later pool does
// not confuse them with new entries of the same text.
TEST(SharedStringPoolLifetime, StopWithLiveHandleReportsAndKeepsItValid)
{
  coretest::RecordingReceiver receiver;
  auto* logger = new zorvex::CLogger(&receiver);
  core::setGlobalLogger(logger);

  ASSERT_TRUE(core::startModules());
  // Allocated on the heap so that the test decides when the handle is released, which has to be
  // after the pool has stopped.
  auto* survivor = new SSharedString("SurvivesTheDevice");
  EXPECT_TRUE(core::stopModules());

  bool reported = false;
  for (const auto& text : receiver.Texts)
    reported |= text.Text == "Shared string objects not properly cleaned up" && text.Level == zorvex::ELL_ERROR;
  EXPECT_TRUE(reported);
  EXPECT_STREQ(survivor->c_str(), "SurvivesTheDevice");

  ASSERT_TRUE(core::startModules());
  SSharedString fresh("SurvivesTheDevice");
  // Equal text is not enough here: the two handles point to entries from different pool lifetimes,
  // so they compare unequal.
  EXPECT_NE(fresh, *survivor);
  delete survivor; // frees the old entry, leaves the new pool alone
  EXPECT_EQ(SSharedString("SurvivesTheDevice", false), fresh);
  EXPECT_EQ(SSharedString::getPoolSize(), 1u);
  receiver.Texts.clear();
  // Releases the last live entry before the stop, which is why the second stop has nothing to
  // report.
  fresh = SSharedString();
  EXPECT_TRUE(core::stopModules());
  EXPECT_TRUE(receiver.Texts.empty());

  // The global pointer is cleared before the logger is dropped, so it is not left pointing at a
  // destroyed object.
  core::setGlobalLogger(nullptr);
  logger->drop();
}

TEST(EngineStrings, WideningIsSignedAndNarrowingKeepsLowByte)
{
  const core::stringw wide = core::stringc2stringw("a\xE9z");
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_EQ(wide[0], L'a');
  // The byte 0xE9 is 233 unsigned and 233 - 256 = -23 signed; widening keeps the signed value.
  EXPECT_EQ(static_cast<std::int32_t>(wide[1]), -23);
  EXPECT_TRUE(core::stringc2stringw(nullptr).empty());

  const wchar_t text[] = {L'O', static_cast<wchar_t>(0x141), static_cast<wchar_t>(-23), 0};
  // 0x141 keeps its low byte 0x41, which is 'A', and -23 becomes 0xE9 again.
  EXPECT_EQ(core::stringw2stringc(text), core::stringc("OA\xE9"));
  EXPECT_TRUE(core::stringw2stringc(nullptr).empty());
}

TEST(EngineStrings, RandomStringUsesTheTable)
{
  const std::string table = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const core::stringc name = core::randomString(8);
  ASSERT_EQ(name.size(), 8u);
  for (char c : name)
    EXPECT_NE(table.find(c), std::string::npos) << c;
  EXPECT_TRUE(core::randomString(0).empty());
  // A negative length is treated like zero and gives an empty string.
  EXPECT_TRUE(core::randomString(-5).empty());
}

} // namespace
