// The game on the offscreen video driver with the OpenGL driver: a scripted
// session of key and mouse events through the shell's main loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "DesktopShell.h"
#include "ShellTestSupport.h"
#include "application/Application.h"
#include "application/Game.h"
#include "support/SampleData.h"
#include "zorvex/IDevice.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace {

// A 32x32 cursor: an opaque white square with a red border.
bool WritePpm(const std::string& path, const zorvex::video::CImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const auto size = image.getDimension();
    std::fprintf(file, "P6\n%u %u\n255\n", size.Width, size.Height);
    for (unsigned y = 0; y < size.Height; ++y) std::fwrite(image.getData() + y * image.getPitch(), 1, size.Width * 3, file);
    return std::fclose(file) == 0;
}

void Push(platform::EventType type, int scancode = 0, int x = 0, int y = 0, int button = 0) {
    platform::Event e;
    e.type = type;
    e.scancode = scancode;
    e.x = x;
    e.y = y;
    e.button = button;
    platform::PushEvent(e);
}

TEST(DrivonOffscreen, ScriptedSessionReachesTheGameDrawsTheCursorAndSavesOnQuit) {
    shelltest::ShellFolders folders;
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    std::string error;
    ASSERT_TRUE(testsupport::WriteSampleData(folders.ResourcePath() + "/res", error)) << error;
    ASSERT_TRUE(testsupport::WriteFile(folders.ResourcePath() + "/file287767.dat", testsupport::CursorImageFile()));
    zorvex::video::registerDesktopGLSLDriver();
    shelltest::ManualClock clock;
    clock.Install();

    desktop::PlatformHost host;
    host.hiddenWindow = true;
    boost::intrusive_ptr<zorvex::video::CImage> shot;
    bool capture = false;
    {
        desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(host.HasWindow()) << platform::LastError();
        EXPECT_EQ(delegate.view().driverType, 1);
        delegate.view().onFrameDrawn = [&] {
            if (!capture) return;
            capture = false;
            if (zorvex::video::IVideoDriver* driver = GetDevice()->getVideoDriver()) shot = driver->createScreenShot();
        };

        EXPECT_EQ(desktop::RunMainLoop(delegate, 8), 0);  // intro states, then the game
        Application* app = Application::GetInstance();
        ASSERT_NE(app, nullptr);
        ASSERT_NE(GetDevice(), nullptr);
        ASSERT_NE(GetDevice()->getVideoDriver(), nullptr);

        Push(platform::EventType::MouseMove, 0, 120, 90);
        Push(platform::EventType::MouseButtonDown, 0, 120, 90, 1);
        Push(platform::EventType::MouseMove, 0, 130, 95);
        Push(platform::EventType::MouseButtonUp, 0, 140, 100, 1);
        Push(platform::EventType::KeyDown, 82);  // up arrow
        Push(platform::EventType::KeyUp, 82);
        capture = true;
        EXPECT_EQ(desktop::RunMainLoop(delegate, 4), 0);
        EXPECT_EQ(app->GetLastKeyCode(), 38);
        EXPECT_EQ(delegate.view().mouse_x, 140);
        EXPECT_GT(delegate.view().cursorDrawCount, 0);
        ASSERT_TRUE(shot);
        EXPECT_TRUE(WritePpm(std::string(DRIVON_SHELL_SHOT_DIR) + "/drivon_frame.ppm", *shot));
        // The cursor's white square sits at the pointer (hot spot -1, 1).
        const auto size = shot->getDimension();
        const unsigned px = 140 + 1 + 16, py = 100 - 1 + 16;
        if (px < size.Width && py < size.Height) {
            const std::uint8_t* p = shot->getData() + py * shot->getPitch() + px * 3;
            EXPECT_GT(p[0], 200);
            EXPECT_GT(p[1], 200);
            EXPECT_GT(p[2], 200);
        }

        Push(platform::EventType::Quit);
        EXPECT_EQ(desktop::RunMainLoop(delegate, 50), 0);
        EXPECT_TRUE(delegate.terminated());
        EXPECT_EQ(Application::GetInstance(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(folders.SaveFolder() + "profile1.sav"));
    EXPECT_EQ(std::filesystem::file_size(folders.SaveFolder() + "profile1.sav"), 802u);
}

} // namespace
