// The game on the offscreen video driver with the OpenGL driver: a scripted
// session of key and mouse events through the shell's main loop.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>

#include "DesktopShell.h"
#include "DisplayModes.h"
#include "ShellTestSupport.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "input/Gamepad.h"
#include "render/RaceSceneManager.h"
#include "support/GameDataWriters.h"
#include "support/MovieWriter.h"
#include "support/PictureCompare.h"
#include "support/SampleData.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/IDevice.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace {

// A point inside the sample cursor's arrow (white), from its top left.
constexpr unsigned kArrowInsideX = 3, kArrowInsideY = 8;

bool WritePpm(const std::string& path, const zorvex::video::CImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const auto size = image.getDimension();
    std::fprintf(file, "P6\n%u %u\n255\n", size.Width, size.Height);
    for (unsigned y = 0; y < size.Height; ++y) std::fwrite(image.getData() + y * image.getPitch(), 1, size.Width * 3, file);
    return std::fclose(file) == 0;
}

// Runs the main loop through the intro (the sample movie plays to its end)
// until the game has started and drawn a few frames.
void RunIntro(desktop::DrivonAppDelegate& delegate, shelltest::ManualClock& clock) {
    for (int i = 0; i < 3000 && !Application::GetInstance() && !delegate.terminated(); ++i) {
        shelltest::AdvanceIntroClock(delegate.view(), clock);
        desktop::RunMainLoop(delegate, 1);
    }
    desktop::RunMainLoop(delegate, 4);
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
    zorvex::collada::registerResFileManager();  // as main does: the engine's effect libraries load through it
    registerRaceSceneManagerFactory();          // as main does: the device makes the race scene manager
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

        RunIntro(delegate, clock);  // the intro movie, then the game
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
        ASSERT_TRUE(shot);
        EXPECT_TRUE(WritePpm(std::string(DRIVON_SHELL_SHOT_DIR) + "/drivon_frame.ppm", *shot));
        // The cursor's white arrow sits at the pointer (hot spot -1, 1).
        const auto size = shot->getDimension();
        const unsigned px = 140 + 1 + kArrowInsideX, py = 100 - 1 + kArrowInsideY;
        ASSERT_LT(px, size.Width);
        ASSERT_LT(py, size.Height);
        const std::uint8_t* p = shot->getData() + py * shot->getPitch() + px * 3;
        EXPECT_GT(p[0], 200);
        EXPECT_GT(p[1], 200);
        EXPECT_GT(p[2], 200);

        Push(platform::EventType::Quit);
        EXPECT_EQ(desktop::RunMainLoop(delegate, 50), 0);
        EXPECT_TRUE(delegate.terminated());
        EXPECT_EQ(Application::GetInstance(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(folders.SaveFolder() + "profile1.sav"));
    EXPECT_EQ(std::filesystem::file_size(folders.SaveFolder() + "profile1.sav"), 802u);
}

// The game started over sample data (with a few files changed) and a stored
// profile, run headless through the shell's main loop.
class GameRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::Init()) << platform::LastError();
        std::string error;
        ASSERT_TRUE(testsupport::WriteSampleData(folders.ResourcePath() + "/res", error)) << error;
        ASSERT_TRUE(testsupport::WriteFile(folders.ResourcePath() + "/file287767.dat", testsupport::CursorImageFile()));
        zorvex::video::registerDesktopGLSLDriver();
        zorvex::collada::registerResFileManager();
        clock.Install();
        host.hiddenWindow = true;
    }
    std::string SavePath() const { return folders.SaveFolder() + "profile1.sav"; }
    void StoreProfile(const testsupport::ProfileFile& f) {
        ASSERT_TRUE(testsupport::WriteFile(SavePath(), testsupport::ProfileFileBytes(f)));
    }
    // Starts the game and runs it past the intro states.
    void Start(desktop::DrivonAppDelegate& delegate) {
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(host.HasWindow()) << platform::LastError();
        RunIntro(delegate, clock);
        ASSERT_NE(Application::GetInstance(), nullptr);
    }
    // Quits through the window's close button.
    void Quit(desktop::DrivonAppDelegate& delegate) {
        Push(platform::EventType::Quit);
        EXPECT_EQ(desktop::RunMainLoop(delegate, 50), 0);
        EXPECT_TRUE(delegate.terminated());
    }

    shelltest::ShellFolders folders;
    shelltest::ManualClock clock;
    desktop::PlatformHost host;
};

// A damaged "Career.zip" leaves the game without career data: the profile
// stays byte for byte, even through the save on quit.
TEST_F(GameRun, ProfileSurvivesDamagedCareerData) {
    ASSERT_TRUE(testsupport::WriteFile(folders.ResourcePath() + "/res/Career.zip", std::string("PK\3\4 damaged")));
    testsupport::ProfileFile f;
    f.playerName = "Veteran";
    f.cash = 123456;
    f.medals[3] = 1;
    StoreProfile(f);
    const auto before = testsupport::ReadFile(SavePath());
    {
        desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
        Start(delegate);
        Quit(delegate);
    }
    EXPECT_EQ(testsupport::ReadFile(SavePath()), before);
}

