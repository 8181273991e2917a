// The intro movie through the shell's main loop on a fake machine (no
// drawing): playback in order to the end, the skip input, pause and resume,
// files that cannot be played; and the window events of the delegate.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DesktopShell.h"
#include "DisplayModes.h"
#include "MovieDecoder.h"
#include "MovieModule.h"
#include "ShellTestSupport.h"
#include "application/Application.h"
#include "application/GraphicsQuality.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"
#include "support/GameDataWriters.h"
#include "support/MovieWriter.h"
#include "support/TestSupport.h"

namespace {

using desktop::DrivonAppDelegate;
using platform::Event;
using platform::EventType;

// The path starts with a slash because it is appended directly to ResourcePath(). The size in the
// name is not that of the sample's pictures: the decoder test below gets 320 x 180 from the same
// bytes.
constexpr const char* kMovieName = "/res/LOGO_Quorvel_1280x720.mov";
// Picture indices run from 0, so the last picture of the sample is kMovieFrames - 1, that is 49.
constexpr int kMovieFrames = 50;  // the sample movie: two seconds at 25 frames a second

// A state that does nothing, so that the game can start and run frames without a real screen
// behind it.
class IdleState : public GameState {
public:
    const char* GetName() const override { return "GS_Idle"; }
    void Enter() override {}
    void Exit(bool) override {}
    void Update(int) override {}
    void Render() override {}
};

// Shared set-up for the movie tests. The delegate is not built in SetUp but by Launch, so that a
// test can first write the movie and the profile, or choose the decoder's module. Each test then
// drives the shell by hand with Frame and Send.
class IntroMovie : public ::testing::Test {
protected:
    void SetUp() override {
        host.modes = shelltest::DesktopModes();
        clock.Install();
        ClearStateTables();
        // The registry keeps a pointer to the fixture's own idle, and screen row 1 leads to it
        // through stateIndex 0. TearDown must therefore reset the tables before the fixture is
        // destroyed.
        GetStateRegistry()[0] = StateRegistryEntry{&idle, false};
        GetScreenRow(1)->stateIndex = 0;
    }
    // The delegate goes first, while the host, the clock and the state tables are still in place.
    // The module setting and the tables live outside the fixture and would otherwise carry over
    // into the next test.
    void TearDown() override {
        delegate.reset();
        desktop::SetMovieDecoderModule("");
        ResetStateTables();
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the test is marked as
    // failed but runs on. The same holds for WriteProfile.
    void WriteMovie(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(testsupport::WriteFile(folders.ResourcePath() + kMovieName, bytes));
    }
    // Write the profile before launching, as the tests that use it do. fullScreen is 1 for full
    // screen and 0 for a window.
    void WriteProfile(int width, int height, std::uint8_t fullScreen) {
        testsupport::ProfileFile profile;
        profile.trailerWidth = width;
        profile.trailerHeight = height;
        profile.trailerFullScreen = fullScreen;
        ASSERT_TRUE(testsupport::WriteFile(folders.SaveFolder() + "profile1.sav", testsupport::ProfileFileBytes(profile)));
    }
    // The assignment builds the new delegate before it destroys the old one. A test that launches
    // more than once must call delegate.reset() first, or two delegates would share the host for a
    // moment.
    void Launch() {
        delegate = std::make_unique<DrivonAppDelegate>(host, folders.ResourcePath());
        delegate->applicationDidFinishLaunching();
        delegate->view().driverType = 0;
    }
    // A frame of the main loop 10 ms after the last. The clock is the
    // test's: before it moves on, the decoding thread gets the real time it
    // needs to fill its queue (as it has at the movie's own pace).
    void Frame() {
        shelltest::AdvanceIntroClock(delegate->view(), clock);
        // These 2 ms complete the frame's 10 ms, after the step made by AdvanceIntroClock. Tests
        // count on the total: the pause test expects 20 frames to move the movie on by 200 ms.
        clock.now += 2;
        delegate->view().drawView();
    }
    // Launches with a movie that cannot be read and runs the first frame:
    // the movie has ended (log: what was said meanwhile).
    void LaunchUnreadable(std::string& log) {
        // The capture ends before the first assertion, so a failure cannot leave stderr captured.
        // The log comes back through a reference because ASSERT_NE needs a function that returns
        // void.
        testing::internal::CaptureStderr();
        Launch();
        Frame();
        log = testing::internal::GetCapturedStderr();
        desktop::VideoView* view = delegate->view().getVideoView();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->IsMovieEnded());
    }
    // Launches and runs the countdown: the movie plays from the next frame.
    desktop::VideoView* StartPlaying() {
        // Returns null when there is no view or no player, and callers must check for it. The test
        // has to come before the countdown loop, which has no limit on its frames. Fetch the view
        // anew after each launch; do not keep it across delegate.reset().
        Launch();
        Frame();
        desktop::VideoView* view = delegate->view().getVideoView();
        if (!view || !view->moviePlayer()) return nullptr;
        while (delegate->view().countdown() > 0) Frame();
        return view;
    }
    // Hands the event straight to the delegate, so its handlers have run when this returns. What
    // depends on the main loop, such as the end of a skipped movie, is checked after a further
    // Frame.
    void Send(EventType type, int scancode = 0, int button = 0) {
        Event e;
        e.type = type;
        e.scancode = scancode;
        e.button = button;
        delegate->HandleEvent(e);
    }

