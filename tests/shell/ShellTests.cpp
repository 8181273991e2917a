// The delegate and the view on a fake machine, with the application on the
// null driver: start-up, display modes, window events, the main loop.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

#include "DesktopShell.h"
#include "DisplayModes.h"
#include "Network/NetworkSettings.h"
#include "Online/QVTovrinPages.h"
#include "Online/QVTovrinSettings.h"
#include "ShellServices.h"
#include "ShellTestSupport.h"
#include "WebPages.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "application/ShellCalls.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"
#include "input/KeyStateReceiver.h"
#include "support/GameDataWriters.h"
#include "support/MovieWriter.h"
#include "support/TestSupport.h"
#include "platform/Platform.h"
#include "platform/WebView.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/IDevice.h"
#include "zorvex/gui/ICursorControl.h"

namespace {

// The game's first screen: a state that does nothing.
class FirstState : public GameState {
public:
    const char* GetName() const override { return "GS_First"; }
    void Enter() override {}
    void Exit(bool) override {}
    void Update(int) override {}
    void Render() override {}
};

// A page view that records what the page controllers ask of it.
struct PageViewRecord {
    std::vector<std::string> loads;
    std::vector<std::string> alerts;
    QVTovrinPageView::Events events;
    bool shown = false;
    QVTovrinRect frame;  // the last layout's frame
};

class RecordingPageView : public QVTovrinPageView {
public:
    explicit RecordingPageView(std::shared_ptr<PageViewRecord> record) : m_record(std::move(record)) {}
    void SetEvents(Events events) override { m_record->events = std::move(events); }
    void SetLayout(const QVTovrinPageLayout& layout) override { m_record->frame = layout.frame; }
    void SetLoadingText(const std::string&) override {}
    void SetCloseImage(const std::string&) override {}
    void SetTrustedAuthorities(const std::string&) override {}
    void ShowLoading(bool) override {}
    void Show() override { m_record->shown = true; }
    void Hide() override { m_record->shown = false; }
    void Load(const std::string& url) override { m_record->loads.push_back(url); }
    void StopLoading() override {}
    void Evaluate(const std::vector<std::string>&, std::function<void(const std::vector<std::string>&)>) override {}
    void Alert(const std::string& text, const std::string&) override { m_record->alerts.push_back(text); }

private:
    std::shared_ptr<PageViewRecord> m_record;
};

using desktop::DrivonAppDelegate;
using platform::Event;
using platform::EventType;

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.modes = shelltest::DesktopModes();
        clock.Install();
        // The first screen of the game, so that it has a current state.
        ClearStateTables();
        GetStateRegistry()[0] = StateRegistryEntry{&firstState, false};
        GetScreenRow(1)->stateIndex = 0;
    }
    void TearDown() override {
        delegate.reset();
        ResetStateTables();
    }

    void WriteProfile(int width, int height, std::uint8_t fullScreen, std::int32_t version = 18) {
        testsupport::ProfileFile profile;
        profile.version = version;
        profile.trailerWidth = width;
        profile.trailerHeight = height;
        profile.trailerFullScreen = fullScreen;
        ASSERT_TRUE(testsupport::WriteFile(folders.SaveFolder() + "profile1.sav", testsupport::ProfileFileBytes(profile)));
    }
    void Launch() {
        delegate = std::make_unique<DrivonAppDelegate>(host, folders.ResourcePath());
        delegate->applicationDidFinishLaunching();
        delegate->view().driverType = 0;  // the null driver
    }
    // Runs frames until the application exists (state 3's first frame).
    void StartGame() {
        for (int i = 0; i < 8 && !Application::GetInstance(); ++i) Frame();
        ASSERT_NE(Application::GetInstance(), nullptr);
        Frame();  // the window set-up frame
    }
    void Frame() {
        clock.now += 40;
        delegate->view().drawView();
    }
    // The pages show in recording views instead of the toolkit's.
    void RecordPageViews() {
        QVTovrinPageHooks hooks = QVTovrinGetPageHooks();
        hooks.createView = [this]() -> std::unique_ptr<QVTovrinPageView> {
            pageViews.push_back(std::make_shared<PageViewRecord>());
            return std::make_unique<RecordingPageView>(pageViews.back());
        };
        QVTovrinSetPageHooks(hooks);
    }
    // One tick of the pages' watch.
    void WatchPages() {
        clock.now += desktop::WebPages::kPollMs;
        delegate->pollPages();
    }
    void Send(EventType type, int scancode = 0, int x = 0, int y = 0, int button = 0) {
        Event e;
        e.type = type;
        e.scancode = scancode;
        e.x = x;
        e.y = y;
        e.button = button;
        delegate->HandleEvent(e);
    }

    shelltest::ShellFolders folders;
    shelltest::FakeHost host;
    shelltest::ManualClock clock;
    std::unique_ptr<DrivonAppDelegate> delegate;
    FirstState firstState;
    std::vector<std::shared_ptr<PageViewRecord>> pageViews;
};

bool SameMode(const platform::DisplayMode& a, const platform::DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate;
}

TEST_F(ShellFixture, FirstStartIsFullScreenAtTheDisplaySize) {
    host.current = {1680, 1050, 24, 60};
    Launch();
    EXPECT_TRUE(delegate->isFullScreen);
    EXPECT_TRUE(host.fullscreen);
    EXPECT_EQ(g_screenWidth, 1680);
    EXPECT_EQ(g_screenHeight, 1050);
    ASSERT_FALSE(host.switches.empty());
    EXPECT_EQ(host.switches.back().width, 1680);
    EXPECT_FALSE(host.cursorVisible);
    EXPECT_EQ(host.raised, 2) << "raised with its mode and again once start-up is done";
    EXPECT_TRUE(delegate->view().isAnimating());
    EXPECT_TRUE(g_isOldDevice);  // the fake reports "MacBook2,1"
    EXPECT_FALSE(g_isIntelGpu);
    EXPECT_EQ(g_resolutionList[6].status, 1);
    EXPECT_EQ(g_resolutionList[7].status, 2);  // 1920x1080 is the largest row the display has
}