// A profile of another version is replaced as the game's rules say, and
// its bytes are kept beside it.
TEST_F(GameRun, ProfileOfAnotherVersionIsKeptInTheBackup) {
    testsupport::ProfileFile f;
    f.version = 17;
    f.cash = 99;
    StoreProfile(f);
    const auto before = testsupport::ReadFile(SavePath());
    {
        desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
        Start(delegate);
        Quit(delegate);
    }
    EXPECT_EQ(testsupport::ReadFile(SavePath() + ".bak"), before);
    const auto now = testsupport::ReadFile(SavePath());
    ASSERT_EQ(now.size(), 802u);
    EXPECT_EQ(now[0], 18);
}

// The window closed while the game draws no frame (it lost the focus and
// minimised itself) still ends the program, with the profile saved.
TEST_F(GameRun, ClosingTheWindowWhilePausedAndMinimisedEndsTheProgram) {
    desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
    Start(delegate);
    std::filesystem::remove(SavePath());
    Push(platform::EventType::WindowFocusLost);
    Push(platform::EventType::WindowMinimized);
    EXPECT_EQ(desktop::RunMainLoop(delegate, 2), 0);
    ASSERT_NE(Application::GetInstance(), nullptr);
    EXPECT_TRUE(Application::GetInstance()->IsPaused());
    EXPECT_TRUE(delegate.isWindowMinimizing);
    EXPECT_FALSE(delegate.view().isAnimating()) << "no frame is drawn while paused";
    Quit(delegate);
    EXPECT_EQ(Application::GetInstance(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(SavePath())) << "saved on the way out";
}

// In a window, as in full screen, each frame starts cleared: the cursor
// leaves no image behind where it was.
TEST_F(GameRun, WindowedFramesStartClearedSoTheCursorLeavesNoTrail) {
    testsupport::ProfileFile f;
    f.fullScreen = 0.0f;
    f.windowWidth = f.trailerWidth = 640;
    f.windowHeight = f.trailerHeight = 480;
    f.trailerFullScreen = 0;
    StoreProfile(f);
    g_fullScreenWanted = false;  // an earlier run in this process left full screen wished
    desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
    Start(delegate);
    ASSERT_FALSE(delegate.isFullscreenMode());
    boost::intrusive_ptr<zorvex::video::CImage> shot;
    bool capture = false;
    delegate.view().onFrameDrawn = [&] {
        if (!capture) return;
        capture = false;
        if (zorvex::video::IVideoDriver* driver = GetDevice()->getVideoDriver()) shot = driver->createScreenShot();
    };
    Push(platform::EventType::MouseMove, 0, 60, 60);
    EXPECT_EQ(desktop::RunMainLoop(delegate, 3), 0);
    Push(platform::EventType::MouseMove, 0, 300, 200);
    EXPECT_EQ(desktop::RunMainLoop(delegate, 3), 0);
    capture = true;
    EXPECT_EQ(desktop::RunMainLoop(delegate, 1), 0);
    ASSERT_TRUE(shot);
    const auto white = [&](unsigned x, unsigned y) {
        const std::uint8_t* p = shot->getData() + y * shot->getPitch() + x * 3;
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    // The cursor's white arrow now, and nothing where it was.
    EXPECT_TRUE(white(300 + 1 + kArrowInsideX, 200 - 1 + kArrowInsideY));
    EXPECT_FALSE(white(60 + 1 + kArrowInsideX, 60 - 1 + kArrowInsideY));
    Quit(delegate);
}

// A full-screen frame clears the whole target from the origin, then the game
// draws at the offset of the delegate's screen information (whole pixels):
// an offset left in the device is not kept.
TEST_F(GameRun, FullScreenFramesDrawAtTheScreenInformationsOffset) {
    desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
    Start(delegate);
    ASSERT_TRUE(delegate.isFullscreenMode());
    auto* device = dynamic_cast<zorvex::CLinuxDevice*>(GetDevice());
    ASSERT_NE(device, nullptr);
    struct Offset {
        float infoX, infoY;
        int x, y;
    };
    for (const Offset o : {Offset{0.f, 0.f, 0, 0}, Offset{12.7f, 8.2f, 12, 8}}) {
        desktop::DelegateScreenInfo info = delegate.getScreenInfo();
        info.screenOffsetX = o.infoX;
        info.screenOffsetY = o.infoY;
        delegate.setScreenInfo(info);
        device->setViewportOffset(40, 30);
        EXPECT_EQ(desktop::RunMainLoop(delegate, 1), 0);
        int x = -1, y = -1;
        device->getViewportOffset(x, y);
        EXPECT_EQ(x, o.x) << o.infoX;
        EXPECT_EQ(y, o.y) << o.infoY;
    }
    Quit(delegate);
}

// The intro movie's first picture, drawn by the engine's 2D drawing into
// the window (640 x 480: the 16:9 picture fitted with bars above and below)
// while the countdown holds it.
TEST_F(GameRun, IntroMovieFirstFrameMatchesTheReferencePicture) {
    testsupport::ProfileFile f;
    f.fullScreen = 0.0f;
    f.windowWidth = f.trailerWidth = 640;
    f.windowHeight = f.trailerHeight = 480;
    f.trailerFullScreen = 0;
    StoreProfile(f);
    g_fullScreenWanted = false;
    desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(host.HasWindow()) << platform::LastError();
    boost::intrusive_ptr<zorvex::video::CImage> shot;
    int drawn = 0;
    delegate.view().onMovieFrameDrawn = [&] {
        desktop::VideoView* view = delegate.view().getVideoView();
        if (drawn++ || !view || !view->device()) return;
        if (zorvex::video::IVideoDriver* driver = view->device()->getVideoDriver()) shot = driver->createScreenShot();
    };
    EXPECT_EQ(desktop::RunMainLoop(delegate, 2), 0);
    EXPECT_EQ(drawn, 1) << "the held picture is drawn once";
    ASSERT_TRUE(shot) << "the movie is drawn through an engine device";
    const int width = static_cast<int>(shot->getDimension().Width);
    const int height = static_cast<int>(shot->getDimension().Height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    const std::vector<std::uint8_t> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), width, height);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), width, height,
                                                     std::string(DRIVON_SHELL_REFERENCE_DIR) + "/intro_movie_first_frame.tga",
                                                     std::string(DRIVON_SHELL_SHOT_DIR) + "/intro_movie_first_frame.tga"));
    // The bars above and below the picture are black; its centre square
    // shows the first frame's colour.
    const auto at = [&](int x, int y) { return rgb.data() + (y * width + x) * 3; };
    EXPECT_LT(at(320, 10)[0] + at(320, 10)[1] + at(320, 10)[2], 10);
    std::uint8_t centre[3];
    testsupport::MovieFrameCentreColour(0, centre);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(320, 240)[c], centre[c], 24);
    desktop::RunMainLoop(delegate, 1);
    Push(platform::EventType::Quit);
    for (int i = 0; i < 50 && !delegate.terminated(); ++i) desktop::RunMainLoop(delegate, 1);
    EXPECT_TRUE(delegate.terminated());
}

} // namespace