    shelltest::ShellFolders folders;
    shelltest::FakeHost host;
    shelltest::ManualClock clock;
    // Members are destroyed in reverse order, which would take idle away before the delegate.
    // TearDown avoids this by resetting the delegate itself.
    std::unique_ptr<DrivonAppDelegate> delegate;
    IdleState idle;
};

TEST_F(IntroMovie, PlaysItsFramesInOrderThenTheGameStarts) {
    WriteMovie(testsupport::IntroMovieFile());
    desktop::VideoView* view = StartPlaying();
    ASSERT_NE(view, nullptr);
    // This pointer is still read after the loop, so the player has to stay alive once the movie
    // has ended, even though its sound output and decoder are closed by then.
    desktop::MoviePlayer* movie = view->moviePlayer();
    EXPECT_EQ(movie->Current().index, 0) << "the countdown shows the first picture";
    EXPECT_TRUE(movie->HasSound()) << "its sound plays on an audio output of its own";
    EXPECT_TRUE(testsupport::LibraryLoaded("libdrivon_movie_decoder")) << "the decoder's module, while it plays";
    std::vector<int> shown{movie->Current().index};
    const std::uint64_t start = clock.now;
    std::uint64_t endedAt = 0;
    // The limit of 5000 frames is 50 seconds on the test's clock; it only stops a movie that never
    // ends from hanging the test. Normally the loop leaves when the main loop's state changes from
    // 1.
    for (int i = 0; i < 5000 && delegate->view().mainLoopState() == 1; ++i) {
        Frame();
        // At 25 pictures a second each lasts 40 ms, about four frames, so an index is noted only
        // when it changes. Pictures may be left out: the checks below ask for rising order, more
        // than two pictures and the last one.
        if (movie->Current().index != shown.back()) shown.push_back(movie->Current().index);
        // Zero means not ended yet, so only the first frame that finds the movie ended sets the
        // time.
        if (view->IsMovieEnded() && !endedAt) endedAt = clock.now;
    }
    ASSERT_EQ(delegate->view().mainLoopState(), 2);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "no picture twice";
    EXPECT_EQ(shown.back(), kMovieFrames - 1) << "the last picture is shown before the end";
    EXPECT_GT(shown.size(), 2u);
    // 50 pictures at 25 a second make 2000 ms. The upper bound leaves 100 ms, or ten frames, for
    // the end to be noticed.
    EXPECT_GE(endedAt - start, 2000u) << "the movie lasts its two seconds";
    EXPECT_LE(endedAt - start, 2100u);
    EXPECT_TRUE(movie->ReachedEnd());
    // The output closes with the movie: the game's mixer opens its own (the
    // dummy driver, like some others, opens only one).
    EXPECT_FALSE(movie->HasSound());
    // So does the decoder, and its module with FFmpeg's libraries: the game
    // plays no other movie.
    EXPECT_FALSE(desktop::MovieDecoderModuleLoaded());
    EXPECT_FALSE(testsupport::LibraryLoaded("libdrivon_movie_decoder"));
    // The game follows two frames later.
    Frame();
    Frame();
    EXPECT_NE(Application::GetInstance(), nullptr);
}

// Uses the decoder directly, with no shell, clock or decoding thread of the player, so here every
// picture must arrive and none may be left out.
TEST_F(IntroMovie, TheDecoderGivesEveryPictureInOrderWithItsSound) {
    desktop::MovieDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.OpenMemory(testsupport::IntroMovieFile().data(), testsupport::IntroMovieFile().size(), error)) << error;
    EXPECT_TRUE(decoder.HasAudio());
    desktop::MovieFrame frame;
    std::vector<std::int16_t> sound;
    int pictures = 0;
    std::size_t samples = 0;
    for (;;) {
        // The sound is never cleared between calls: Next must append to it, since its size after
        // the loop is taken as the whole movie's sound. An output that is neither a picture, the
        // end nor an error just goes round again.
        const auto out = decoder.Next(frame, sound, error);
        if (out == desktop::MovieDecoder::Output::End) break;
        ASSERT_NE(out, desktop::MovieDecoder::Output::Error) << error;
        if (out != desktop::MovieDecoder::Output::Video) continue;
        ASSERT_EQ(frame.index, pictures);
        // Picture 10, for instance, must carry the time 0.4 seconds.
        EXPECT_NEAR(frame.time, pictures / 25.0, 1e-6);
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(frame.height, 180);
        // The centre square's colour steps with the frame.
        std::uint8_t expected[3];
        testsupport::MovieFrameCentreColour(pictures, expected);
        // Row 90, column 160 of a 320 x 180 picture, at four bytes a pixel: (90 * 320 + 160) * 4 =
        // 115840. This relies on rows packed without padding. Only the three colour channels are
        // compared, not the fourth byte.
        const std::uint8_t* centre = frame.rgba.data() + (90 * 320 + 160) * 4;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], expected[c], 24) << "frame " << pictures << " channel " << c;
        ++pictures;
    }
    // The samples are interleaved left and right, so two values make one frame of sound. Two
    // seconds are 88,200 frames, and the tolerance of 2048 is about 46 ms.
    samples = sound.size() / 2;
    EXPECT_EQ(pictures, kMovieFrames);
    EXPECT_NEAR(double(samples), 2.0 * 44100, 2048) << "two seconds of stereo sound";
}

