// The main display's size changed on the X server while the program runs,
// by another program (as xrandr does it): the platform's events say so, and
// its measure of the main display gives the new size, then the old again.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

// Another program's connection that gives the first output a mode of another
// size, and its own back. The X server drops the mode when the connection
// closes.
class ScreenSizer {
public:
    ~ScreenSizer() {
        if (!m_display) return;
        Restore();
        XCloseDisplay(m_display);
    }
    bool Open() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return false;
        m_root = DefaultRootWindow(m_display);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
        if (!resources || resources->noutput < 1) return false;
        m_output = resources->outputs[0];
        XRROutputInfo* output = XRRGetOutputInfo(m_display, resources, m_output);
        if (output && output->crtc) {
            m_crtc = output->crtc;
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, m_crtc);
            m_oldMode = crtc->mode;
            m_oldWidth = static_cast<int>(crtc->width);
            m_oldHeight = static_cast<int>(crtc->height);
            XRRFreeCrtcInfo(crtc);
        }
        if (output) XRRFreeOutputInfo(output);
        XRRFreeScreenResources(resources);
        return m_crtc != 0;
    }
    int oldWidth() const { return m_oldWidth; }
    int oldHeight() const { return m_oldHeight; }
    // A smaller size: the display's mode first, then the screen.
    void Shrink(int width, int height) {
        char name[32];
        std::snprintf(name, sizeof name, "%dx%d_test", width, height);
        XRRModeInfo info;
        std::memset(&info, 0, sizeof info);
        info.width = static_cast<unsigned>(width);
        info.height = static_cast<unsigned>(height);
        info.hTotal = info.hSyncStart = info.hSyncEnd = static_cast<unsigned>(width);
        info.vTotal = info.vSyncStart = info.vSyncEnd = static_cast<unsigned>(height);
        info.dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
        info.name = name;
        info.nameLength = static_cast<unsigned>(std::strlen(name));
        m_newMode = XRRCreateMode(m_display, m_root, &info);
        XRRAddOutputMode(m_display, m_output, m_newMode);
        SetMode(m_newMode);
        XRRSetScreenSize(m_display, m_root, width, height, width / 4, height / 4);
        XSync(m_display, False);
    }
    // The old size: the screen first, then the display's mode.
    void Restore() {
        if (!m_newMode) return;
        XRRSetScreenSize(m_display, m_root, m_oldWidth, m_oldHeight, m_oldWidth / 4, m_oldHeight / 4);
        SetMode(m_oldMode);
        XRRDeleteOutputMode(m_display, m_output, m_newMode);
        XRRDestroyMode(m_display, m_newMode);
        m_newMode = 0;
        XSync(m_display, False);
    }

private:
    void SetMode(RRMode mode) {
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, m_root);
        XRRSetCrtcConfig(m_display, resources, m_crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &m_output, 1);
        XRRFreeScreenResources(resources);
    }

    Display* m_display = nullptr;
    ::Window m_root = 0;
    RROutput m_output = 0;
    RRCrtc m_crtc = 0;
    RRMode m_oldMode = 0;
    RRMode m_newMode = 0;
    int m_oldWidth = 0;
    int m_oldHeight = 0;
};

// Takes the platform's events for up to two seconds, until the displays
// changed; true when they did.
bool DisplayChangeComes() {
    for (int i = 0; i < 200; ++i) {
        platform::Event event;
        while (platform::PollEvent(event))
            if (event.type == platform::EventType::DisplayChanged) return true;
        platform::SleepMs(10);
    }
    return false;
}

TEST(DisplayChange, AnotherProgramResizingTheScreenIsNoticedAndMeasured) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    ScreenSizer sizer;
    ASSERT_TRUE(sizer.Open()) << "no X display with RandR";
    platform::Event event;
    while (platform::PollEvent(event)) {}
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetMainDisplayBounds(width, height));
    EXPECT_EQ(width, sizer.oldWidth());
    EXPECT_EQ(height, sizer.oldHeight());
    ASSERT_GT(sizer.oldWidth(), 640);

    sizer.Shrink(640, 480);
    EXPECT_TRUE(DisplayChangeComes());
    ASSERT_TRUE(platform::GetMainDisplayBounds(width, height));
    std::printf("the main display measures %d x %d after the switch\n", width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    sizer.Restore();
    EXPECT_TRUE(DisplayChangeComes());
    ASSERT_TRUE(platform::GetMainDisplayBounds(width, height));
    EXPECT_EQ(width, sizer.oldWidth());
    EXPECT_EQ(height, sizer.oldHeight());
}

// A window centred on its display; without a window manager it has no
// title bar.
TEST(DisplayChange, AWindowIsCentredOnItsDisplay) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::WindowDesc desc;
    desc.width = 320;
    desc.height = 240;
    desc.resizable = false;
    platform::Window* window = platform::CreateGLWindow(desc);
    ASSERT_NE(window, nullptr) << platform::LastError();
    platform::SetWindowSize(window, 400, 300);
    platform::CenterWindow(window);
    platform::Event event;
    for (int i = 0; i < 20; ++i) {
        while (platform::PollEvent(event)) {}
        platform::SleepMs(5);
    }
    int width = 0, height = 0, x = -1, y = -1;
    ASSERT_TRUE(platform::GetMainDisplayBounds(width, height));
    platform::GetWindowPosition(window, x, y);
    EXPECT_EQ(x, (width - 400) / 2);
    EXPECT_EQ(y, (height - 300) / 2);
    EXPECT_EQ(platform::GetTitleBarHeight(window), 0);
    platform::DestroyWindow(window);
}

} // namespace

namespace {

// A new window shows black until its first frame, whatever lay on the screen
// under it (here a white desktop, painted by another program's connection).
TEST(DisplayChange, ANewWindowIsBlackBeforeItsFirstFrame) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const ::Window root = DefaultRootWindow(other);
    XSetWindowBackground(other, root, WhitePixel(other, DefaultScreen(other)));
    XClearWindow(other, root);
    XSync(other, False);
    const auto pixelAt = [&](int x, int y) {
        XImage* image = XGetImage(other, root, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0xdeadu;
        if (image) XDestroyImage(image);
        return pixel;
    };
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetMainDisplayBounds(width, height));
    ASSERT_EQ(pixelAt(width / 2, height / 2), WhitePixel(other, DefaultScreen(other)));

    platform::WindowDesc desc;
    desc.width = 200;
    desc.height = 100;
    desc.resizable = false;
    platform::Window* window = platform::CreateGLWindow(desc);
    ASSERT_NE(window, nullptr) << platform::LastError();
    platform::Event event;
    for (int i = 0; i < 20; ++i) {
        while (platform::PollEvent(event)) {}
        platform::SleepMs(5);
    }
    XSync(other, False);
    int x = -1, y = -1;
    platform::GetWindowPosition(window, x, y);
    for (const auto& [px, py] : {std::pair{x + 2, y + 2}, std::pair{x + 100, y + 50}, std::pair{x + 197, y + 97}})
        EXPECT_EQ(pixelAt(px, py), BlackPixel(other, DefaultScreen(other))) << "at " << px << ", " << py;
    platform::DestroyWindow(window);
    XSetWindowBackground(other, root, BlackPixel(other, DefaultScreen(other)));
    XClearWindow(other, root);
    XCloseDisplay(other);
}

} // namespace