TEST_F(ShellFixture, SavedWindowOf1024x768) {
    WriteProfile(1024, 768, 0);
    Launch();
    EXPECT_FALSE(delegate->isFullScreen);
    EXPECT_FALSE(host.fullscreen);
    ASSERT_FALSE(host.switches.empty());
    EXPECT_TRUE(SameMode(host.switches.front(), g_largestDisplayMode));
    EXPECT_EQ(host.windowWidth, 1024);
    EXPECT_EQ(host.windowHeight, 768);
    EXPECT_EQ(g_screenWidth, 1024);
    EXPECT_EQ(g_screenHeight, 768);
}

TEST_F(ShellFixture, AVersionWithItsTopBitSetReadsTheSavedWindow) {
    // The version is an unsigned number: 0xFFFFFFFF is above 12.
    host.current = {1680, 1050, 24, 60};
    WriteProfile(1024, 768, 0, -1);
    Launch();
    EXPECT_FALSE(delegate->isFullScreen);
    EXPECT_EQ(g_screenWidth, 1024);
    EXPECT_EQ(g_screenHeight, 768);
}

TEST(SavedWindow, WindowFieldsOfTheProfile) {
    testsupport::ProfileFile profile;
    profile.trailerWidth = 1280;
    profile.trailerHeight = 720;
    profile.trailerFullScreen = 2;  // not 1: a window
    const auto bytes = testsupport::ProfileFileBytes(profile);
    std::string data(bytes.begin(), bytes.end());
    int w = 0, h = 0;
    bool full = true;
    ASSERT_TRUE(desktop::ReadSavedWindow(data, w, h, full));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_FALSE(full);
    w = 7;
    EXPECT_FALSE(desktop::ReadSavedWindow(data.substr(0, 12), w, h, full));
    EXPECT_EQ(w, 7);
    data[0] = 12;  // too old
    EXPECT_FALSE(desktop::ReadSavedWindow(data, w, h, full));
}

TEST_F(ShellFixture, IntelGraphicsLowerTheQuality) {
    struct IntelHost : shelltest::FakeHost {
        std::uint32_t GraphicsVendorId() override { return 0x8086; }
    } intel;
    intel.modes = shelltest::DesktopModes();
    delegate = std::make_unique<DrivonAppDelegate>(intel, folders.ResourcePath());
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(g_isIntelGpu);
    delegate.reset();
}