// The game sees the shell's controller poller: a joystick plugged in (one of
// SDL's virtual joysticks) is open for the game's gamepad, which polls it
// once per game frame.
TEST_F(GameRun, TheGamesGamepadIsTheShellsPoller) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 12, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr) << SDL_GetError();
    {
        desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
        Start(delegate);
        Gamepad* pad = Application::GetInstance()->GetGamepad();
        ASSERT_NE(pad, nullptr);
        const int polled = delegate.view().gamepad().FrameCounter();
        EXPECT_EQ(desktop::RunMainLoop(delegate, 3), 0);
        EXPECT_EQ(delegate.view().gamepad().FrameCounter(), polled + 3) << "one poll per frame";
        EXPECT_TRUE(pad->IsJoystickOpen(0));
        EXPECT_TRUE(pad->IsKeyboardMode()) << "no button pressed yet";
        Quit(delegate);
    }
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// The game's data load hands the quality preset's shader defines and its
// texture-creation flags to the engine's OpenGL driver.
TEST_F(GameRun, TheQualityPresetsShaderDefinesAndTextureFlagsReachTheDriver) {
    desktop::DrivonAppDelegate delegate(host, folders.ResourcePath());
    Start(delegate);
    zorvex::video::IVideoDriver* driver = GetDevice()->getVideoDriver();
    ASSERT_NE(driver->getShaderManager(), nullptr);
    const char* options = driver->getShaderManager()->getRuntimeCompileOptions();
    ASSERT_NE(options, nullptr);
    const int level = GetGraphicsQualityLevel();
    std::string expected;
    if (IsPixelLightingEnabled())
        expected = "#define ANDROID_PIXEL_LIGHTING\n";
    else if (level == 8 || level == 2 || level == 7)
        expected = "#define DISABLE_ROAD_LIGHTING\n#define DISABLE_LM_LOD_BIAS\n";
    EXPECT_EQ(std::string(options), expected) << "quality level " << level;
    ASSERT_NE(driver->getTextureManager(), nullptr);
    EXPECT_FALSE(driver->getTextureManager()->getTextureCreationFlag(1));
    EXPECT_TRUE(driver->getTextureManager()->getTextureCreationFlag(64));
    Quit(delegate);
}
