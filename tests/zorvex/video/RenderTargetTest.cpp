/*
 * Checks the null driver's render target stack, viewport placement, screen window and screen
 * orientation. A driver is built with a physical screen size; the tests then push and pop targets,
 * set a window or turn the screen, and read back the size, viewport, offset and margin of the
 * screen target. The mapping tests send points and rectangles between screen and viewport space
 * and back, so the two directions must agree. The last test follows the orientation number into a
 * projection matrix.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zorvex/core/memory.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

using DriverPtr = boost::intrusive_ptr<CNullDriver>;

// The false makes intrusive_ptr adopt the reference returned by createNullDriver instead of adding
// another, so the driver is released with its last DriverPtr.
DriverPtr makeDriver(s32 w, s32 h)
{
    return DriverPtr(createNullDriver(nullptr, core::dimension2d<s32>(w, h)), false);
}

// Records bind/unbind calls.
class TestTarget : public IRenderTarget
{
public:
    TestTarget(IVideoDriver* driver, std::vector<std::string>& log, const char* name)
        : IRenderTarget(driver, core::dimension2d<s32>(32, 32)), m_log(log), m_name(name)
    {
    }
    void bind() override { m_log.push_back(std::string("bind ") + m_name); }
    void unbind() override { m_log.push_back(std::string("unbind ") + m_name); }

private:
    std::vector<std::string>& m_log;
    const char* m_name;
};

} // namespace

TEST(RenderTargetStack, PushAndPop)
{
    DriverPtr driver = makeDriver(800, 600);
    std::vector<std::string> log;
    boost::intrusive_ptr<IRenderTarget> screen = driver->getCurrentRenderTarget();
    // Popping the screen returns it and keeps it.
    EXPECT_EQ(driver->popRenderTarget(), screen);
    EXPECT_EQ(driver->getRenderTargetCount(), 1u);

    boost::intrusive_ptr<IRenderTarget> a(new TestTarget(driver.get(), log, "a"));
    boost::intrusive_ptr<IRenderTarget> b(new TestTarget(driver.get(), log, "b"));
    driver->pushRenderTarget(a);
    driver->pushRenderTarget(b);
    EXPECT_EQ(driver->getCurrentRenderTarget(), b);
    // One reference is held by a itself and one by its stack entry, although b is now on top.
    EXPECT_EQ(a->getReferenceCount(), 2);
    EXPECT_EQ(driver->getCurrentRenderTargetSize(), core::dimension2d<s32>(32, 32));
    EXPECT_EQ(driver->popRenderTarget(), b);
    EXPECT_EQ(driver->popRenderTarget(), a);
    EXPECT_EQ(driver->getCurrentRenderTarget(), screen);
    // Pushing b does not unbind a first. Popping unbinds the top target and binds the one below
    // again, which gives the second "bind a". The screen below a is no TestTarget and leaves no
    // entry.
    const std::vector<std::string> expected = {"bind a", "bind b", "unbind b", "bind a", "unbind a"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(a->getReferenceCount(), 1);
    driver->pushRenderTarget(nullptr); // refused
    EXPECT_EQ(driver->getRenderTargetCount(), 1u);
}

// A viewport that fits the target is shifted as a whole until it lies inside, with width and
// height as given. An axis on which it is larger than the target is left alone, since no shift
// could make it fit.
TEST(RenderTargetStack, ViewportIsMovedIntoTheTargetWithoutResizing)
{
    struct Case
    {
        core::rect<s32> Given;
        core::rect<s32> Expected;
    };
    // Rectangles are left, top, right, bottom on an 800 x 600 target. The first overshoots by 900
    // - 800 = 100 and 700 - 600 = 100, so both corners move back by 100. In the fourth the width
    // is 910, so x keeps its -10, and y from 20 to 500 already fits.
    const Case cases[] = {
        {{700, 500, 900, 700}, {600, 400, 800, 600}},  // past the far corner: moved back
        {{-50, -50, 150, 150}, {0, 0, 200, 200}},      // before the origin: moved forward
        {{0, 0, 1000, 500}, {0, 0, 1000, 500}},        // wider than the target: kept
        {{-10, 20, 900, 500}, {-10, 20, 900, 500}},    // wider, off the edge: still kept
        {{100, 100, 300, 200}, {100, 100, 300, 200}},  // inside: unchanged
        {{0, 0, 800, 600}, {0, 0, 800, 600}},          // exactly the target
    };
    DriverPtr driver = makeDriver(800, 600);
    IRenderTarget* screen = driver->getCurrentRenderTarget().get();
    for (const Case& c : cases) {
        screen->setViewport(c.Given);
        EXPECT_EQ(screen->getViewport(), c.Expected);
    }
}

// Odd orientations swap the axes and mirror one of them; orientation 2 mirrors both. Screen point
// (100, 50) becomes (974, 100) for orientation 1, (924, 718) for 2 and (50, 668) for 3. Mapping
// the result back has to return the starting point.
TEST(ScreenMapping, PointsForEachOrientation)
{
    // A 1024 x 768 screen target without a window.
    struct Case
    {
        u32 o;
        s32 sx, sy; // screen point
        s32 vx, vy; // viewport point
    } cases[] = {
        {0, 100, 50, 100, 50},
        {1, 100, 50, 1024 - 50, 100},
        {2, 100, 50, 1024 - 100, 768 - 50},
        {3, 100, 50, 50, 768 - 100},
    };
    for (const Case& c : cases) {
        DriverPtr driver = makeDriver(1024, 768);
        // Force the orientation without turning the target (a 1024 x 768
        // target in every orientation).
        driver->setOrientation(c.o);
        // An odd orientation swaps the sides of the target, so the physical screen must be 768 x
        // 1024 for the target to come out at 1024 x 768 again.
        if (c.o & 1)
            driver->onScreenResize(core::dimension2d<s32>(768, 1024));
        ASSERT_EQ(driver->getScreenTarget()->Size, core::dimension2d<s32>(1024, 768)) << c.o;
        s32 x = c.sx, y = c.sy;
        driver->mapScreenPointToViewport(x, y);
        EXPECT_EQ(x, c.vx) << c.o;
        EXPECT_EQ(y, c.vy) << c.o;
        driver->mapViewportPointToScreen(x, y);
        EXPECT_EQ(x, c.sx) << c.o;
        EXPECT_EQ(y, c.sy) << c.o;
        f32 fx = f32(c.sx), fy = f32(c.sy);
        driver->mapScreenPointToViewport(fx, fy);
        EXPECT_EQ(fx, f32(c.vx));
        EXPECT_EQ(fy, f32(c.vy));
    }
}

// Turning can exchange the corners. At orientation 2 on 800 x 600, (10, 20) goes to (790, 580) and
// (110, 70) to (690, 530), so they must be put in order again, giving (690, 530, 790, 580).
TEST(ScreenMapping, RectanglesKeepTheirFirstCornerSmallest)
{
    for (u32 o = 0; o < 4; ++o) {
        DriverPtr driver = makeDriver(800, 600);
        driver->setOrientation(o);
        core::rect<s32> r(10, 20, 110, 70);
        driver->mapViewportRectToScreen(r);
        EXPECT_LE(r.UpperLeftCorner.X, r.LowerRightCorner.X) << o;
        EXPECT_LE(r.UpperLeftCorner.Y, r.LowerRightCorner.Y) << o;
        driver->mapScreenRectToViewport(r);
        EXPECT_EQ(r, core::rect<s32>(10, 20, 110, 70)) << o;
        core::rect<f32> f(1.5f, 2.5f, 3.5f, 4.5f);
        driver->mapViewportRectToScreen(f);
        driver->mapScreenRectToViewport(f);
        EXPECT_EQ(f, core::rect<f32>(1.5f, 2.5f, 3.5f, 4.5f)) << o;
    }
}

TEST(ScreenWindow, WindowOffsetAndClipping)
{
    DriverPtr driver = makeDriver(800, 600);
    driver->setScreenWindow(core::rect<s32>(10, 20, 410, 320));
    IVideoDriver::IFramebuffer* screen = driver->getScreenTarget();
    EXPECT_EQ(screen->Size, core::dimension2d<s32>(400, 300));
    EXPECT_EQ(screen->windowOffset, core::position2d<s32>(10, 20));
    // The margin is the screen size less the window size, 800 - 400 and 600 - 300. It is not the
    // gap beyond the right and lower edges, which would be 390 and 280.
    EXPECT_EQ(screen->windowMargin, core::position2d<s32>(400, 300));
    // The full-size viewport followed the window.
    EXPECT_EQ(screen->Viewport, core::rect<s32>(0, 0, 400, 300));
    EXPECT_TRUE(driver->getStateFlags() & EVSF_SCREEN_WINDOW_CHANGED);
    s32 x = 10, y = 20;
    driver->mapScreenPointToViewport(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // Larger than the screen: clipped. Right < left: width 0.
    driver->setScreenWindow(core::rect<s32>(-50, -50, 5000, 5000));
    EXPECT_EQ(screen->Size, core::dimension2d<s32>(800, 600));
    EXPECT_EQ(screen->windowMargin, core::position2d<s32>(0, 0));
    driver->setScreenWindow(core::rect<s32>(300, 10, 200, 100));
    EXPECT_EQ(screen->Size.Width, 0);
    // The right edge wins over the left one: the offset becomes 200 rather than 300, and the width
    // is 0 instead of -100.
    EXPECT_EQ(screen->windowOffset.X, 200);

    // cropScreenTarget leaves the viewport alone and returns the old size.
    DriverPtr other = makeDriver(800, 600);
    other->getScreenTarget()->setViewport(core::rect<s32>(0, 0, 100, 100));
    EXPECT_EQ(other->cropScreenTarget(core::rect<s32>(0, 0, 400, 400)), core::dimension2d<s32>(800, 600));
    EXPECT_EQ(other->getScreenTarget()->Viewport, core::rect<s32>(0, 0, 100, 100));
    EXPECT_FALSE(other->getStateFlags() & EVSF_SCREEN_WINDOW_CHANGED);
}

TEST(ScreenWindow, ResizeKeepsTheWindowPlace)
{
    DriverPtr driver = makeDriver(800, 600);
    IVideoDriver::IFramebuffer* screen = driver->getScreenTarget();
    driver->onScreenResize(core::dimension2d<s32>(1024, 768));
    EXPECT_EQ(screen->Size, core::dimension2d<s32>(1024, 768));
    EXPECT_EQ(screen->Viewport, core::rect<s32>(0, 0, 1024, 768));

    driver->setScreenWindow(core::rect<s32>(100, 100, 900, 700));
    driver->onScreenResize(core::dimension2d<s32>(640, 480));
    // Left and top stay at 100, while the right and lower edges are cut from 900 and 700 to 640
    // and 480. That leaves 540 x 380, and the margin is 640 - 540 = 100 and 480 - 380 = 100.
    EXPECT_EQ(screen->windowOffset, core::position2d<s32>(100, 100));
    EXPECT_EQ(screen->Size, core::dimension2d<s32>(540, 380));
    EXPECT_EQ(screen->windowMargin, core::position2d<s32>(100, 100));
    EXPECT_EQ(screen->Viewport, core::rect<s32>(0, 0, 540, 380));

    // A partial viewport larger than the new size is kept as given.
    DriverPtr other = makeDriver(800, 600);
    other->getScreenTarget()->setViewport(core::rect<s32>(100, 100, 700, 500));
    other->onScreenResize(core::dimension2d<s32>(400, 300));
    EXPECT_EQ(other->getScreenTarget()->Viewport, core::rect<s32>(100, 100, 700, 500));
}

TEST(Orientation, TurningKeepsAFullScreenViewportFull)
{
    DriverPtr driver = makeDriver(800, 600);
    IVideoDriver::IFramebuffer* screen = driver->getScreenTarget();
    driver->setOrientation(1);
    EXPECT_EQ(driver->getOrientation(), 1u);
    EXPECT_EQ(screen->Size, core::dimension2d<s32>(600, 800));
    EXPECT_EQ(screen->Viewport, core::rect<s32>(0, 0, 600, 800));
    driver->setOrientation(1); // unchanged: nothing happens
    EXPECT_EQ(screen->Size, core::dimension2d<s32>(600, 800));
    driver->setOrientation(2);
    EXPECT_EQ(screen->Size, core::dimension2d<s32>(800, 600));
    EXPECT_EQ(screen->Viewport, core::rect<s32>(0, 0, 800, 600));
    const char* const* names = IVideoDriver::getOrientationNames();
    EXPECT_STREQ(names[0], "0");
    EXPECT_STREQ(names[3], "270");
    EXPECT_EQ(names[4], nullptr);
}

TEST(Orientation, WindowKeepsItsPhysicalPlace)
{
    DriverPtr driver = makeDriver(800, 600);
    driver->setScreenWindow(core::rect<s32>(100, 50, 500, 350));
    // At orientation 0 the whole viewport maps to the window's own screen rectangle, (100, 50,
    // 500, 350), which is the reference for the turns below.
    core::rect<s32> before(0, 0, 400, 300);
    driver->mapViewportRectToScreen(before);
    for (u32 o : {1u, 2u, 3u, 0u}) {
        driver->setOrientation(o);
        core::rect<s32> window(0, 0, driver->getScreenTarget()->Size.Width,
                               driver->getScreenTarget()->Size.Height);
        driver->mapViewportRectToScreen(window);
        EXPECT_EQ(window, before) << o;
    }
}

// The turn works on the first two elements of a group of four: (a, b) becomes (-b, a) for 1, (-a,
// -b) for 2 and (b, -a) for 3. With 5 and 6 in m[4] and m[5], orientation 1 gives -6 and 5.
TEST(Orientation, RotateProjectionMatrix)
{
    auto filled = [] {
        core::CMatrix4<f32> m;
        for (u32 i = 0; i < 16; ++i)
            m[i] = f32(i + 1);
        return m;
    };
    struct Case
    {
        u32 o;
        f32 m0, m1, m4, m5;
    } cases[] = {{0, 1, 2, 5, 6}, {1, -2, 1, -6, 5}, {2, -1, -2, -5, -6}, {3, 2, -1, 6, -5}};
    for (const Case& c : cases) {
        DriverPtr driver = makeDriver(800, 600);
        driver->setOrientation(c.o);
        core::CMatrix4<f32> m = filled();
        // The flag is set although the matrix is no identity, so that the test can see whether the
        // call clears it. Orientation 0 changes nothing and must leave it set.
        m.setDefinitelyIdentityMatrix(true);
        driver->rotateMatrixByOrientation(m);
        EXPECT_EQ(m.getDefinitelyIdentityMatrix(), c.o == 0) << c.o;
        EXPECT_EQ(m[0], c.m0) << c.o;
        EXPECT_EQ(m[1], c.m1) << c.o;
        EXPECT_EQ(m[4], c.m4) << c.o;
        EXPECT_EQ(m[5], c.m5) << c.o;
        EXPECT_EQ(m[2], 3.f);
        if (c.o == 2) {
            EXPECT_EQ(m[12], -13.f);
            EXPECT_EQ(m[13], -14.f);
            EXPECT_EQ(m[14], 15.f);
            // With a texture target pushed nothing changes.
            std::vector<std::string> log;
            driver->pushRenderTarget(new TestTarget(driver.get(), log, "t"));
            core::CMatrix4<f32> n = filled();
            n.setDefinitelyIdentityMatrix(true);
            driver->rotateMatrixByOrientation(n);
            EXPECT_TRUE(n.getDefinitelyIdentityMatrix());
            const core::CMatrix4<f32>& cn = n;
            const core::CMatrix4<f32> ref = filled();
            for (u32 i = 0; i < 16; ++i)
                EXPECT_EQ(cn[i], ref[i]);
        }
    }
}
