// The road of one race in a real X11 window: the same road as the headless
// road test, in a shown 640x480 window on a virtual X display (its ctest
// entry runs it under xvfb-run with SDL_VIDEODRIVER=x11), its sound mixed
// into SDL's dummy audio output.
//
// At the road's named moments (the main menu, the race one second after GO,
// the debrief) the next frame is read back from the GL back buffer before it
// is shown and compared with the reference picture of that name in data/
// (testsupport::MatchesReferencePicture: a pixel differs when one of its
// channels is off by more than 8, and at most 1 % of the pixels may differ);
// the frame drawn is written beside this program. The game runs on a
// hand-advanced clock, so every run draws the same frames.
//
// The reference pictures are redrawn only on purpose, after a change of the
// sample data or of the drawing:
//   DRIVON_UPDATE_GL_REFERENCE=1 ctest --test-dir build-test -R shell_window_tests
// which also writes the README's screenshots (docs/*.png) from the same
// frames; then look at each new picture and commit them with the change.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "application/Application.h"
#include "qan/QanSdlAudioDriver.h"
#include "support/PictureCompare.h"
#include "support/PngJpegWriters.h"
#include "support/TestSupport.h"
#include "support/road/RoadDriver.h"
#include "zorvex/IDevice.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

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

// A frame read back: RGB rows, top first.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads back the first frame drawn after each moment of the road.
class MomentFrames {
public:
    explicit MomentFrames(road::RoadDriver& driver) : m_driver(driver) {
        driver.SetMomentHook([this](const char* moment) { m_pending = moment; });
        driver.SetFrameDrawnHook([this] { ReadBack(); });
    }
    // The driver may run frames after this (quitting when a check stopped
    // the road): it then calls nothing here.
    ~MomentFrames() {
        m_driver.SetMomentHook(nullptr);
        m_driver.SetFrameDrawnHook(nullptr);
    }
    const std::map<std::string, Frame>& frames() const { return m_frames; }

private:
    void ReadBack() {
        if (m_pending.empty()) return;
        zorvex::IDevice* device = GetDevice();
        zorvex::video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
        boost::intrusive_ptr<zorvex::video::CImage> shot = driver ? driver->createScreenShot() : nullptr;
        if (shot) {
            Frame& frame = m_frames[m_pending];
            frame.width = static_cast<int>(shot->getDimension().Width);
            frame.height = static_cast<int>(shot->getDimension().Height);
            frame.rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), frame.width, frame.height);
        }
        m_pending.clear();
    }
    road::RoadDriver& m_driver;
    std::string m_pending;
    std::map<std::string, Frame> m_frames;
};

// The README's screenshot of a frame, written when the references are
// redrawn.
void WriteScreenshot(const Frame& frame, const std::string& name) {
    if (!std::getenv("DRIVON_UPDATE_GL_REFERENCE")) return;
    testsupport::PngFile png;
    png.width = static_cast<std::uint32_t>(frame.width);
    png.height = static_cast<std::uint32_t>(frame.height);
    png.colourType = 2;
    png.compressionLevel = 9;
    png.rows = frame.rgb;
    const std::vector<std::uint8_t> bytes = testsupport::WritePng(png);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(testsupport::WriteFile(std::string(DRIVON_SCREENSHOT_DIR) + "/" + name + ".png", bytes)) << name;
}

::testing::AssertionResult MatchesReference(const std::map<std::string, Frame>& frames, const std::string& moment,
                                            const std::string& name) {
    const auto found = frames.find(moment);
    if (found == frames.end()) return ::testing::AssertionFailure() << "no frame read back at \"" << moment << "\"";
    const Frame& frame = found->second;
    WriteScreenshot(frame, name);
    return testsupport::MatchesReferencePicture(frame.rgb.data(), frame.width, frame.height,
                                                std::string(DRIVON_WINDOW_REFERENCE_DIR) + "/" + name + ".tga",
                                                std::string(DRIVON_WINDOW_SHOT_DIR) + "/" + name + ".tga");
}

constexpr int kPointerRestX = 632;
constexpr int kPointerRestY = 472;