TEST_F(ShellFixture, SavedWindowSizesAreKeptOnTheDisplay) {
    struct Case {
        int w, h, expectW, expectH;
    };
    for (const Case& c : {Case{5000, 4000, 1866, 1050}, Case{-7, 0, 320, 240}, Case{100000, 10, 1920, 240}}) {
        WriteProfile(c.w, c.h, 0);
        Launch();
        EXPECT_EQ(g_screenWidth, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(g_screenHeight, c.expectH) << c.w << "x" << c.h;
        delegate.reset();
    }
    // The window's fields are the file's last nine bytes, however long the
    // file has grown.
    {
        testsupport::ProfileFile grown;
        grown.trailerWidth = 1152;
        grown.trailerHeight = 864;
        grown.trailerFullScreen = 0;
        auto bytes = testsupport::ProfileFileBytes(grown);
        bytes.insert(bytes.end() - 9, std::size_t(3) << 19, std::uint8_t{0x5a});
        ASSERT_TRUE(testsupport::WriteFile(folders.SaveFolder() + "profile1.sav", bytes));
        Launch();
        EXPECT_FALSE(delegate->isFullScreen);
        EXPECT_EQ(g_screenWidth, 1152);
        EXPECT_EQ(g_screenHeight, 864);
        delegate.reset();
    }
    // An old version keeps the defaults.
    testsupport::ProfileFile old;
    old.version = 12;
    old.trailerFullScreen = 0;
    ASSERT_TRUE(testsupport::WriteFile(folders.SaveFolder() + "profile1.sav", testsupport::ProfileFileBytes(old)));
    Launch();
    EXPECT_TRUE(delegate->isFullScreen);
    EXPECT_EQ(g_screenWidth, 1920);
}

// The video options offer every size the display has, also above the
// desktop's: a full-screen game comes back at that size, a window stays on
// the desktop.
TEST_F(ShellFixture, AFullScreenSizeAboveTheDesktopComesBackAtTheNextStart) {
    host.modes.insert(host.modes.begin(), platform::DisplayMode{2560, 1440, 24, 60});
    struct Case {
        int w, h;
        std::uint8_t fullScreen;
        int expectW, expectH;
    };
    for (const Case& c : {Case{2560, 1440, 1, 2560, 1440}, Case{100000, 10, 1, 2560, 240},
                          Case{2560, 1440, 0, 1866, 1050}}) {
        WriteProfile(c.w, c.h, c.fullScreen);
        Launch();
        const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " full " +
                                  std::to_string(c.fullScreen);
        EXPECT_EQ(delegate->isFullScreen, c.fullScreen == 1) << label;
        EXPECT_EQ(g_screenWidth, c.expectW) << label;
        EXPECT_EQ(g_screenHeight, c.expectH) << label;
        if (c.w == 2560 && c.fullScreen == 1) {
            ASSERT_FALSE(host.switches.empty());
            EXPECT_EQ(host.switches.back().width, 2560) << "the display switches to the saved size";
        }
        delegate.reset();
        host.switches.clear();
    }
}

TEST_F(ShellFixture, ToggleIsDebounced) {
    Launch();
    ASSERT_TRUE(delegate->isFullScreen);
    testing::internal::CaptureStdout();
    clock.now += 1000;
    delegate->toggleFullScreen();
    EXPECT_FALSE(delegate->isFullScreen);
    clock.now += 100;
    delegate->toggleFullScreen();
    EXPECT_FALSE(delegate->isFullScreen);
    clock.now += 50;  // 150 ms after the accepted call: still dropped
    delegate->toggleFullScreen();
    EXPECT_FALSE(delegate->isFullScreen);
    clock.now += 1;
    delegate->toggleFullScreen();
    EXPECT_TRUE(delegate->isFullScreen);
    EXPECT_TRUE(desktop::IsFullScreen());
    // Only the two switches made are logged.
    const std::string log = testing::internal::GetCapturedStdout();
    int logged = 0;
    for (std::size_t at = log.find("To Full\n"); at != std::string::npos; at = log.find("To Full\n", at + 1)) ++logged;
    EXPECT_EQ(logged, 2) << log;
}

TEST_F(ShellFixture, WindowRequestsOfTheGameCoreReachTheShell) {
    WriteProfile(1024, 768, 0);
    Launch();
    ASSERT_FALSE(delegate->isFullScreen);
    shell::SetScreenSize(800, 600);
    shell::UpdateWindowSize();
    EXPECT_EQ(g_screenWidth, 800);
    EXPECT_EQ(host.windowWidth, 800);
    EXPECT_EQ(host.windowHeight, 600);
    clock.now += 1000;
    shell::ToggleFullScreen();
    EXPECT_TRUE(delegate->isFullScreen);
    delegate.reset();
    clock.now += 1000;
    shell::ToggleFullScreen();  // no shell any more: only recorded
}

TEST_F(ShellFixture, SocialPageComesFromConfigurationAndIsNoneByDefault) {
    Launch();
    StartGame();
    ASSERT_TRUE(desktop::SocialPageUrl().empty());
    testing::internal::CaptureStdout();
    desktop::OpenSocialPageAndQuit();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(host.openedUrls.empty());
    EXPECT_FALSE(desktop::g_quitRequested); // the game goes on
    EXPECT_EQ(log, "No social page is configured: the game goes on\n");
    Frame();
    EXPECT_FALSE(delegate->terminated());

    const NetworkSettings previous = GetNetworkSettings();
    NetworkSettings settings = previous;
    const char* line = "SocialPageURL: https://social.example/drivon\n";
    settings.Parse(line, std::strlen(line));
    SetNetworkSettings(settings);
    desktop::OpenSocialPageAndQuit();
    SetNetworkSettings(previous);
    ASSERT_EQ(host.openedUrls.size(), 1u);
    EXPECT_EQ(host.openedUrls[0], "https://social.example/drivon");
    EXPECT_TRUE(desktop::g_quitRequested);
}

TEST_F(ShellFixture, AccountAndPromotionPagesOpenInTheGamesViewWhileTheGameWaits) {
    Launch();
    StartGame();
    RecordPageViews();
    const QVTovrinSettings previous = QVTovrinGetSettings();
    QVTovrinSettings settings = previous;
    settings.accountPageHost = "https://acct.example";
    settings.promotionPageHost = "";
    QVTovrinSetSettings(settings);
    desktop::OpenQvLive(2);
    desktop::OpenQZP(2);
    desktop::OpenQvLive(2);
    QVTovrinSetSettings(previous);
    // One account page while it is shown; no promotion host: its view says
    // in words that it cannot connect, and loads nothing.
    ASSERT_EQ(pageViews.size(), 2u);
    EXPECT_TRUE(pageViews[1]->loads.empty());
    EXPECT_EQ(pageViews[1]->alerts, std::vector<std::string>{QVTovrinConnectionErrorText(2)});
    pageViews[1]->events.closePressed(false);
    EXPECT_TRUE(pageViews[0]->alerts.empty());
    ASSERT_EQ(pageViews[0]->loads.size(), 1u);
    EXPECT_EQ(pageViews[0]->loads[0].rfind("https://acct.example/qvlivemac/login/index?lg=DE&", 0), 0u);
    EXPECT_TRUE(host.openedUrls.empty());
    EXPECT_FALSE(desktop::g_quitRequested);
    // The game waits, the cursor shows; focus coming back does not restart it.
    EXPECT_FALSE(delegate->view().isAnimating());
    EXPECT_TRUE(host.cursorVisible);
    Send(EventType::WindowFocusGained);
    EXPECT_FALSE(delegate->view().isAnimating());
    Send(EventType::MouseEntered);
    EXPECT_TRUE(host.cursorVisible) << "the page keeps the system cursor";
    // A window of another size: the page takes it at once.
    host.windowWidth = 1000;
    host.windowHeight = 700;
    testing::internal::CaptureStdout();
    Send(EventType::WindowResized);
    // The view's frame notice, then the window's own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "---reshape--\n-[DrivonAppDelegate windowDidResize:]\nreshape\n---reshape complete--\n"
              "-[DrivonAppDelegate windowDidResize:]\n");
    EXPECT_EQ(pageViews[0]->frame.width, 1000);
    EXPECT_EQ(pageViews[0]->frame.height, 700);
    WatchPages();
    EXPECT_TRUE(delegate->pageOpen());
    // The close button ends the page; the next watch tick gives the game back.
    pageViews[0]->events.closePressed(false);
    EXPECT_FALSE(pageViews[0]->shown);
    EXPECT_TRUE(delegate->pageOpen());
    WatchPages();
    EXPECT_FALSE(delegate->pageOpen());
    EXPECT_TRUE(delegate->view().isAnimating());
    EXPECT_FALSE(host.cursorVisible);
    Frame();
    EXPECT_FALSE(delegate->terminated());
    // A login a page reports goes to the sealed account store.
    ASSERT_TRUE(QVTovrinGetPageHooks().saveAccount);
    ASSERT_EQ(QVTovrinGetPageHooks().saveAccount("mia", "page-pass", true), 0);
    desktop::Account account;
    ASSERT_EQ(desktop::LoadAccount(platform::SaveDir(), account), 0);
    EXPECT_EQ(account.user, "mia");
    EXPECT_EQ(account.password, "page-pass");
    EXPECT_TRUE(account.autoLogin);
    const auto bytes = testsupport::ReadFile(platform::SaveDir() + "login.sav");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("page-pass"), std::string::npos);
}