// What a decoder gives of a whole movie.
struct Decoded {
    bool opened = false;
    // Filled by a failed open or by a failure while decoding; opened tells the two apart.
    std::string error;
    int pictures = 0;
    // The size of the last picture decoded; it stays 0 x 0 if none came.
    int width = 0, height = 0;
    std::size_t soundFrames = 0;
};

// An error ends the loop just as the end of the movie does, and what was decoded until then is
// returned. Callers must therefore check the number of pictures to know that the movie was read to
// its end.
Decoded DecodeWhole(const std::vector<std::uint8_t>& movie) {
    Decoded decoded;
    desktop::MovieDecoder decoder;
    decoded.opened = decoder.OpenMemory(movie.data(), movie.size(), decoded.error);
    if (!decoded.opened) return decoded;
    desktop::MovieFrame frame;
    std::vector<std::int16_t> sound;
    for (;;) {
        const auto out = decoder.Next(frame, sound, decoded.error);
        if (out == desktop::MovieDecoder::Output::End || out == desktop::MovieDecoder::Output::Error) break;
        if (out != desktop::MovieDecoder::Output::Video) continue;
        ++decoded.pictures;
        decoded.width = frame.width;
        decoded.height = frame.height;
    }
    decoded.soundFrames = sound.size() / 2;
    return decoded;
}