// The cursor image (a white arrow outlined in black, its tip at the image's
// top left, the hot spot at (-1, 1)) drawn at the resting pointer: dark on
// its outline, white inside.
::testing::AssertionResult CursorAtTheRestingPointer(const std::map<std::string, Frame>& frames,
                                                     const std::string& moment) {
    const auto found = frames.find(moment);
    if (found == frames.end()) return ::testing::AssertionFailure() << "no frame read back at \"" << moment << "\"";
    const Frame& frame = found->second;
    const auto pixel = [&](int x, int y) {
        return &frame.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(x)) * 3];
    };
    const int left = kPointerRestX + 1, top = kPointerRestY - 1;
    const std::uint8_t* outline = pixel(left, top + 5);
    const std::uint8_t* inside = pixel(left + 2, top + 6);
    if (outline[0] > 60 || outline[1] > 60 || outline[2] > 60)
        return ::testing::AssertionFailure() << moment << ": no dark outline at the pointer";
    if (inside[0] < 200 || inside[1] < 200 || inside[2] < 200)
        return ::testing::AssertionFailure() << moment << ": no white arrow at the pointer";
    return ::testing::AssertionSuccess();
}

class WindowRoad : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display (its ctest entry runs it under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        QanSetAudioOutput(&kCountingOutput);
        g_filledBlocks = 0;
    }
    void TearDown() override {
        QanSetAudioOutput(nullptr);
    }
};

TEST_F(WindowRoad, RoadInAShownX11WindowDrawsTheReferencePicturesWithTheMixerRunning) {
    road::RoadDriver driver(road::RoadOptions{false, 640, 480});
    MomentFrames frames(driver);
    std::string error;
    ASSERT_TRUE(driver.Start(error)) << error;
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_FULLSCREEN));
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // The pointer rests in the bottom right corner, off the pictures' texts.
    ASSERT_TRUE(driver.ToMainMenu(error)) << error;
    driver.MoveMouse(kPointerRestX, kPointerRestY);
    driver.RunFrames(1);
    EXPECT_TRUE(MatchesReference(frames.frames(), road::RoadDriver::kMainMenu, "main_menu"));
    // The mixer fills the dummy output's blocks on SDL's audio thread.
    for (int wait = 0; wait < 200 && g_filledBlocks.load() < 3; ++wait) SDL_Delay(10);
    EXPECT_GE(g_filledBlocks.load(), 3);

    ASSERT_TRUE(driver.ToRace(error)) << error;
    EXPECT_TRUE(MatchesReference(frames.frames(), road::RoadDriver::kGarage, "garage"));
    driver.MoveMouse(kPointerRestX, kPointerRestY);
    ASSERT_TRUE(driver.ToGo(error)) << error;
    ASSERT_TRUE(driver.DriveToDebrief(error)) << error;
    EXPECT_TRUE(MatchesReference(frames.frames(), road::RoadDriver::kRaceAfterGo, "race_after_go"));
    // The cursor is drawn where the pointer is, on the menus and in the race.
    EXPECT_TRUE(CursorAtTheRestingPointer(frames.frames(), road::RoadDriver::kMainMenu));
    EXPECT_TRUE(CursorAtTheRestingPointer(frames.frames(), road::RoadDriver::kRaceAfterGo));
    driver.MoveMouse(kPointerRestX, kPointerRestY);
    driver.RunFrames(1);
    EXPECT_TRUE(MatchesReference(frames.frames(), road::RoadDriver::kDebrief, "debrief"));
    EXPECT_TRUE(CursorAtTheRestingPointer(frames.frames(), road::RoadDriver::kDebrief));
    ASSERT_TRUE(driver.BackToMainMenu(error)) << error;
    EXPECT_TRUE(driver.Quit());
    const std::vector<std::string> errors = driver.ErrorLines();
    EXPECT_TRUE(errors.empty()) << errors.size() << " error lines, the first: " << errors.front();
    std::printf("The road in an X11 window:\n%s", driver.MarkTable().c_str());
}

} // namespace
