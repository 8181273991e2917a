/*
 * Exercises the real logger from two sides: a recording receiver shows which messages were
 * delivered, and captured stdout shows which were printed. Fixture tests share one logger and
 * receiver per test, and the global functions reach that logger only after it is installed. The
 * last test uses no logger at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "LoggerFakes.h"
#include "zorvex/CLogger.h"
#include "zorvex/core/log.h"

namespace core = zorvex::core;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class Logger : public ::testing::Test
{
protected:
  void TearDown() override
  {
    // The global pointer is cleared before the test gives up its own reference, so the next test
    // starts with no logger installed.
    core::setGlobalLogger(nullptr);
    logger->drop();
  }

  coretest::RecordingReceiver receiver;
  // Declared after receiver because members are initialised in declaration order and the
  // constructor is given the receiver's address.
  zorvex::CLogger* logger = new zorvex::CLogger(&receiver);
};

TEST_F(Logger, ThresholdDropsLowerLevelsBeforeTheReceiver)
{
  EXPECT_EQ(logger->getLogLevel(), zorvex::ELL_INFORMATION);
  logger->setLogLevel(zorvex::ELL_WARNING);
  struct Case
  {
    zorvex::ELOG_LEVEL level;
    bool delivered;
  };
  const Case cases[] = {{zorvex::ELL_INFORMATION, false},
                        {zorvex::ELL_WARNING, true},
                        {zorvex::ELL_ERROR, true},
                        {static_cast<zorvex::ELOG_LEVEL>(5), true}};
  for (const Case& c : cases)
  {
    receiver.Texts.clear();
    logger->log("plain", c.level);
    logger->log("text", "hint", c.level);
    logger->log(L"wide", c.level);
    logger->log(L"wide", L"hint", c.level);
    logger->logf(c.level, "formatted %d", 1);
    // One event is expected from each of the five calls above, so a level yields five events or
    // none.
    EXPECT_EQ(receiver.Texts.size(), c.delivered ? 5u : 0u) << "level " << c.level;
  }
}

TEST_F(Logger, ReceiverDecidesWhetherTheLinePrints)
{
  struct Case
  {
    bool consume;
    const char* printed;
  };
  const Case cases[] = {{true, ""}, {false, "Loading: a.zip\n100% %d\nn=7\nwide: text\n"}};
  for (const Case& c : cases)
  {
    receiver.Consume = c.consume;
    receiver.Texts.clear();
    CaptureStdout();
    logger->log("Loading", "a.zip", zorvex::ELL_INFORMATION);
    logger->log("100% %d", zorvex::ELL_INFORMATION); // printed literally
    logger->logf(zorvex::ELL_INFORMATION, "n=%d", 7);
    logger->log(L"wide", L"text", zorvex::ELL_INFORMATION);
    EXPECT_EQ(GetCapturedStdout(), c.printed);
    ASSERT_EQ(receiver.Texts.size(), 4u);
    EXPECT_EQ(receiver.Texts[0].Text, "Loading: a.zip");
    EXPECT_EQ(receiver.Texts[1].Text, "100% %d");
    EXPECT_EQ(receiver.Texts[2].Text, "n=7");
    EXPECT_EQ(receiver.Texts[3].Text, "wide: text");
  }

  // Without a receiver every message prints.
  logger->setReceiver(nullptr);
  CaptureStdout();
  // The escape ends before 'w', which is no hex digit; 0x141 keeps 0x41, which is 'A'.
  logger->log(L"\x141wide", zorvex::ELL_ERROR); // narrowing keeps the low byte
  EXPECT_EQ(GetCapturedStdout(), "Awide\n");
}

TEST_F(Logger, LongMessageIsCutForTheReceiverOnly)
{
  receiver.Consume = false;
  const std::string text(5000, 'x');
  CaptureStdout();
  logger->logf(zorvex::ELL_INFORMATION, "%s", text.c_str());
  // Consume is false, so the line also prints: stdout gets all 5000 characters and a newline,
  // while the event carries the first 3997.
  EXPECT_EQ(GetCapturedStdout(), text + "\n");
  ASSERT_EQ(receiver.Texts.size(), 1u);
  EXPECT_EQ(receiver.Texts[0].Text, std::string(3997, 'x'));
}

TEST_F(Logger, GlobalFunctionsForwardOnlyWhenALoggerIsInstalled)
{
  // With no logger installed the level reads as ELL_NONE, and setting it has no visible effect.
  EXPECT_EQ(core::getGlobalLogLevel(), zorvex::ELL_NONE);
  CaptureStdout();
  core::logText("silent", zorvex::ELL_ERROR);
  core::logf(zorvex::ELL_ERROR, "silent %d", 1);
  core::setGlobalLogLevel(zorvex::ELL_WARNING);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(receiver.Texts.empty());

  core::setGlobalLogger(logger);
  core::setGlobalLogLevel(zorvex::ELL_WARNING);
  EXPECT_EQ(core::getGlobalLogLevel(), zorvex::ELL_WARNING);
  core::logText("one", zorvex::ELL_ERROR);
  core::logTextWithHint("two", "hint", zorvex::ELL_ERROR);
  core::logWideText(L"three", zorvex::ELL_ERROR);
  core::logf(zorvex::ELL_ERROR, "four %d", 4);
  core::logInformation("dropped %d", 5); // level 1, below the threshold
  // Five messages were sent, but the information one falls below ELL_WARNING, which leaves four.
  ASSERT_EQ(receiver.Texts.size(), 4u);
  EXPECT_EQ(receiver.Texts[1].Text, "two: hint");
  EXPECT_EQ(receiver.Texts[3].Text, "four 4");
}

TEST(PrintLine, PrintsWithoutALogger)
{
  CaptureStdout();
  core::printLinef("%s %d", "value", 3);
  core::ProfileBegin("GameRender");
  core::ProfileEnd("GameRender");
  // The profile calls add nothing to stdout.
  EXPECT_EQ(GetCapturedStdout(), "value 3\n");
}

} // namespace