// Pictures wider than 1920 or taller than 1088 are refused at the open, each
// side on its own: 1921 x 1080 has fewer pixels than 1920 x 1088, but its
// decoder pads it to 1984 columns, past the limit, and would drop every
// picture without a word.
TEST(MovieDecoderLimits, PicturesWiderOrTallerThanFullHdAreRefusedAtTheOpen) {
    struct Case {
        int width, height;
        bool opens;
        // The decoder scales the picture down to a height of 720 and keeps its proportions: 1920 *
        // 720 / 1088 is 1270.6, which gives 1271. The zeros of the refused cases are never
        // compared.
        int fittedWidth, fittedHeight;
    } cases[] = {
        {1921, 1080, false, 0, 0},
        {1920, 1090, false, 0, 0},
        {1080, 1921, false, 0, 0},
        {1920, 1088, true, 1271, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        testsupport::MovieShape shape;
        shape.width = c.width;
        shape.height = c.height;
        shape.frames = 2;
        shape.sound = false;
        std::string error;
        const std::vector<std::uint8_t> movie = testsupport::WriteMovieFile(shape, error);
        ASSERT_FALSE(movie.empty()) << error;
        const Decoded decoded = DecodeWhole(movie);
        EXPECT_EQ(decoded.opened, c.opens) << decoded.error;
        if (!c.opens) {
            // The text is checked too, so that a movie refused for some other reason does not pass
            // as one refused for its size.
            EXPECT_NE(decoded.error.find("larger than full HD"), std::string::npos) << decoded.error;
            continue;
        }
        EXPECT_EQ(decoded.pictures, 2) << decoded.error;
        EXPECT_EQ(decoded.width, c.fittedWidth);
        EXPECT_EQ(decoded.height, c.fittedHeight);
    }
}

// The sound resampled to 44,100 frames a second lasts as long as the
// movie's own: the resampler's last frames come out at the end.
TEST(MovieDecoderLimits, ResampledSoundKeepsItsWholeLength) {
    // One second must give 44,100 frames whatever the source rate, from above (48000) and from
    // below (22050 and 32000).
    for (const int rate : {48000, 22050, 32000}) {
        SCOPED_TRACE(rate);
        testsupport::MovieShape shape;
        shape.frames = 25;  // one second
        shape.soundRate = rate;
        std::string error;
        const std::vector<std::uint8_t> movie = testsupport::WriteMovieFile(shape, error);
        ASSERT_FALSE(movie.empty()) << error;
        const Decoded decoded = DecodeWhole(movie);
        ASSERT_TRUE(decoded.opened) << decoded.error;
        EXPECT_EQ(decoded.pictures, 25);
        // A tolerance of one frame allows for rounding only; frames left behind in the resampler
        // would show as a shorter count.
        EXPECT_NEAR(double(decoded.soundFrames), 44100.0, 1.0);
    }
}

// One input to try: the event to send, whether skipping is on at that moment, and whether the
// movie should end.
struct SkipCase {
    const char* name;
    EventType type;
    int scancode;
    int button;
    bool skipOn;
    bool ends;
};

TEST_F(IntroMovie, ReturnSpaceAndAClickEndItOnlyWhileSkippingIsOn) {
    WriteMovie(testsupport::IntroMovieFile());
    const SkipCase cases[] = {
        {"Return", EventType::KeyDown, desktop::VideoView::kReturnKey, 0, true, true},
        {"Space", EventType::KeyDown, desktop::VideoView::kSpaceKey, 0, true, true},
        {"left click", EventType::MouseButtonDown, 0, 1, true, true},
        {"right click", EventType::MouseButtonDown, 0, 3, true, false},
        {"Escape", EventType::KeyDown, 41, 0, true, false},
        {"Return, skipping off", EventType::KeyDown, desktop::VideoView::kReturnKey, 0, false, false},
        {"Space, skipping off", EventType::KeyDown, desktop::VideoView::kSpaceKey, 0, false, false},
        {"left click, skipping off", EventType::MouseButtonDown, 0, 1, false, false},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        desktop::VideoView* view = StartPlaying();
        ASSERT_NE(view, nullptr);
        Frame();
        ASSERT_FALSE(view->IsMovieEnded());
        EXPECT_FALSE(view->mouseSkip) << "the main loop keeps skipping off while the movie plays";
        // This must come after the Frame above and directly before the event, because the main
        // loop turns skipping off again while the movie plays.
        view->enableSkipMovie(c.skipOn);
        Send(c.type, c.scancode, c.button);
        Frame();
        EXPECT_EQ(view->IsMovieEnded(), c.ends);
        // State 2 follows the movie's end; state 1 means that it is still playing.
        EXPECT_EQ(delegate->view().mainLoopState(), c.ends ? 2 : 1);
        if (c.ends) {
            EXPECT_LT(view->moviePlayer()->Current().index, kMovieFrames - 1) << "stopped early";
        }
    }
}

TEST_F(IntroMovie, PauseHoldsTheMovieAndResumeContinuesIt) {
    WriteMovie(testsupport::IntroMovieFile());
    WriteProfile(1024, 768, 0);
    desktop::VideoView* view = StartPlaying();
    ASSERT_NE(view, nullptr);
    desktop::MoviePlayer* movie = view->moviePlayer();
    // Half a second of playback, so that the held time and picture differ from those at the start.
    for (int i = 0; i < 50; ++i) Frame();
    // The window loses its focus: the delegate pauses the view.
    Send(EventType::WindowFocusLost);
    EXPECT_FALSE(delegate->view().isAnimating());
    EXPECT_TRUE(view->isPaused);
    EXPECT_FALSE(view->IsMovieEnded()) << "a paused movie has not ended";
    EXPECT_TRUE(host.cursorVisible);
    const std::uint64_t held = movie->TimeMs();
    const int picture = movie->Current().index;
    // Five seconds pass without a frame. The movie's time must not move now, nor jump by the 5000
    // ms on resuming.
    clock.now += 5000;
    EXPECT_EQ(movie->TimeMs(), held);
    EXPECT_EQ(movie->Current().index, picture);
    Send(EventType::WindowFocusGained);
    EXPECT_TRUE(delegate->view().isAnimating());
    EXPECT_FALSE(view->isPaused);
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_FALSE(host.cursorVisible);
    EXPECT_EQ(movie->TimeMs(), held) << "it continues where it was held";
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_GE(movie->TimeMs(), held + 200);
    EXPECT_GT(movie->Current().index, picture);
    EXPECT_EQ(delegate->view().mainLoopState(), 1);
}

TEST_F(IntroMovie, AMissingTruncatedOrDamagedMovieEndsAtOnceWithOneLogLine) {
    const std::vector<std::uint8_t>& good = testsupport::IntroMovieFile();
    ASSERT_GT(good.size(), 1000u);
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<std::uint8_t> damaged = good;
    // Overwrites the first 64 bytes with a fixed pattern, so each run damages the file in the same
    // way; the length stays the same.
    for (std::size_t i = 0; i < 64; ++i) damaged[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* bytes;  // null: no file
    } cases[] = {{"missing", nullptr},
                 {"truncated", &truncated},
                 {"damaged header", &damaged},
                 {"empty", nullptr}};
    const std::vector<std::uint8_t> empty;
    // An empty file differs from a missing one: this pointer is not null, so WriteMovie creates a
    // file of no bytes.
    cases[3].bytes = &empty;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        // Clears away the file of the case before. In the first pass there is none, and remove
        // then simply returns false.
        std::filesystem::remove(folders.ResourcePath() + kMovieName);
        if (c.bytes) WriteMovie(*c.bytes);
        std::string log;
        // Without this wrapper a fatal failure inside the helper would end only the helper, and
        // the frames below would run on a view that may be null.
        ASSERT_NO_FATAL_FAILURE(LaunchUnreadable(log));
        EXPECT_EQ(log, "") << "nothing is said of the movie";
        Frame();
        EXPECT_EQ(delegate->view().mainLoopState(), 2) << "the game follows at once";
    }
}