TEST_F(ShellFixture, MinimisingInFullScreenGivesTheDesktopItsMode) {
    host.current = {1920, 1080, 24, 60};
    WriteProfile(1280, 720, 1);
    Launch();
    ASSERT_TRUE(delegate->isFullScreen);
    EXPECT_EQ(host.switches.back().width, 1280);
    host.switches.clear();
    Send(EventType::WindowMinimized);
    ASSERT_EQ(host.switches.size(), 1u);
    EXPECT_TRUE(SameMode(host.switches[0], g_desktopDisplayMode));
    EXPECT_FALSE(delegate->view().isAnimating());
    // A minimised window's frame changing leaves the view alone.
    testing::internal::CaptureStdout();
    Send(EventType::WindowResized);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-[DrivonAppDelegate windowDidResize:]\n");
    Send(EventType::WindowRestored);
    ASSERT_GE(host.switches.size(), 2u);
    EXPECT_TRUE(SameMode(host.switches[1], g_gameDisplayMode));
    EXPECT_EQ(g_gameDisplayMode.width, 1280);
    EXPECT_TRUE(delegate->view().isAnimating());
}

// Fitting the window logs its sizes: in a window the content area is the
// screen size, the title bar above it; full screen the window is the
// display's. The window is centred in a window, and comes to the front.
TEST_F(ShellFixture, FittingTheWindowLogsTheScreenTheWindowAndTheView) {
    struct Case {
        std::uint8_t fullScreen;
        int width, height;
        std::vector<std::string> lines;
        int centred;
    };
    const Case cases[] = {
        {0, 1024, 768,
         {"height 768 offset 22 size.height 746\n", "Screen w=1920 h=1050\n", "window full=0 w=1024 h=790 y=0\n",
          "view y=0 w=1024 h=768\n"},
         1},
        {1, 1280, 720, {"Screen w=1920 h=1080\n", "window full=1 w=1920 h=1080 y=0\n", "view y=0 w=1280 h=720\n"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        delegate.reset();
        host = shelltest::FakeHost{};
        host.modes = shelltest::DesktopModes();
        host.titleBar = 22;
        WriteProfile(c.width, c.height, c.fullScreen);
        testing::internal::CaptureStdout();
        Launch();
        const std::string log = testing::internal::GetCapturedStdout();
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << log;
        EXPECT_EQ(log.find("height 720 offset"), std::string::npos) << "full screen has no title bar";
        EXPECT_EQ(host.centred, c.centred);
        EXPECT_GE(host.raised, 1);
        if (!c.fullScreen) {
            EXPECT_EQ(host.windowWidth, c.width) << "the content area";
            EXPECT_EQ(host.windowHeight, c.height);
        }
        EXPECT_EQ(g_screenWidth, c.width);
        EXPECT_EQ(g_screenHeight, c.height);
    }
    // Without a window there is nothing to size: it is said so, and the
    // game keeps the screen size.
    host.window = false;
    const int raised = host.raised;
    testing::internal::CaptureStdout();
    delegate->fitWindowSize();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("No window exist\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("view y="), std::string::npos) << log;
    EXPECT_EQ(host.raised, raised);
    EXPECT_EQ(g_screenWidth, 1280);
    EXPECT_EQ(g_screenHeight, 720);
}

// The window's zoom button (the window manager maximising it) takes the
// zoom back and puts a window in full screen; full screen it does nothing.
TEST_F(ShellFixture, TheZoomButtonPutsAWindowInFullScreen) {
    WriteProfile(1024, 768, 0);
    Launch();
    ASSERT_FALSE(delegate->isFullScreen);
    Send(EventType::WindowMaximized);
    EXPECT_EQ(host.unzoomed, 1);
    EXPECT_TRUE(delegate->isFullScreen);
    EXPECT_TRUE(host.fullscreen);
    EXPECT_TRUE(g_fullScreenWanted);
    EXPECT_EQ(g_screenWidth, 1024) << "the game keeps its resolution";
    Send(EventType::WindowMaximized);
    EXPECT_EQ(host.unzoomed, 1);
    EXPECT_TRUE(delegate->isFullScreen);
}

// A display that cannot take the mode asked for, or cannot be switched, is
// said so in the log; the game keeps its resolution.
TEST_F(ShellFixture, AFailedDisplaySwitchIsLoggedAndTheGameKeepsItsResolution) {
    host.current = {1920, 1080, 24, 60};
    WriteProfile(1280, 720, 1);
    Launch();
    ASSERT_TRUE(delegate->isFullScreen);
    for (const desktop::DisplaySwitch outcome :
         {desktop::DisplaySwitch::NoMode, desktop::DisplaySwitch::Failed, desktop::DisplaySwitch::Done}) {
        host.switchOutcome = outcome;
        testing::internal::CaptureStdout();
        Send(EventType::WindowMinimized);
        Send(EventType::WindowRestored);
        const std::string log = testing::internal::GetCapturedStdout();
        const bool noMode = log.find("Can't get display mode!\n") != std::string::npos;
        const bool failed = log.find("Couldn't change the main display!\n") != std::string::npos;
        EXPECT_EQ(noMode, outcome == desktop::DisplaySwitch::NoMode) << log;
        EXPECT_EQ(failed, outcome == desktop::DisplaySwitch::Failed) << log;
        EXPECT_EQ(g_screenWidth, 1280);
        EXPECT_EQ(g_screenHeight, 720);
    }
}

// The desktop's display changes while the game runs (the user or another
// program switches its mode): the window system's notice comes through the
// platform's events into the main loop. Only while the game is away, when the
// display runs in the desktop's own mode, is that mode measured again; it is
// the one the display gets back the next time the game goes away.
TEST_F(ShellFixture, TheDesktopsModeIsMeasuredAgainWhenItChangesWhileTheGameIsAway) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    host.current = {1920, 1080, 24, 60};
    WriteProfile(1280, 720, 1);
    Launch();
    ASSERT_TRUE(delegate->isFullScreen);
    ASSERT_EQ(g_desktopDisplayMode.width, 1920);
    struct Case {
        const char* away;
        EventType leave, back;  // None: the game stays shown
        platform::DisplayMode desktop;
        Uint32 notice;  // an SDL display event, or a window event's kind
        Uint8 kind;
    };
    const Case cases[] = {
        {"minimised", EventType::WindowMinimized, EventType::WindowRestored, {1680, 1050, 24, 60}, SDL_DISPLAYEVENT,
         SDL_DISPLAYEVENT_ORIENTATION},
        {"hidden", EventType::WindowHidden, EventType::WindowShown, {1440, 900, 24, 60}, SDL_WINDOWEVENT,
         SDL_WINDOWEVENT_DISPLAY_CHANGED},
        {"shown", EventType::None, EventType::None, {1366, 768, 24, 60}, SDL_DISPLAYEVENT,
         SDL_DISPLAYEVENT_CONNECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.away);
        const platform::DisplayMode before = g_desktopDisplayMode;
        const float beforeWidth = delegate->getScreenInfo().screenPrevWidth;
        if (c.leave != EventType::None) Send(c.leave);
        host.current = c.desktop;
        SDL_Event notice{};
        notice.type = c.notice;
        if (c.notice == SDL_DISPLAYEVENT)
            notice.display.event = c.kind;
        else
            notice.window.event = c.kind;
        ASSERT_EQ(SDL_PushEvent(&notice), 1) << SDL_GetError();
        testing::internal::CaptureStdout();
        desktop::RunMainLoop(*delegate, 1);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("-[DrivonAppDelegate applicationDidChangeScreenParameters:]\n"), std::string::npos) << log;
        if (c.leave == EventType::None) {
            EXPECT_EQ(delegate->getScreenInfo().screenPrevWidth, beforeWidth) << "the game's own mode is not the desktop's";
            EXPECT_TRUE(SameMode(g_desktopDisplayMode, before));
            continue;
        }
        EXPECT_EQ(delegate->getScreenInfo().screenPrevWidth, static_cast<float>(c.desktop.width));
        EXPECT_EQ(delegate->getScreenInfo().screenPrevHeight, static_cast<float>(c.desktop.height));
        EXPECT_TRUE(SameMode(g_desktopDisplayMode, c.desktop)) << g_desktopDisplayMode.width;
        // Back, then away again: the display gets the desktop's new mode.
        Send(c.back);
        EXPECT_EQ(host.switches.back().width, 1280);
        host.switches.clear();
        Send(c.leave);
        ASSERT_EQ(host.switches.size(), 1u);
        EXPECT_TRUE(SameMode(host.switches[0], c.desktop)) << host.switches[0].width;
        Send(c.back);
    }
}

TEST_F(ShellFixture, MainLoopStatesWithAMissingMovie) {
    delegate = std::make_unique<DrivonAppDelegate>(host, folders.ResourcePath());
    delegate->view().drawView();  // before launching: nothing, not even the context made current
    EXPECT_EQ(delegate->view().mainLoopState(), 0);
    EXPECT_EQ(host.madeCurrent, 0);
    delegate->applicationDidFinishLaunching();
    delegate->view().driverType = 0;
    const int presents = host.presents;
    const int madeCurrent = host.madeCurrent;
    const int raised = host.raised;
    Frame();
    EXPECT_EQ(delegate->view().mainLoopState(), 1);
    EXPECT_EQ(host.raised, raised + 1) << "the first frame brings the window to the front";
    Frame();
    EXPECT_EQ(delegate->view().mainLoopState(), 2);  // no movie: ended at once
    Frame();
    EXPECT_EQ(delegate->view().mainLoopState(), 3);
    EXPECT_EQ(Application::GetInstance(), nullptr);
    EXPECT_EQ(host.raised, raised + 1) << "once only";
    host.languages = {"de-DE", "en-GB"};
    testing::internal::CaptureStdout();
    Frame();  // the first game frame creates the application and presents nothing
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(Application::GetInstance(), nullptr);
    EXPECT_NE(printed.find("localeIdentifire:de-DE\n"), std::string::npos)
        << "the game asks the system's language through the shell: " << printed;
    EXPECT_EQ(Game::GetInstance()->GetDeviceLevel(), desktop::GetPlatform())
        << "the machine's model number replaces the quality level";
    EXPECT_EQ(host.presents, presents + 3);
    Frame();
    EXPECT_EQ(host.presents, presents + 4);
    EXPECT_EQ(host.madeCurrent, madeCurrent + 5) << "every frame draws with the game's context";
    EXPECT_TRUE(Application::GetInstance()->IsRunning());

    // A quit request during a frame: the frame completes, the next one ends.
    zorvex::SEvent quit{};
    quit.EventType = zorvex::EET_GUI_EVENT;
    quit.GUIEvent.EventType = zorvex::EGET_WINDOW_CLOSING;
    GetDevice()->postEventFromUser(quit, true);
    Frame();
    EXPECT_TRUE(desktop::g_quitRequested);
    EXPECT_NE(Application::GetInstance(), nullptr);
    EXPECT_FALSE(delegate->terminated());
    Frame();
    EXPECT_EQ(Application::GetInstance(), nullptr);
    EXPECT_TRUE(delegate->terminated());
}

TEST_F(ShellFixture, IntroCountdownOf100Frames) {
    ASSERT_TRUE(testsupport::WriteFile(folders.ResourcePath() + "/res/LOGO_Quorvel_1280x720.mov",
                                       testsupport::IntroMovieFile()));
    Launch();
    Frame();  // state 0 prepares the (paused) movie
    desktop::VideoView* movie = delegate->view().getVideoView();
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->moviePlayer(), nullptr) << "the sample movie loads";
    for (int i = 0; i < 99; ++i) Frame();
    EXPECT_EQ(delegate->view().countdown(), 1);
    EXPECT_TRUE(movie->isPaused);
    EXPECT_FALSE(movie->moviePlayer()->IsPlaying());
    EXPECT_EQ(movie->moviePlayer()->TimeMs(), 0u) << "the paused movie holds its first picture";
    Frame();
    EXPECT_EQ(delegate->view().countdown(), 0);
    EXPECT_TRUE(movie->moviePlayer()->IsPlaying());
    EXPECT_EQ(delegate->view().mainLoopState(), 1);
    Frame();
    EXPECT_EQ(delegate->view().countdown(), -1);  // past zero: no second play
    // The movie plays to its end (two seconds), then the main loop goes on.
    for (int i = 0; i < 2000 && delegate->view().mainLoopState() == 1; ++i) {
        EXPECT_FALSE(movie->IsMovieEnded());
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(movie->IsMovieEnded());
    EXPECT_TRUE(movie->moviePlayer()->ReachedEnd());
    EXPECT_GE(movie->moviePlayer()->TimeMs(), 2000u);
    EXPECT_EQ(delegate->view().mainLoopState(), 2);
}

TEST_F(ShellFixture, FocusLossPausesAndReturnResumes) {
    WriteProfile(1024, 768, 0);
    Launch();
    StartGame();
    Application* app = Application::GetInstance();
    ASSERT_FALSE(app->IsPaused());
    Send(EventType::WindowFocusLost);
    EXPECT_TRUE(app->IsPaused());
    EXPECT_FALSE(delegate->view().isAnimating());
    EXPECT_TRUE(host.cursorVisible);
    testing::internal::CaptureStdout();
    Send(EventType::WindowFocusGained);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("-[DrivonAppDelegate applicationWillBecomeActive:]\n"
                           "-[DrivonAppDelegate windowDidDeminiaturize:]\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("-[DrivonAppDelegate applicationDidBecomeActive:]\n"), std::string::npos) << printed;
    EXPECT_FALSE(app->IsPaused());
    EXPECT_TRUE(delegate->view().isAnimating());
    EXPECT_FALSE(host.cursorVisible);
}

// The system's sleep pauses the game; its wake resumes it only while the
// game's window has the keys (else the focus coming back does).
TEST_F(ShellFixture, SleepPausesTheGameAndTheWakeResumesItWithTheKeys) {
    WriteProfile(1024, 768, 0);
    Launch();
    StartGame();
    Application* app = Application::GetInstance();
    struct Case {
        bool keyWindow;
        bool pausedAfterWake;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.keyWindow ? "the window has the keys" : "another window has the keys");
        ASSERT_FALSE(app->IsPaused());
        testing::internal::CaptureStdout();
        Send(EventType::SystemWillSleep);
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("\n******GOING TO SLEEP\n", 0), 0u);
        EXPECT_TRUE(app->IsPaused());
        host.keyWindow = c.keyWindow;
        testing::internal::CaptureStdout();
        Send(EventType::SystemDidWake);
        EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("\n******WAKE UP!!\n", 0), 0u);
        EXPECT_EQ(app->IsPaused(), c.pausedAfterWake);
        if (app->IsPaused()) Send(EventType::WindowFocusGained);
    }
    EXPECT_FALSE(app->IsPaused());
}

