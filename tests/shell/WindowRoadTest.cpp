// The game in a real X11 window (run under Xvfb by its ctest entry:
// xvfb-run with SDL_VIDEODRIVER=x11), its sound mixed into SDL's dummy audio
// output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DesktopShell.h"
#include "DisplayModes.h"
#include "ShellTestSupport.h"
#include "application/Application.h"
#include "application/Game.h"
#include "qan/QanSdlAudioDriver.h"
#include "render/RaceSceneManager.h"
#include "states/GameState.h"
#include "support/GameDataWriters.h"
#include "support/PictureCompare.h"
#include "support/SampleData.h"
#include "zorvex/IDevice.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace {

// The platform's audio output, counting the blocks the mixer fills.
std::atomic<int> g_filledBlocks{0};
QanAudioOutput::Fill g_platformFill = nullptr;

void CountingFill(void* user, std::uint8_t* stream, int bytes) {
    g_filledBlocks.fetch_add(1, std::memory_order_relaxed);
    g_platformFill(user, stream, bytes);
}

std::uint32_t CountingOpen(QanAudioOutput::Fill fill, void* user, std::uint32_t* blockFrames) {
    g_platformFill = fill;
    return QanPlatformAudioOutput().open(&CountingFill, user, blockFrames);
}

bool PlatformStart(std::uint32_t device) { return QanPlatformAudioOutput().start(device); }
void PlatformStop(std::uint32_t device) { QanPlatformAudioOutput().stop(device); }
void PlatformClose(std::uint32_t device) { QanPlatformAudioOutput().close(device); }

const QanAudioOutput kCountingOutput{&CountingOpen, &PlatformStart, &PlatformStop, &PlatformClose};

const char* CurrentStateName() {
    Game* game = Game::GetInstance();
    GameState* state = game ? game->GetCurrentState() : nullptr;
    return state ? state->GetName() : "";
}

class WindowRoad : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_TRUE(platform::Init()) << platform::LastError();
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        std::string error;
        ASSERT_TRUE(testsupport::WriteSampleData(folders.ResourcePath() + "/res", error)) << error;
        ASSERT_TRUE(testsupport::WriteFile(folders.ResourcePath() + "/file287767.dat", testsupport::CursorImageFile()));
        // A windowed profile: the window keeps its size on any screen.
        testsupport::ProfileFile profile;
        profile.fullScreen = 0.0f;
        profile.windowWidth = profile.trailerWidth = 640;
        profile.windowHeight = profile.trailerHeight = 480;
        profile.trailerFullScreen = 0;
        ASSERT_TRUE(testsupport::WriteFile(folders.SaveFolder() + "profile1.sav", testsupport::ProfileFileBytes(profile)));
        g_fullScreenWanted = false;
        zorvex::video::registerDesktopGLSLDriver();
        zorvex::collada::registerResFileManager();
        registerRaceSceneManagerFactory();
        QanSetAudioOutput(&kCountingOutput);
        g_filledBlocks = 0;
        clock.Install();
    }
    void TearDown() override { QanSetAudioOutput(nullptr); }

    static void Click(int x, int y) {
        for (platform::EventType type : {platform::EventType::MouseMove, platform::EventType::MouseButtonDown,
                                         platform::EventType::MouseButtonUp}) {
            platform::Event e;
            e.type = type;
            e.x = x;
            e.y = y;
            e.button = 1;
            platform::PushEvent(e);
        }
    }
    // The next frame drawn, read back from the GL back buffer before it is
    // shown, compared with the reference picture of that name.
    ::testing::AssertionResult NextFrameMatches(desktop::DrivonAppDelegate& delegate, const std::string& name) {
        boost::intrusive_ptr<zorvex::video::CImage> shot;
        bool capture = true;
        delegate.view().onFrameDrawn = [&] {
            if (!capture) return;
            capture = false;
            if (zorvex::video::IVideoDriver* driver = GetDevice()->getVideoDriver()) shot = driver->createScreenShot();
        };
        const int status = desktop::RunMainLoop(delegate, 1);
        delegate.view().onFrameDrawn = nullptr;
        if (status != 0 || !shot) return ::testing::AssertionFailure() << "no frame drawn for " << name;
        const auto size = shot->getDimension();
        const int width = static_cast<int>(size.Width), height = static_cast<int>(size.Height);
        const std::vector<std::uint8_t> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), width, height);
        return testsupport::MatchesReferencePicture(rgb.data(), width, height,
                                                    std::string(DRIVON_WINDOW_REFERENCE_DIR) + "/" + name + ".tga",
                                                    std::string(DRIVON_WINDOW_SHOT_DIR) + "/" + name + ".tga");
    }
    // Runs frames until the current state has the name, at most maxFrames.
    bool RunUntilState(desktop::DrivonAppDelegate& delegate, const char* name, int maxFrames) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (std::strcmp(CurrentStateName(), name) == 0) return true;
            if (desktop::RunMainLoop(delegate, 1) != 0 || delegate.terminated()) return false;
        }
        return std::strcmp(CurrentStateName(), name) == 0;
    }

    shelltest::ShellFolders folders;
    shelltest::ManualClock clock;
    desktop::PlatformHost host;
};

TEST_F(WindowRoad, GameReachesTheMainMenuInAShownX11WindowWithTheMixerRunning) {
    {
        desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(host.HasWindow()) << platform::LastError();
        EXPECT_FALSE(delegate.isFullscreenMode());
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
        EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);

        // The loading screen waits for a click once the menus are loaded.
        ASSERT_TRUE(RunUntilState(delegate, "GS_MenuMain_Load", 3000)) << "stopped in " << CurrentStateName();
        for (int click = 0; click < 100 && std::strcmp(CurrentStateName(), "GS_MenuMain") != 0; ++click) {
            Click(320, 240);
            RunUntilState(delegate, "GS_MenuMain", 20);
        }
        EXPECT_STREQ(CurrentStateName(), "GS_MenuMain");
        EXPECT_EQ(desktop::RunMainLoop(delegate, 30), 0);
        EXPECT_TRUE(NextFrameMatches(delegate, "main_menu"));
        // The mixer fills the dummy output's blocks on SDL's audio thread.
        for (int wait = 0; wait < 200 && g_filledBlocks.load() < 3; ++wait) SDL_Delay(10);
        EXPECT_GE(g_filledBlocks.load(), 3);

        platform::Event quit;
        quit.type = platform::EventType::Quit;
        platform::PushEvent(quit);
        EXPECT_EQ(desktop::RunMainLoop(delegate, 50), 0);
        EXPECT_TRUE(delegate.terminated());
    }
    EXPECT_EQ(Application::GetInstance(), nullptr);
}

} // namespace