// Without the decoder's module (missing, or a file that is none) the movie
// cannot be read: nothing is said, and the game follows at once.
TEST_F(IntroMovie, AMovieWithoutItsDecoderModuleIsSkippedAndTheGameGoesOn) {
    WriteMovie(testsupport::IntroMovieFile());
    const testsupport::TempDir modules;
    // Only the second name gets a file, holding plain text; the first is never written, so the
    // loader finds nothing there.
    ASSERT_TRUE(testsupport::WriteFile(modules.file("not-a-module.so"), std::string("not a shared object")));
    for (const char* name : {"libdrivon_movie_decoder.so", "not-a-module.so"}) {
        SCOPED_TRACE(name);
        delegate.reset();
        // Set before the launch, so that the shell meets the bad module when it first tries to
        // open the movie. The movie itself is good, which leaves the module as the only cause.
        desktop::SetMovieDecoderModule(modules.file(name));
        std::string log;
        ASSERT_NO_FATAL_FAILURE(LaunchUnreadable(log));
        EXPECT_EQ(delegate->view().getVideoView()->moviePlayer(), nullptr);
        EXPECT_EQ(log, "") << "nothing is said of the movie";
        EXPECT_FALSE(desktop::MovieDecoderModuleLoaded());
        for (int i = 0; i < 8 && !Application::GetInstance(); ++i) Frame();
        EXPECT_NE(Application::GetInstance(), nullptr) << "the game starts";
        EXPECT_FALSE(delegate->terminated());
    }
}