TEST_F(ShellFixture, ClosingTheWindowSavesAndQuits) {
    WriteProfile(1024, 768, 0);
    Launch();
    StartGame();
    const std::string save = folders.SaveFolder() + "profile1.sav";
    std::filesystem::remove(save);
    Send(EventType::Quit);
    ASSERT_TRUE(std::filesystem::exists(save));
    const auto bytes = testsupport::ReadFile(save);
    ASSERT_EQ(bytes.size(), testsupport::ProfileOffsets::kFileSize);
    std::int32_t width = 0;
    std::memcpy(&width, bytes.data() + testsupport::ProfileOffsets::kTrailer, 4);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(bytes.back(), 0);  // in a window
    EXPECT_TRUE(desktop::g_windowClosing);
    // A second close notice before the next frame (Ctrl+C while the window
    // closes) is a close notice like the first: it says so and saves again.
    std::filesystem::remove(save);
    testing::internal::CaptureStdout();
    Send(EventType::Quit);
    const std::string again = testing::internal::GetCapturedStdout();
    EXPECT_NE(again.find("-[DrivonAppDelegate windowWillClose:]\nwindowWillClose\n"), std::string::npos) << again;
    EXPECT_TRUE(std::filesystem::exists(save));
    Frame();  // the application stopped running: quit is requested
    EXPECT_TRUE(desktop::g_quitRequested);
    Frame();
    EXPECT_TRUE(delegate->terminated());
    EXPECT_EQ(Application::GetInstance(), nullptr);
}

