#include "platform/Platform.h"

#include <SDL.h>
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

// SDL's notices of the displays changing, taken from SDL's queue, are one
// event of the platform's; the window's maximising is another; other window
// events of SDL's are not events of the platform's.
TEST(Events, DisplayAndZoomNoticesOfTheWindowSystem) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::Event e;
    while (platform::PollEvent(e)) {}
    using platform::EventType;
    struct Notice {
        const char* name;
        Uint32 type;
        Uint8 kind;
        EventType expected;  // None: no event
    };
    const Notice notices[] = {
        {"a display came", SDL_DISPLAYEVENT, SDL_DISPLAYEVENT_CONNECTED, EventType::DisplayChanged},
        {"a display went", SDL_DISPLAYEVENT, SDL_DISPLAYEVENT_DISCONNECTED, EventType::DisplayChanged},
        {"a display turned", SDL_DISPLAYEVENT, SDL_DISPLAYEVENT_ORIENTATION, EventType::DisplayChanged},
        {"the window moved to another display", SDL_WINDOWEVENT, SDL_WINDOWEVENT_DISPLAY_CHANGED,
         EventType::DisplayChanged},
        {"the window was maximised", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED, EventType::WindowMaximized},
        {"the window moved", SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, EventType::None},
    };
    for (const Notice& n : notices) {
        SCOPED_TRACE(n.name);
        SDL_Event raw{};
        raw.type = n.type;
        if (n.type == SDL_DISPLAYEVENT)
            raw.display.event = n.kind;
        else
            raw.window.event = n.kind;
        ASSERT_EQ(SDL_PushEvent(&raw), 1) << SDL_GetError();
        const bool got = platform::PollEvent(e);
        EXPECT_EQ(got, n.expected != EventType::None);
        if (got) EXPECT_EQ(e.type, n.expected);
        EXPECT_FALSE(platform::PollEvent(e));
    }
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetMainDisplayBounds(width, height));
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
}

} // namespace