TEST_F(IntroMovie, AMovieDamagedInsideEndsWithoutHarm) {
    // The pictures' data, then the index at the file's end, overwritten.
    const std::vector<std::uint8_t>& good = testsupport::IntroMovieFile();
    // Both damaged stretches are 600 bytes long; the second starts 600 bytes before the end and so
    // reaches exactly to the last byte.
    for (const std::size_t from : {good.size() / 3, good.size() - 600}) {
        SCOPED_TRACE(from);
        std::vector<std::uint8_t> damaged = good;
        for (std::size_t i = from; i < from + 600 && i < damaged.size(); ++i) damaged[i] = static_cast<std::uint8_t>(i * 37);
        delegate.reset();
        WriteMovie(damaged);
        testing::internal::CaptureStderr();
        Launch();
        // 1000 frames are ten seconds, well beyond the movie's two. Where and how the damage ends
        // playback is left open; only reaching state 3 counts.
        for (int i = 0; i < 1000 && delegate->view().mainLoopState() < 3; ++i) Frame();
        // The text is dropped, as what is logged here is not part of the test. The call is still
        // needed: GoogleTest allows one stderr capture at a time, and the next pass starts
        // another.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(delegate->view().mainLoopState(), 3) << "the movie ended and the game starts";
    }
}

TEST_F(IntroMovie, ClosingTheWindowDuringTheMovieEndsTheProgram) {
    WriteMovie(testsupport::IntroMovieFile());
    ASSERT_NE(StartPlaying(), nullptr);
    Send(EventType::Quit);
    // The frames go on after the event, so a game that started on the movie's end, instead of the
    // program closing, would be noticed.
    Frame();
    Frame();
    EXPECT_TRUE(delegate->terminated());
    EXPECT_EQ(Application::GetInstance(), nullptr) << "the game never starts";
}

// ---- window and application events -----------------------------------------------

class WindowEvents : public IntroMovie {
protected:
    // The tests that call this write no movie, so the intro ends at once and eight frames are
    // enough to reach the game. The last Frame lets the started game run once before events are
    // sent.
    void StartGame() {
        Launch();
        for (int i = 0; i < 8 && !Application::GetInstance(); ++i) Frame();
        ASSERT_NE(Application::GetInstance(), nullptr);
        Frame();
    }
    // Sends an event and returns the delegate's handler lines it printed
    // ("-[DrivonAppDelegate ...]"), one after another.
    std::string HandlersOf(EventType type) {
        testing::internal::CaptureStdout();
        Send(type);
        const std::string printed = testing::internal::GetCapturedStdout();
        std::string handlers;
        std::size_t from = 0;
        while ((from = printed.find("-[DrivonAppDelegate ", from)) != std::string::npos) {
            const std::size_t end = printed.find('\n', from);
            // The searched prefix is 20 characters long, so "-[DrivonAppDelegate minimizeScreen:]"
            // becomes "minimizeScreen:]" and a newline. If the last line has no newline, end is
            // npos: substr takes the rest, and the next find ends the loop.
            handlers += printed.substr(from + 20, end - from - 20) + "\n";
            from = end;
        }
        return handlers;
    }
};

TEST_F(WindowEvents, FocusLostInFullScreenMinimisesAndRestoringResumes) {
    // The desktop's mode differs from the profile's 1280 x 720, so that the widths below tell
    // which of the two was restored.
    host.current = {1920, 1080, 24, 60};
    WriteProfile(1280, 720, 1);
    StartGame();
    ASSERT_TRUE(delegate->isFullScreen);
    Application* app = Application::GetInstance();
    // Drops the switches made while launching, so that those checked below come from the focus
    // events.
    host.switches.clear();
    Send(EventType::WindowFocusLost);
    EXPECT_EQ(host.minimized, 1);
    EXPECT_TRUE(delegate->isWindowMinimizing);
    EXPECT_TRUE(app->IsPaused());
    EXPECT_FALSE(delegate->view().isAnimating());
    ASSERT_FALSE(host.switches.empty());
    EXPECT_EQ(host.switches.back().width, g_desktopDisplayMode.width) << "the desktop gets its mode back";
    // The window system reports the minimising, then the restoring.
    EXPECT_EQ(HandlersOf(EventType::WindowMinimized), "windowWillMiniaturize:]\nmanagePauseState:]\n");
    EXPECT_TRUE(app->IsPaused());
    Send(EventType::WindowRestored);
    Send(EventType::WindowFocusGained);
    EXPECT_FALSE(delegate->isWindowMinimizing);
    EXPECT_FALSE(app->IsPaused());
    EXPECT_TRUE(delegate->view().isAnimating());
    EXPECT_EQ(host.switches.back().width, g_gameDisplayMode.width);
    EXPECT_GE(host.raised, 1) << "the full-screen window comes back to the front";
}