TEST_F(ShellFixture, RequestQuitSavesAndEndsOnTheNextFrame) {
    Launch();
    StartGame();
    testing::internal::CaptureStdout();
    desktop::RequestQuit();
    EXPECT_TRUE(std::filesystem::exists(folders.SaveFolder() + "profile1.sav"));
    EXPECT_TRUE(desktop::g_quitRequested);
    Frame();
    EXPECT_TRUE(delegate->terminated());
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::size_t quit = printed.find("-[DrivonAppDelegate performQuit]\n");
    const std::size_t closing = printed.find("-[DrivonAppDelegate windowWillClose:]\n");
    const std::size_t ended = printed.find("-[DrivonAppDelegate endAndCleanApplication:]\n");
    EXPECT_NE(quit, std::string::npos) << printed;
    EXPECT_NE(ended, std::string::npos) << printed;
    EXPECT_LT(quit, closing) << printed;
    EXPECT_LT(closing, ended) << printed;
    host.switches.clear();
    delegate->applicationWillTerminate();
    ASSERT_EQ(host.switches.size(), 1u);
    EXPECT_TRUE(SameMode(host.switches[0], g_desktopDisplayMode));
}

TEST_F(ShellFixture, TheGameOpensThePromotionPageOnlyAtAPlainWebAddress) {
    Launch();
    StartGame();
    struct Case {
        const char* host;
        bool opens;
    };
    RecordPageViews();
    const QVTovrinSettings previous = QVTovrinGetSettings();
    for (const Case& c : {Case{"https://promo.example", true}, Case{"promo.example", true}, Case{"", false},
                          Case{"ftp://promo.example", false}, Case{"https://promo example", false},
                          Case{"https://promo\"example", false}, Case{"https://promo\texample", false}}) {
        QVTovrinSettings settings = previous;
        settings.promotionPageHost = c.host;
        QVTovrinSetSettings(settings);
        pageViews.clear();
        shell::OpenQZP(3);
        // A host that is no plain web address loads nothing: the view says
        // that it cannot connect.
        ASSERT_EQ(pageViews.size(), 1u) << c.host;
        if (c.opens) {
            ASSERT_EQ(pageViews[0]->loads.size(), 1u);
            EXPECT_EQ(pageViews[0]->loads[0].rfind("https://promo.example/redir/qzpmac/index.php?from=DRVM&", 0), 0u)
                << pageViews[0]->loads[0];
            EXPECT_TRUE(pageViews[0]->alerts.empty());
        } else {
            EXPECT_TRUE(pageViews[0]->loads.empty()) << c.host;
            EXPECT_EQ(pageViews[0]->alerts, std::vector<std::string>{QVTovrinConnectionErrorText(3)}) << c.host;
        }
        pageViews[0]->events.closePressed(false);
        WatchPages();
        EXPECT_FALSE(delegate->pageOpen()) << c.host;
    }
    EXPECT_TRUE(host.openedUrls.empty());
    QVTovrinSetSettings(previous);
    EXPECT_FALSE(desktop::g_quitRequested) << "the game goes on";
}

