#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, IsMonotonicAndReplaceable) {
    auto a = platform::NowMs();
    platform::SleepMs(2);
    EXPECT_GE(platform::NowMs(), a + 1);

    std::uint64_t fake = 1000;
    std::uint32_t slept = 0;
    platform::SetClock([&] { return fake; }, [&](std::uint32_t ms) { slept += ms; fake += ms; });
    platform::SleepMs(33);
    EXPECT_EQ(slept, 33u);
    EXPECT_EQ(platform::NowMs(), 1033u);
    platform::SetClock({}, {});
    EXPECT_LT(platform::NowMs(), 1000000000u);
}

TEST(Events, QueueKeepsOrderWithoutTheWindowSystem) {
    platform::Event e;
    while (platform::PollEvent(e)) {}
    platform::Event down;
    down.type = platform::EventType::KeyDown;
    down.scancode = 4;
    platform::Event quit;
    quit.type = platform::EventType::Quit;
    platform::PushEvent(down);
    platform::PushEvent(quit);
    ASSERT_TRUE(platform::PollEvent(e));
    EXPECT_EQ(e.type, platform::EventType::KeyDown);
    EXPECT_EQ(e.scancode, 4);
    ASSERT_TRUE(platform::PollEvent(e));
    EXPECT_EQ(e.type, platform::EventType::Quit);
    EXPECT_FALSE(platform::PollEvent(e));
}

} // namespace