TEST_F(WindowEvents, FocusLostMinimisesAWindowThatIsNeitherClosingNorHidden) {
    struct Case {
        const char* name;
        bool fullScreen;
        bool hidden;
        bool closing;
        bool minimises;
    } cases[] = {{"windowed", false, false, false, true},
                 {"full screen", true, false, false, true},
                 {"hidden", true, true, false, false},
                 {"closing", true, false, true, false}};
    // Each handler on the way pauses the game; the second pause finds it
    // paused already.
    const std::string minimising = "windowDidResignKey:]\nmanagePauseState:]\nwindowDidResignMain:]\n"
                                   "minimizeScreen:]\nmanagePauseState:]\napplicationWillResignActive:]\n";
    const std::string staying = "windowDidResignKey:]\nmanagePauseState:]\nwindowDidResignMain:]\n"
                                "applicationWillResignActive:]\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        // The closing flag is global and the host is shared by the cases, so both are put back
        // before each launch.
        desktop::g_windowClosing = false;
        host.minimized = 0;
        WriteProfile(1280, 720, c.fullScreen ? 1 : 0);
        StartGame();
        if (c.hidden) Send(EventType::WindowHidden);
        // Raised only after the game runs and lowered right after the checks, so that neither the
        // launch nor a later test sees a closing window.
        desktop::g_windowClosing = c.closing;
        EXPECT_EQ(HandlersOf(EventType::WindowFocusLost), c.minimises ? minimising : staying);
        EXPECT_EQ(host.minimized, c.minimises ? 1 : 0);
        EXPECT_EQ(delegate->isWindowMinimizing, c.minimises);
        EXPECT_TRUE(Application::GetInstance()->IsPaused()) << "losing the focus pauses";
        desktop::g_windowClosing = false;
        if (!c.minimises) continue;
        // The focus back (with or without a restore reported by the window
        // system): the game runs and answers clicks again.
        Send(EventType::WindowFocusGained);
        EXPECT_FALSE(delegate->isWindowMinimizing);
        EXPECT_FALSE(Application::GetInstance()->IsPaused());
        EXPECT_TRUE(delegate->view().isAnimating());
    }
}

TEST_F(WindowEvents, HideAndUnhideSetTheFlagAndRestoreTheScreenSettings) {
    host.current = {1920, 1080, 24, 60};
    WriteProfile(1280, 720, 1);
    StartGame();
    host.switches.clear();
    Send(EventType::WindowHidden);
    EXPECT_TRUE(delegate->isWindowHidding);
    // Exactly one switch for each event: hiding gives the desktop its mode, showing brings the
    // game's back.
    ASSERT_EQ(host.switches.size(), 1u);
    EXPECT_EQ(host.switches[0].width, g_desktopDisplayMode.width);
    Send(EventType::WindowShown);
    EXPECT_FALSE(delegate->isWindowHidding);
    ASSERT_EQ(host.switches.size(), 2u);
    EXPECT_EQ(host.switches[1].width, 1280) << "the game's mode again";
    // A window shown without having been hidden changes nothing.
    Send(EventType::WindowShown);
    EXPECT_EQ(host.switches.size(), 2u);
    // Becoming active while hidden unhides and brings the window back.
    Send(EventType::WindowHidden);
    // The count so far is kept because the launch and the earlier events may have raised the
    // window already; only a further raise counts.
    const int raised = host.raised;
    Send(EventType::WindowFocusGained);
    EXPECT_FALSE(delegate->isWindowHidding);
    EXPECT_GT(host.raised, raised);
}

TEST_F(WindowEvents, ThePointerEnteringAndLeavingTheMovieHidesAndShowsTheCursor) {
    WriteMovie(testsupport::IntroMovieFile());
    ASSERT_NE(StartPlaying(), nullptr);
    // Captured only from here, so that the output of the launch stays out of the log. The search
    // below wants the two lines next to each other and in this order.
    testing::internal::CaptureStdout();
    Send(EventType::MouseExited);
    EXPECT_TRUE(host.cursorVisible);
    Send(EventType::MouseEntered);
    EXPECT_FALSE(host.cursorVisible);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[VideoView]: mouse exited\n[VideoView]: mouse entered\n"), std::string::npos) << log;
}

} // namespace