// The web views' module (and so WebKitGTK) is loaded only when a page
// opens; when it cannot be loaded the page is skipped, as without a display,
// and the game comes back.
TEST_F(ShellFixture, APageWithoutItsWebViewModuleIsSkippedAndTheGameGoesOn) {
    Launch();
    StartGame();
    const testsupport::TempDir empty;
    platform::SetWebViewModule(empty.file("libdrivon_webkit_view.so"));
    const QVTovrinSettings previous = QVTovrinGetSettings();
    QVTovrinSettings settings = previous;
    settings.accountPageHost = "https://acct.example";
    QVTovrinSetSettings(settings);
    shell::OpenQvLive(1);
    const std::string error = platform::LastError();
    QVTovrinSetSettings(previous);
    platform::SetWebViewModule("");
    EXPECT_NE(error.find("libdrivon_webkit_view.so"), std::string::npos) << error;
    EXPECT_EQ(platform::WebViewCount(), 0);
    EXPECT_FALSE(testsupport::LibraryLoaded("libwebkit2gtk"));
    WatchPages();
    EXPECT_FALSE(delegate->pageOpen());
    EXPECT_TRUE(delegate->view().isAnimating());
    EXPECT_FALSE(host.cursorVisible);
    Frame();
    EXPECT_FALSE(delegate->terminated());
    EXPECT_FALSE(desktop::g_quitRequested);
}

TEST_F(ShellFixture, TheGameReachesQuitAndThePagesThroughTheShell) {
    Launch();
    StartGame();
    const NetworkSettings previousNetwork = GetNetworkSettings();
    NetworkSettings network = previousNetwork;
    network.socialPageUrl = "https://social.example/drivon";
    SetNetworkSettings(network);
    const QVTovrinSettings previousPages = QVTovrinGetSettings();
    QVTovrinSettings pages = previousPages;
    pages.accountPageHost = "https://acct.example";
    QVTovrinSetSettings(pages);
    RecordPageViews();
    shell::OpenQvLive(1);
    shell::OpenSocialPageAndQuit();
    QVTovrinSetSettings(previousPages);
    SetNetworkSettings(previousNetwork);
    ASSERT_EQ(pageViews.size(), 1u);
    ASSERT_EQ(pageViews[0]->loads.size(), 1u);
    EXPECT_EQ(pageViews[0]->loads[0].rfind("https://acct.example/", 0), 0u);
    EXPECT_EQ(host.openedUrls, std::vector<std::string>{"https://social.example/drivon"});
    EXPECT_TRUE(desktop::g_quitRequested);
    Frame();
    EXPECT_TRUE(delegate->terminated());
}

TEST_F(ShellFixture, TheGamesQuitRequestEndsTheShell) {
    Launch();
    StartGame();
    shell::RequestQuit();
    EXPECT_TRUE(desktop::g_quitRequested);
    Frame();
    EXPECT_TRUE(delegate->terminated());
    // Without a shell the calls are only recorded.
    delegate.reset();
    desktop::g_quitRequested = false;
    shell::RequestQuit();
    shell::OpenSocialPageAndQuit();
    shell::OpenQvLive(0);
    EXPECT_FALSE(desktop::g_quitRequested);
    EXPECT_TRUE(host.openedUrls.empty());
}

