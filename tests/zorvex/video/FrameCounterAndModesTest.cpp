/*
 * Tests the frame counter against made-up clock values, so no real time passes and the expected
 * rates can be worked out by hand. The mode list is checked for its order, for dropped duplicates,
 * for indexes out of range and for the desktop values.
 */
#include <gtest/gtest.h>

#include "zorvex/video/CFrameCounter.h"
#include "zorvex/video/CVideoModeList.h"

using namespace zorvex;
using namespace zorvex::video;

TEST(FrameCounter, StartsAt60AndZero)
{
    CFrameCounter c;
    EXPECT_EQ(c.getFPS(), 60);
    for (u32 mode : {0u, 1u, 2u})
        EXPECT_EQ(c.getPrimitiveCount(mode), 0u);
    EXPECT_EQ(c.getDrawCallCount(), 0u);
    EXPECT_EQ(c.get2DDrawCallCount(), 0u);
    EXPECT_EQ(c.getTextureBindCount(), 0u);
}

TEST(FrameCounter, RatesOverWindowsOfAtLeast1500ms)
{
    struct Case
    {
        // The rate is frames * 1000 / 1500 and is not truncated: 90 gives 60, 91 gives 60.67 and
        // so 61, and 1 gives 0.67 and so 1.
        u32 frames;
        s32 fps;
    } cases[] = {{90, 60}, {91, 61}, {1, 1}};
    for (const Case& k : cases) {
        CFrameCounter c;
        c.registerFrame(10000, 0, 0, 0, 0); // first call measures at once
        const u32 start = 10000;
        for (u32 i = 1; i <= k.frames; ++i) {
            // Spread the frames so that only the last one closes the window.
            const u32 now = i == k.frames ? start + 1500 : start + i;
            c.registerFrame(now, 1000, 7, 3, 5);
        }
        EXPECT_EQ(c.getFPS(), k.fps) << k.frames;
        if (k.frames == 90) {
            // 90 frames of 1000 primitives in 1500 ms make 60000 a second. Mode 2 is the running
            // total, mode 0 the last frame alone.
            EXPECT_EQ(c.getPrimitiveCount(1), 60000u);
            EXPECT_EQ(c.getPrimitiveCount(2), 90000u);
        }
        EXPECT_EQ(c.getPrimitiveCount(0), 1000u);
        EXPECT_EQ(c.getDrawCallCount(), 7u);
        EXPECT_EQ(c.get2DDrawCallCount(), 3u);
        EXPECT_EQ(c.getTextureBindCount(), 5u);
    }
}

TEST(FrameCounter, ShortIntervalsUpdateOnlyLastFrameFigures)
{
    CFrameCounter c;
    c.registerFrame(5000, 10, 1, 1, 1);
    const s32 fps = c.getFPS();
    // 1499 ms after the first call, one short of a window, so the rate stands while the total
    // grows to 10 + 20.
    c.registerFrame(6499, 20, 2, 2, 2);
    EXPECT_EQ(c.getFPS(), fps);
    EXPECT_EQ(c.getPrimitiveCount(0), 20u);
    EXPECT_EQ(c.getPrimitiveCount(2), 30u);
    EXPECT_EQ(c.getDrawCallCount(), 2u);
}

TEST(FrameCounter, ClockWrapStillGivesPositiveElapsedTime)
{
    CFrameCounter c;
    c.registerFrame(0xFFFFFF00u, 0, 0, 0, 0);
    for (int i = 0; i < 29; ++i)
        c.registerFrame(0xFFFFFF00u + 1, 0, 0, 0, 0);
    // The start lies 256 below 2^32, so the clock reads 1244 here. Unsigned subtraction still
    // yields 1500 ms, and 30 frames in that time make 20 a second.
    c.registerFrame(0xFFFFFF00u + 1500, 0, 0, 0, 0); // wraps past 2^32
    EXPECT_EQ(c.getFPS(), 20);
}

TEST(VideoModeList, SortedDistinctModes)
{
    boost::intrusive_ptr<CVideoModeList> list(new CVideoModeList(), false);
    EXPECT_EQ(list->getReferenceCount(), 1);
    EXPECT_EQ(list->getVideoModeCount(), 0);
    EXPECT_EQ(list->getDesktopResolution(), core::dimension2d<int>(0, 0));
    EXPECT_EQ(list->getDesktopDepth(), 0);

    list->addMode({1024, 768}, 32);
    list->addMode({800, 600}, 32);
    list->addMode({1024, 768}, 16);
    // Repeats both size and depth of an earlier entry, so it is dropped; 1024x768 stays twice
    // because its depths differ.
    list->addMode({800, 600}, 32);
    ASSERT_EQ(list->getVideoModeCount(), 3);
    const struct
    {
        int w, h, d;
    } expected[] = {{800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->getVideoModeResolution(i), core::dimension2d<int>(expected[i].w, expected[i].h));
        EXPECT_EQ(list->getVideoModeDepth(i), expected[i].d);
    }
    // The indexes just outside 0 to 2 give zeros instead of failing.
    for (int bad : {-1, 3}) {
        EXPECT_EQ(list->getVideoModeResolution(bad), core::dimension2d<int>(0, 0));
        EXPECT_EQ(list->getVideoModeDepth(bad), 0);
    }
    list->setDesktop(24, {1280, 800});
    EXPECT_EQ(list->getDesktopResolution(), core::dimension2d<int>(1280, 800));
    EXPECT_EQ(list->getDesktopDepth(), 24);
}