TEST_F(ShellFixture, TheVideoOptionsReachTheDisplaySizesThroughTheShell) {
    host.modes = {{1440, 900, 24, 60}, {1280, 800, 24, 60}, {1024, 768, 24, 60}};
    host.current = {1440, 900, 24, 60};
    host.visibleHeight = 700;
    Launch();
    StartGame();
    struct Row {
        int index, width, height, kind;
    };
    for (const Row r : {Row{1, 1024, 768, 1}, Row{2, 1280, 720, 0}, Row{3, 1280, 800, 1}, Row{5, 1440, 900, 2},
                        Row{9, 2560, 1440, 0}}) {
        int width = 0, height = 0, kind = -1;
        shell::GetDisplaySize(r.index, width, height, kind);
        EXPECT_EQ(width, r.width) << r.index;
        EXPECT_EQ(height, r.height) << r.index;
        EXPECT_EQ(kind, r.kind) << r.index;
    }
    int width = 0, height = 0;
    shell::GetMainScreenSize(width, height);
    EXPECT_EQ(width, 1440);
    EXPECT_EQ(height, 900);
    width = 1366;
    height = 768;
    shell::FitSizeToVisibleScreen(width, height);
    EXPECT_EQ(height, 700);
    EXPECT_EQ(width, 1245);
    // Without a shell: the sizes, none offered, and nothing fitted.
    delegate.reset();
    int kind = -1;
    shell::GetDisplaySize(5, width, height, kind);
    EXPECT_EQ(width, 1440);
    EXPECT_EQ(kind, 0);
    width = 1366;
    height = 768;
    shell::FitSizeToVisibleScreen(width, height);
    EXPECT_EQ(height, 768);
}

TEST_F(ShellFixture, KeysAndMouseReachTheGame) {
    WriteProfile(1024, 768, 0);
    Launch();
    StartGame();
    Game* game = Game::GetInstance();
    Application* app = Application::GetInstance();
    Send(EventType::KeyDown, 82);  // up arrow
    static_cast<KeyStateReceiver*>(game)->Update();
    const std::uint32_t held = game->GetKeyMask(KeyStateReceiver::kHeld, 0);
    EXPECT_EQ(held & 0x1u, 0x1u);              // binding 0 (up)
    EXPECT_EQ(held & 0x8000000u, 0x8000000u);  // the arrow's own entry
    Send(EventType::KeyUp, 82);
    static_cast<KeyStateReceiver*>(game)->Update();
    EXPECT_EQ(game->GetKeyMask(KeyStateReceiver::kHeld, 0), 0u);
    EXPECT_EQ(app->GetLastKeyCode(), 38);
    EXPECT_TRUE(app->GetFlag());
    // Typed characters are never written to the log.
    testing::internal::CaptureStdout();
    Send(EventType::KeyDown, 20);  // 'q'
    Send(EventType::KeyUp, 20);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find('q'), std::string::npos) << printed;
    EXPECT_EQ(printed.find("KDown"), std::string::npos) << printed;
    Send(EventType::KeyUp, 4);  // 'a'
    EXPECT_EQ(app->GetLastKeyCode(), 'A');
    EXPECT_EQ(app->GetLastKeyChar(), 'a');
    // The keypad's keys give their characters, which the platform leaves
    // out (Enter gives ETX).
    struct KeypadRow {
        int scancode, key, character;
    };
    for (const KeypadRow& row : {KeypadRow{89, '1', '1'}, KeypadRow{98, '0', '0'}, KeypadRow{87, '+', '+'},
                                 KeypadRow{88, 3, 3}, KeypadRow{103, '=', '='}}) {
        Send(EventType::KeyDown, row.scancode);
        Send(EventType::KeyUp, row.scancode);
        EXPECT_EQ(app->GetLastKeyCode(), row.key) << row.scancode;
        EXPECT_EQ(app->GetLastKeyChar(), row.character) << row.scancode;
    }

    // The engine's pointer follows the posted mouse events only: a move
    // without a button posts nothing, a key has no position.
    zorvex::gui::ICursorControl* pointer = GetDevice()->getCursorControl();
    ASSERT_NE(pointer, nullptr);
    pointer->setPosition(5, 6);
    Send(EventType::MouseMove, 0, 300, 200);
    EXPECT_EQ(delegate->view().mouse_x, 300);
    EXPECT_EQ(delegate->view().mouse_y, 200);
    EXPECT_EQ(pointer->getPosition(), zorvex::core::position2d<zorvex::s32>(5, 6));
    Send(EventType::MouseButtonDown, 0, 310, 210, 1);
    EXPECT_TRUE(delegate->view().mouseButtonHeld);
    EXPECT_EQ(pointer->getPosition(), zorvex::core::position2d<zorvex::s32>(310, 210));
    Send(EventType::KeyDown, 20);
    Send(EventType::KeyUp, 20);
    EXPECT_EQ(pointer->getPosition(), zorvex::core::position2d<zorvex::s32>(310, 210));
    Send(EventType::MouseButtonUp, 0, 320, 220, 1);
    EXPECT_EQ(delegate->view().mouse_x, 320);
    EXPECT_EQ(pointer->getPosition(), zorvex::core::position2d<zorvex::s32>(320, 220));

    // A game drawn from an offset in the window: the pointer's place counts
    // from the offset, for the posted events and the drawn cursor alike.
    auto* desktopDevice = dynamic_cast<zorvex::CLinuxDevice*>(GetDevice());
    ASSERT_NE(desktopDevice, nullptr);
    desktopDevice->setViewportOffset(30, 20);
    Send(EventType::MouseButtonDown, 0, 330, 220, 1);
    EXPECT_EQ(pointer->getPosition(), zorvex::core::position2d<zorvex::s32>(300, 200));
    Send(EventType::MouseMove, 0, 340, 230);
    EXPECT_EQ(pointer->getPosition(), zorvex::core::position2d<zorvex::s32>(310, 210));
    Send(EventType::MouseButtonUp, 0, 350, 240, 1);
    EXPECT_EQ(pointer->getPosition(), zorvex::core::position2d<zorvex::s32>(320, 220));
    EXPECT_EQ(delegate->view().mouse_x, 320);
    EXPECT_EQ(delegate->view().mouse_y, 220);
    desktopDevice->setViewportOffset(0, 0);

    // The system cursor shows only while the pointer is off the game.
    Send(EventType::MouseExited);
    EXPECT_FALSE(delegate->view().isMouseOnView());
    EXPECT_TRUE(host.cursorVisible);
    Send(EventType::MouseEntered);
    EXPECT_TRUE(delegate->view().isMouseOnView());
    EXPECT_FALSE(host.cursorVisible);
}

} // namespace
