/*
 * Plays the whole game inside the test process as a player would: it starts the desktop shell,
 * sends key and mouse input, runs main-loop ticks and reads the game's state to see how far it
 * got. The road goes from Start through ToMainMenu, ToRace, ToGo and DriveToDebrief to
 * BackToMainMenu, and each step needs the place where the one before it ended. The steps wait with
 * RunUntil under a tick limit and, on failure, return false with a text saying what was missing.
 * Mark notes time, memory and placeholder texts on the way, while a logger and a pipe on standard
 * error collect the messages.
 */
#include "support/road/RoadDriver.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "DesktopShell.h"
#include "Online/QVTovrinPages.h"
#include "support/online/ForwardingPageView.h"
#include "DisplayModes.h"
#include "ShellHost.h"
#include "ai/SplineManager.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "cars/RaceCarRules.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuWidgetSupport.h"
#include "menus/MenuVisual.h"
#include "ui/Sprite.h"
#include "world/MenuGarageScene.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "menus/MenuManager.h"
#include "platform/Platform.h"
#include "render/RaceSceneManager.h"
#include "shell/ShellTestSupport.h"
#include "states/GameState.h"
#include "support/GameDataWriters.h"
#include "support/SampleData.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "support/game/MenuFrame.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/core/timer.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace road {

namespace {

// A text of the string tables that stands for a missing one: a "[s.k]"
// placeholder or an error text of the text manager.
bool IsPlaceholderText(const std::string& text) {
    if (text.rfind("ERR", 0) == 0 || text.find("!!NOT LOADED!!") != std::string::npos) return true;
    // The first '[' in the text decides. For "[12.3]" the digits 12, the dot, the digit 3 and the
    // ']' all match, so it is a placeholder; "[12]" fails at the missing dot and "[a.3]" at the
    // missing number.
    const std::size_t open = text.find('[');
    if (open == std::string::npos) return false;
    std::size_t i = open + 1;
    // Moves the shared index past a run of digits and tells whether there was at least one. The
    // condition below depends on && working from left to right, since each part starts where the
    // last one left the index.
    const auto digits = [&] {
        const std::size_t first = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > first;
    };
    return digits() && i < text.size() && text[i++] == '.' && digits() && i < text.size() && text[i] == ']';
}

// The texts the shown widgets under `item` draw: captions, texts, list rows'
// lines and scroll texts.
void CollectShownTexts(const MenuItem* item, std::vector<std::string>& texts) {
    // A hidden item ends the walk for everything below it, so a visible child of a hidden
    // container is not collected.
    if (!item || !item->IsVisible()) return;
    const auto add = [&](const char* text) {
        if (text && *text) texts.emplace_back(text);
    };
    if (const auto* sprite = dynamic_cast<const MenuSprite*>(item)) {
        // A sprite in state 0 adds no caption, even when it is visible and has one.
        if (sprite->GetState() != 0) add(sprite->GetCaption());
    } else if (const auto* text = dynamic_cast<const MenuText*>(item)) {
        add(text->GetDisplayText());
    } else if (const auto* scroll = dynamic_cast<const MenuScrollText*>(item)) {
        add(scroll->GetWrappedText().c_str());
    } else if (const auto* list = dynamic_cast<const MenuList*>(item)) {
        // Each visible line of a row counts separately. A text id of 0 or more is looked up in the
        // string tables, and a negative one means the line carries its own text.
        for (int i = 0; i < list->GetEntryCount(); ++i)
            if (const auto* row = dynamic_cast<const MenuListRow*>(list->GetEntry(i)))
                for (const MenuListText& line : row->GetTexts())
                    if (line.visible)
                        add(line.textId >= 0 ? menuwidgets::Text(line.textId) : line.text.c_str());
    }
    // Tested apart from the chain above, so an item that is both a text-bearing widget and a
    // container adds its own texts first and then those of its children.
    if (const auto* container = dynamic_cast<const MenuContainer*>(item))
        for (const MenuItem* child : container->GetChildren()) CollectShownTexts(child, texts);
}

// Standard error redirected into a pipe whose lines are kept and passed on
// to the real standard error as they come.
class StderrTap {
public:
    // Text still buffered is flushed first, so that it goes to the real standard error and not
    // into the pipe. If no pipe can be made, standard error stays as it is, no thread starts and
    // Lines stays empty.
    StderrTap() {
        std::fflush(stderr);
        int fds[2];
        if (pipe(fds) != 0) return;
        // The real standard error is saved before descriptor 2 is replaced. Descriptor 2 then
        // holds the pipe's write end, so the extra one is closed; left open, it would keep the
        // pump from seeing the end of the pipe in Stop.
        m_saved = dup(2);
        dup2(fds[1], 2);
        close(fds[1]);
        m_read = fds[0];
        m_thread = std::thread([this] { Pump(); });
    }
    ~StderrTap() { Stop(); }
    // Standard error back as it was; the lines stay.
    void Stop() {
        // Also covers a second call, as when the destructor runs after Quit has already stopped
        // the tap, and a pipe that was never made.
        if (m_read < 0) return;
        std::fflush(stderr);
        dup2(m_saved, 2);  // closes the pipe's write end: the pump ends
        // The pump reads what is left in the pipe before it ends, so after the join the lines are
        // complete. It uses both descriptors, which is why they are closed after it.
        m_thread.join();
        close(m_read);
        close(m_saved);
        m_read = -1;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out = m_lines;
        // A last line without its newline is returned as well. It stays in the buffer, so a later
        // call may return the same line grown longer.
        if (!m_partial.empty()) out.push_back(m_partial);
        return out;
    }

private:
    void Pump() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_read, buffer, sizeof(buffer));
            if (n <= 0) return;
            (void)!write(m_saved, buffer, static_cast<size_t>(n));
            // Taken after the text has been passed on, so a slow terminal does not hold up a
            // caller of Lines. A line may be split over several reads: "ab" and then "c\n" become
            // the one line "abc".
            std::lock_guard<std::mutex> lock(m_mutex);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') {
                    m_lines.push_back(m_partial);
                    m_partial.clear();
                } else {
                    m_partial += buffer[i];
                }
            }
        }
    }
    int m_saved = -1;
    // Doubles as the sign that the tap is active: -1 before a pipe exists and again after Stop.
    int m_read = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::string m_partial;
};

// The event waits in SDL's queue until a tick of the main loop takes it, so nothing happens before
// frames are run. Pushing it does not change SDL's own keyboard state, so code that polls that
// state would not see the key.
void PushKey(int scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    SDL_PushEvent(&e);
}

// The position is in window coordinates, which differ from the game's when the picture is scaled;
// Click converts before it calls this. Motion and button events use different members of the SDL
// event union, hence the two branches.
void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// The engine's real time on the hand-advanced clock, while a driver runs:
// the game's random streams (seeded from it at start-up) and the engine's
// timers then repeat from run to run.
zorvex::u64 HandClockMicroseconds() { return static_cast<zorvex::u64>(platform::NowMs()) * 1000u; }

struct EngineTimeOnHandClock {
    EngineTimeOnHandClock() { zorvex::core::detail::setRealClockSource(&HandClockMicroseconds); }
    // Gives the engine its own time source back. The source is process-wide, so this object has to
    // live as long as the driver that needs it.
    ~EngineTimeOnHandClock() { zorvex::core::detail::setRealClockSource(nullptr); }
    EngineTimeOnHandClock(const EngineTimeOnHandClock&) = delete;
    EngineTimeOnHandClock& operator=(const EngineTimeOnHandClock&) = delete;
};

// The clocks the game reads (the platform's and the application's frame
// clock) following the steady clock on from a given reading, with real
// sleeps: for a road that meets programs or services running in real time.
struct RealClock {
    std::uint64_t from = 0;
    std::chrono::steady_clock::time_point base = std::chrono::steady_clock::now();
    // The starting reading plus the real time since Install. Installed at a reading of 5000, it
    // says 5250 a quarter of a second later, so the game sees no jump when the clocks change over.
    std::uint64_t Now() const {
        return from + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - base)
                                                     .count());
    }
    void Install(std::uint64_t reading) {
        from = reading;
        base = std::chrono::steady_clock::now();
        const auto sleep = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        // Both clocks keep a pointer to this object, so it must stay at its address while
        // installed. It sits in the driver's heap-held Impl, which does not move, and the
        // destructor takes the pointers out again.
        platform::SetClock([this] { return Now(); }, sleep);
        Application::SetFrameClock(FrameClock{[this] { return static_cast<std::uint32_t>(Now()); }, sleep});
    }
    ~RealClock() {
        platform::SetClock({}, {});
        Application::SetFrameClock({});
    }
};

// The keys SteerAlongSpline holds and ReleaseDrivingKeys lets go. There is no brake among them:
// the driver slows down by nothing but what the track and the steering do to the car.
constexpr int kUp = SDL_SCANCODE_UP;
constexpr int kLeft = SDL_SCANCODE_LEFT;
constexpr int kRight = SDL_SCANCODE_RIGHT;

// Goes round a page view the game makes and keeps the texts of the
// warnings its page shows, as the player reads them over the page.
class AlertKeepingView : public testsupport::ForwardingPageView {
public:
    using ForwardingPageView::ForwardingPageView;
    // The text is kept before it is passed on, so the wrapped view still shows the warning as
    // usual. PageAlerts reads the kept texts.
    void Alert(const std::string& text, const std::string& button) override {
        m_alerts.push_back(text);
        ForwardingPageView::Alert(text, button);
    }
    const std::vector<std::string>& Alerts() const { return m_alerts; }

private:
    std::vector<std::string> m_alerts;
};

} // namespace

// Members are destroyed from the last to the first, so the delegate goes before the host and the
// clocks it was given. A new member the delegate depends on belongs above it.
struct RoadDriver::Impl {
    RoadOptions options;
    shelltest::ShellFolders folders;
    shelltest::ManualClock clock;
    std::optional<EngineTimeOnHandClock> engineTime;
    // When the next tick is due. RunFrames uses it on the real clock to spread ticks evenly.
    std::chrono::steady_clock::time_point nextTick = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point tickStarted = nextTick;
    RealClock realClock;
    bool realTime = false;  // the real clock is installed
    desktop::PlatformHost host;
    std::unique_ptr<desktop::DrivonAppDelegate> delegate;
    std::unique_ptr<testsupport::RecordingLogger> logger;
    std::unique_ptr<StderrTap> tap;
    std::function<void()> frameHook;
    std::vector<std::string> earlierLines;  // standard error of earlier runs
    // Set by Restart and not cleared again: from then on Start writes no files into the folders
    // and keeps the first start's time origin and logger.
    bool restart = false;
    // The platform clock's reading at the first start, which GameMs subtracts. It survives a
    // restart, so the marks of all runs lie on one time axis.
    std::uint64_t startMs = 0;
    std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
};

RoadDriver::RoadDriver(RoadOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = options;
    // Put in place before Start, so the engine's timers and random seeds follow the hand-advanced
    // clock from the first moment. With the real clock the engine keeps its own time source.
    if (!options.realClock) m_impl->engineTime.emplace();
}

RoadDriver::~RoadDriver() {
    // A running program is ended properly first, because Quit needs the delegate to run its last
    // ticks. The delegate then goes while the logger, the clocks and the host still exist.
    if (Running()) Quit();
    m_impl->delegate.reset();
}

std::string RoadDriver::ResourceFolder() const {
    return m_impl->options.resourceFolder.empty() ? m_impl->folders.ResourcePath() : m_impl->options.resourceFolder;
}
std::string RoadDriver::SaveFolder() const { return m_impl->folders.SaveFolder(); }

bool RoadDriver::Restart(std::string& error) {
    // A program that does not end leaves its delegate in place and the restart fails. Otherwise
    // the new run uses the same folders, so it finds the saves and settings the earlier one wrote.
    if (Running() && !Quit()) {
        error = "the program did not end";
        return false;
    }
    m_impl->delegate.reset();
    m_impl->restart = true;
    return Start(error);
}

bool RoadDriver::Start(std::string& error) {
    Impl& d = *m_impl;
    if (!platform::Init()) {
        error = platform::LastError();
        return false;
    }
    // Sample data goes into the driver's own folder. A resource folder given in the options is
    // used as it stands and nothing is written to it.
    const bool ownResources = d.options.resourceFolder.empty();
    if (d.restart) {
        Mark("start-up again");
    } else if (ownResources && !testsupport::WriteSampleData(d.folders.ResourcePath() + "/res", error)) return false;
    if (!d.restart && ownResources &&
        !testsupport::WriteFile(d.folders.ResourcePath() + "/file287767.dat", testsupport::CursorImageFile())) {
        error = "cannot write the cursor image";
        return false;
    }
    // The size reaches the game through its saved profile, so it has to be written before the
    // shell starts. Full screen is turned off both in the file and in the global flag. A width of
    // 0 leaves the profile alone.
    if (d.options.windowWidth > 0 && !d.restart) {
        testsupport::ProfileFile f;
        f.fullScreen = 0.0f;
        f.windowWidth = f.trailerWidth = d.options.windowWidth;
        f.windowHeight = f.trailerHeight = d.options.windowHeight;
        f.trailerFullScreen = 0;
        testsupport::WriteFile(d.folders.SaveFolder() + "profile1.sav", testsupport::ProfileFileBytes(f));
        g_fullScreenWanted = false;
    }
    if (!d.options.playerName.empty() && !d.restart &&
        !testsupport::WriteFile(d.folders.SaveFolder() + "profile.sav",
                                testsupport::SavedLoginBytes(d.options.playerName))) {
        error = "cannot write the saved login";
        return false;
    }
    if (!d.options.networkSettings.empty() && !d.restart) {
        if (!testsupport::WriteFile(d.folders.SaveFolder() + "network.cfg", d.options.networkSettings)) {
            error = "cannot write network.cfg";
            return false;
        }
    }
    // What the program's entry registers before the shell starts.
    zorvex::video::registerDesktopGLSLDriver();
    zorvex::collada::registerResFileManager();
    registerRaceSceneManagerFactory();
    // A program started again after following real time goes on from where
    // its clock stood.
    if (d.realTime) d.clock.now = d.realClock.Now();
    // From here the hand-advanced clock is in charge again, and a later FollowRealTime can switch
    // over once more.
    d.realTime = false;
    if (!d.options.realClock) d.clock.Install();
    // Done once for all runs, so log entries from before and after a restart gather in one logger.
    if (!d.restart) {
        d.startMs = platform::NowMs();
        d.wallStart = std::chrono::steady_clock::now();
        d.logger = std::make_unique<testsupport::RecordingLogger>();
        d.logger->setLogLevel(zorvex::ELL_WARNING);
    }
    // The tap goes in before the delegate is made, so messages from its construction are caught
    // too. Each run has its own tap; Quit moves the lines of the last one to earlierLines.
    d.tap = std::make_unique<StderrTap>();
    d.host.hiddenWindow = d.options.hiddenWindow;
    d.delegate = std::make_unique<desktop::DrivonAppDelegate>(d.host, ResourceFolder());
    // The game's page views, each in one that keeps its page's warnings.
    QVTovrinPageHooks pages = QVTovrinGetPageHooks();
    // The new factory calls the old one and wraps its result. A null view is handed on as null, so
    // the game meets the same failure it would meet without the wrapper.
    if (pages.createView)
        pages.createView = [make = pages.createView]() -> std::unique_ptr<QVTovrinPageView> {
            std::unique_ptr<QVTovrinPageView> view = make();
            if (!view) return view;
            return std::make_unique<AlertKeepingView>(std::move(view));
        };
    QVTovrinSetPageHooks(std::move(pages));
    // The view is new in each run, so a hook set earlier has to be handed to it again here.
    d.delegate->view().onFrameDrawn = d.frameHook;
    d.delegate->applicationDidFinishLaunching();
    if (!d.host.HasWindow()) {
        error = std::string("no window: ") + platform::LastError();
        return false;
    }
    if (!d.restart) Mark("start-up");
    // The intro movie plays first (its two seconds on the hand-advanced
    // clock, moved on by the tick), then the game starts.
    RunUntil(
        [&d] {
            // RunUntil asks this once before each tick, which makes it the place to move the
            // intro's clock on. On the real clock the intro runs by itself.
            if (Application::GetInstance()) return true;
            if (!d.options.realClock) shelltest::AdvanceIntroClock(d.delegate->view(), d.clock);
            return false;
        },
        3000);
    if (!Application::GetInstance()) {
        error = "the game did not start";
        return false;
    }
    return true;
}

bool RoadDriver::Running() const { return m_impl->delegate && !m_impl->delegate->terminated(); }

bool RoadDriver::Quit() {
    // With nothing running there is nothing to end, which counts as success.
    if (!Running()) return true;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    // The quit event gets up to 200 ticks to take effect. If the program is still running after
    // them, the result is false and Restart refuses to go on.
    desktop::RunMainLoop(*m_impl->delegate, 200);
    const bool ended = m_impl->delegate->terminated();
    // Stopping the tap first makes sure that the last output has arrived. The lines are then moved
    // out, because the tap is destroyed with its own copy.
    m_impl->tap->Stop();
    for (std::string& line : m_impl->tap->Lines()) m_impl->earlierLines.push_back(std::move(line));
    m_impl->tap.reset();
    return ended;
}

void RoadDriver::RunFrames(int ticks) {
    if (!Running() || ticks <= 0) return;
    if (m_impl->options.realClock) {
        // One tick at a time, each at its share of real time.
        const auto interval = std::chrono::milliseconds(std::max(1, m_impl->options.realTickMs));
        for (int i = 0; i < ticks && Running(); ++i) {
            const auto now = std::chrono::steady_clock::now();
            if (m_impl->nextTick > now)
                std::this_thread::sleep_until(m_impl->nextTick);
            else
                m_impl->nextTick = now;
            // A tick that comes late starts a new schedule instead of being made up for. With 16
            // ms between ticks, a tick due at 100 but reached at 150 runs at once and the next is
            // due at 166, so there is no burst of quick ticks after a stall.
            m_impl->nextTick += interval;
            // Taken after the wait, so TickStartedMs gives the start of the tick's work and not of
            // the sleep before it.
            m_impl->tickStarted = std::chrono::steady_clock::now();
            desktop::RunMainLoop(*m_impl->delegate, 1);
            if (m_impl->options.trace) TraceChange();
        }
        return;
    }
    // Without a trace all ticks go to the main loop in one call. The trace needs them singly, to
    // print a change of state at the tick where it happens.
    if (!m_impl->options.trace) {
        const std::uint64_t before = platform::NowMs();
        desktop::RunMainLoop(*m_impl->delegate, static_cast<std::uint64_t>(ticks));
        // A tick without a game frame (a web page of the game's open over
        // it) has no frame pacing to move the hand-advanced clock: the
        // shell's tick moves it, as between the ticks of a longer run.
        if (Running() && !m_impl->options.realClock && !m_impl->delegate->view().isAnimating() &&
            platform::NowMs() == before)
            m_impl->clock.now += 8;
        return;
    }
    for (int i = 0; i < ticks && Running(); ++i) {
        desktop::RunMainLoop(*m_impl->delegate, 1);
        TraceChange();
    }
}

void RoadDriver::TraceChange() {
    // State, screen and page are joined into one text, and a line is printed when that text
    // differs from the last one, so a screen that stays put prints once.
    const std::string now = StateName() + " (" + std::to_string(StateId()) + ") page " + std::to_string(PageId());
    if (now != m_lastTrace) std::printf("[road %8llu ms] %s\n", static_cast<unsigned long long>(GameMs()), now.c_str());
    m_lastTrace = now;
}

// The condition is tested before each tick and once more after the last, so a limit of 2 tests
// three times and a limit of 0 still tests once. If the program ends while the condition does not
// hold, the wait fails at once. Conditions may do work of their own, as the steering in
// DriveToDebrief does, and so run once per tick.
bool RoadDriver::RunUntil(const std::function<bool()>& done, int frameLimit) {
    for (int i = 0; i < frameLimit; ++i) {
        if (done()) return true;
        if (!Running()) return false;
        RunFrames(1);
    }
    return done();
}

std::uint64_t RoadDriver::GameMs() const { return platform::NowMs() - m_impl->startMs; }

// Goes on from the hand-advanced clock's present reading until the next Start. The engine's timers
// follow too, because their source reads the platform clock. It does nothing when real time is
// already being followed.
void RoadDriver::FollowRealTime() {
    if (m_impl->realTime || m_impl->options.realClock) return;
    m_impl->realClock.Install(platform::NowMs());
    m_impl->realTime = true;
}

double RoadDriver::WallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_impl->wallStart).count();
}

void RoadDriver::KeyDown(int scancode) {
    // The state is noted whichever way the key is sent, since the steering compares against it. A
    // code outside the table is still sent but not remembered.
    if (scancode >= 0 && scancode < 512) m_keys[scancode] = true;
    // A key sink, when set, takes the key in place of SDL's queue.
    if (m_keySink)
        m_keySink(scancode, true);
    else
        PushKey(scancode, true);
}

void RoadDriver::KeyUp(int scancode) {
    if (scancode >= 0 && scancode < 512) m_keys[scancode] = false;
    if (m_keySink)
        m_keySink(scancode, false);
    else
        PushKey(scancode, false);
}

// The key is held for four ticks so that the game can see it down, then four more pass so that it
// is seen up before the next tap. Callers can look at the effect right after it returns.
void RoadDriver::TapKey(int scancode) {
    KeyDown(scancode);
    RunFrames(4);
    KeyUp(scancode);
    RunFrames(4);
}

void RoadDriver::MoveMouse(int x, int y) { PushMouse(SDL_MOUSEMOTION, x, y); }

void RoadDriver::GameToWindow(int x, int y, int& outX, int& outY) {
    // Where the window shows the picture (a full-screen window larger than
    // the game's picture shows it scaled, between bars).
    platform::PictureToWindow(static_cast<platform::Window*>(m_impl->host.NativeWindow()), x, y, outX, outY);
}

void RoadDriver::Click(int x, int y) {
    // Converting in place works because GameToWindow takes the game position by value and writes
    // the results through references.
    GameToWindow(x, y, x, y);
    // The pointer is moved to the spot before the button goes down, and ticks run between press
    // and release so that they arrive as two separate steps.
    PushMouse(SDL_MOUSEMOTION, x, y);
    PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
    RunFrames(2);
    PushMouse(SDL_MOUSEBUTTONUP, x, y);
    RunFrames(2);
}

// The application is asked for first: until the intro is over there is none, and the result is
// null. The queries below turn that into -1, an empty name or false, so they can be used at any
// time.
Game* RoadDriver::GetGame() const { return Application::GetInstance() ? Game::GetInstance() : nullptr; }

desktop::DrivonAppDelegate* RoadDriver::Delegate() const { return m_impl->delegate.get(); }

int RoadDriver::StateId() const {
    Game* game = GetGame();
    return game && game->GetStateManager() ? game->GetStateManager()->GetCurrentScreenId() : -1;
}

std::string RoadDriver::StateName() const {
    Game* game = GetGame();
    GameState* top = game ? game->GetCurrentState() : nullptr;
    return top ? top->GetName() : "";
}

int RoadDriver::PageId() const {
    Game* game = GetGame();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    return menus ? menus->GetCurrentPageId() : -1;
}

// Stricter than comparing StateName: no change of screen may be pending, and a requested page must
// be at the front with the menus idle. Steps that click wait for this, so that the page has
// settled first. A negative page checks the state alone.
bool RoadDriver::At(const char* stateName, int page) const {
    Game* game = GetGame();
    if (!game || !game->GetStateManager()) return false;
    GameState* top = game->GetCurrentState();
    if (!top || !top->IsNamed(stateName) || game->GetStateManager()->GetPendingScreenId() != 0) return false;
    if (page < 0) return true;
    MenuManager* menus = game->GetMenuManager();
    return menus && menus->GetCurrentPageId() == page && menus->GetCurrentPage() &&
           menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy();
}

RaceCar* RoadDriver::PlayerCar() const { return GetGame() ? racerules::LocalPlayerCar() : nullptr; }

namespace {

// The index of the track's racing line in the spline manager, or -1.
int RacingLineIndex(const SplineManager& splines) {
    // The first centre route with at least two nodes is taken, since a single node gives no
    // direction to follow.
    for (int i = 0; i < splines.GetSplineCount(); ++i) {
        const Spline* s = splines.GetSpline(i);
        if (s && s->type == SPLINETYPE_CENTER_ROUTE && s->nodeCount > 1) return i;
    }
    return -1;
}

} // namespace

const Spline* RoadDriver::RacingLine() const {
    Game* game = GetGame();
    SplineManager* splines = game ? game->GetSplineManager() : nullptr;
    return splines ? splines->GetSpline(RacingLineIndex(*splines)) : nullptr;
}

// Sends key-up events just for the keys noted as held, so calling it again or with nothing held
// sends nothing.
void RoadDriver::ReleaseDrivingKeys() {
    for (int key : {kUp, kLeft, kRight})
        if (m_keys[key]) KeyUp(key);
}

// Makes one steering decision from the car's present place and leaves the keys held accordingly.
// It runs no tick itself, so it has to be called again before each one, as DriveFrames does.
void RoadDriver::SteerAlongSpline() {
    RaceCar* car = PlayerCar();
    Game* game = GetGame();
    SplineManager* splines = game ? game->GetSplineManager() : nullptr;
    const int line = splines ? RacingLineIndex(*splines) : -1;
    // The nearest node, then a point some way ahead of it.
    int target = car && line >= 0 ? splines->FindNearestNode(line, car->GetPosition()) : -1;
    // Without a car, a racing line or a nearest node there is nothing to aim at, and keys left
    // held would drive the car on blindly.
    if (target < 0) {
        ReleaseDrivingKeys();
        return;
    }
    const zorvex::core::vector3df pos = car->GetPosition();
    const Spline& spline = *splines->GetSpline(line);
    float ahead = 0;
    // Adds up segment lengths until the target is at least 25 units on: with segments of 10 the
    // sum goes 10, 20, 30 and the target is three nodes ahead. Without stored lengths each segment
    // counts as 1. The limit on steps ends the loop on a line shorter than 25 units.
    for (int steps = 0; ahead < 25.0f && steps < spline.nodeCount; ++steps) {
        ahead += spline.segmentLengths.empty() ? 1.0f : spline.segmentLengths[target];
        target = splines->NextNode(line, target);
    }
    const PhysVec3& t = spline.nodes[target];
    const zorvex::core::vector3df forward = car->GetForwardVector();
    const float tx = t.X - pos.X, tz = t.Z - pos.Z;
    // The side of the target as a camera behind the car shows it, positive
    // on the right: the engine's view puts the car's local +X on the left.
    const float cross = forward.X * tz - forward.Z * tx;
    // The small addition keeps the division below defined when the car stands exactly on the
    // target.
    const float length = std::sqrt(tx * tx + tz * tz) + 1e-6f;
    // Dividing by the distance leaves the sine of the angle to the target when the forward vector
    // is level and of length 1. Facing (0, 1) in X and Z with the target at (-5, 20), the cross
    // product is 5, the distance about 20.6 and the side about 0.24, so the car steers right.
    const float side = cross / length;
    // Between -0.08 and 0.08, about 4.6 degrees either way, neither key is held; without this gap
    // the car would swing from side to side on a straight.
    const bool wantRight = side > 0.08f;
    const bool wantLeft = side < -0.08f;
    auto set = [this](int key, bool on) {
        // A key event is sent when the wanted state differs from the noted one, so a key held over
        // many ticks makes one press and not one per tick.
        if (on != m_keys[key]) on ? KeyDown(key) : KeyUp(key);
    };
    set(kUp, true);
    set(kLeft, wantLeft);
    set(kRight, wantRight);
}

void RoadDriver::Moment(const char* moment) {
    if (m_hook) m_hook(moment);
}

double RoadDriver::TickStartedMs() const {
    // The steady clock is the monotonic one.
    return std::chrono::duration<double, std::milli>(m_impl->tickStarted.time_since_epoch()).count();
}

void RoadDriver::SetFrameDrawnHook(std::function<void()> hook) {
    // Kept as well as applied, so it may be set before Start and lasts through a restart.
    m_impl->frameHook = std::move(hook);
    if (m_impl->delegate) m_impl->delegate->view().onFrameDrawn = m_impl->frameHook;
}

// Adds a row to the table without running any ticks, so it describes the screen as it is at the
// call. Placeholder texts are gathered under the same name, which tells later on which screen they
// were seen.
void RoadDriver::Mark(const std::string& screen) {
    m_marks.push_back({screen, GameMs(), WallMs(), RssKb(), PeakRssKb()});
    for (const std::string& text : ShownTexts())
        if (IsPlaceholderText(text)) m_placeholders.push_back(screen + ": " + text);
}

std::vector<std::string> RoadDriver::ShownTexts() const {
    std::vector<std::string> texts;
    Game* game = GetGame();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    MenuPage* page = menus ? menus->GetCurrentPage() : nullptr;
    if (!page) return texts;
    CollectShownTexts(page, texts);
    // The page's overlay is a separate tree and has to be walked on its own. With no current page
    // the list is empty.
    if (MenuOverlay* overlay = menus->FindOverlay(page->GetOverlayId())) CollectShownTexts(overlay, texts);
    return texts;
}

long RoadDriver::PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in kB. It is the highest value since the process began, so it does not fall
    // between marks and includes whatever ran before the driver.
    return usage.ru_maxrss;
}

long RoadDriver::RssKb() {
    // The second field of statm: resident pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%ld %ld", &size, &resident) == 2;
    std::fclose(statm);
    // Pages become kB by way of the page size: with pages of 4096 bytes, 1000 resident pages are
    // 4000 kB. A failed read gives 0.
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

std::string RoadDriver::MarkTable() const {
    std::ostringstream out;
    char line[200];
    std::snprintf(line, sizeof(line), "%-42s %10s %10s %10s %10s\n", "screen", "game ms", "wall ms", "RSS MiB",
                  "peak MiB");
    out << line;
    for (const RoadMark& m : m_marks) {
        // Names are padded to 42 characters but not cut to that, so a longer one pushes its row's
        // numbers to the right. The limit on the buffer cuts the row as a whole.
        std::snprintf(line, sizeof(line), "%-42s %10llu %10.0f %10.1f %10.1f\n", m.screen.c_str(),
                      static_cast<unsigned long long>(m.gameMs), m.wallMs, m.rssKb / 1024.0, m.peakRssKb / 1024.0);
        out << line;
    }
    std::snprintf(line, sizeof(line), "peak resident memory: %ld kB\n", PeakRssKb());
    out << line;
    return out.str();
}

// The lines are grouped by source and not sorted by time: the logger's entries, then standard
// error of earlier runs, then that of the present run. Everything on standard error counts as an
// error, while the logger's entries count from the error level upwards, so its warnings are listed
// but left out of ErrorLines.
std::vector<LogLine> RoadDriver::LogLines() const {
    std::vector<LogLine> out;
    if (m_impl->logger)
        for (const auto& e : m_impl->logger->entries) out.push_back({e.text, e.level >= zorvex::ELL_ERROR});
    for (const std::string& l : m_impl->earlierLines) out.push_back({l, true});
    if (m_impl->tap)
        for (const std::string& l : m_impl->tap->Lines()) out.push_back({l, true});
    return out;
}

std::vector<std::string> RoadDriver::ErrorLines() const {
    std::vector<std::string> out;
    for (const LogLine& l : LogLines())
        if (l.error) out.push_back(l.text);
    return out;
}


// ---- the road in parts ----------------------------------------------------

namespace {

FrontEndMenuScreens* Screens(Game* game) {
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    return menus ? menus->GetScreenContainer() : nullptr;
}

} // namespace

// The point is given in the item's own menu coordinates and converted to the screen. True means
// that the click was sent, not that the game acted on it; callers wait for the effect with
// RunUntil.
bool RoadDriver::ClickItem(const MenuItem& item, float lx, float ly) {
    Game* game = GetGame();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    int x = 0, y = 0;
    if (!menus || !gametest::MenuPointOnScreen(*menus, item, lx, ly, x, y)) return false;
    Click(x, y);
    return true;
}

bool RoadDriver::ClickSprite(const MenuSprite& sprite) {
    float x = 0, y = 0;
    if (!DrawnMiddle(sprite, x, y)) return false;
    return ClickItem(sprite, x, y);
}

bool RoadDriver::DrawnMiddle(const MenuSprite& sprite, float& x, float& y) {
    // The bounds of the frame the sprite's animation shows now, where its
    // visual paints it: what a player sees and aims at.
    const MenuVisual* visual = sprite.GetVisual();
    const Sprite* drawing = visual ? visual->GetDrawingSprite() : nullptr;
    // A sprite without a drawing or without a running animation paints nothing to aim at. The same
    // goes for an empty frame below, and the callers report either as a button that draws nothing.
    if (!drawing || visual->GetAnimation() < 0) return false;
    zorvex::core::rect<std::int16_t> r;
    drawing->GetAnimFrameRect(r, visual->GetAnimation(), visual->GetAnimFrame(), visual->GetX(), visual->GetY(), 0, 0,
                              0);
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return false;
    // The middle of the two corners: (10, 20) and (50, 40) give (30, 30).
    x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f;
    y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f;
    return true;
}

bool RoadDriver::ClickButton(const MenuButton& button) {
    // The caption, which the button's face is centred on.
    const auto& r = button.GetTextRect();
    // An empty caption rectangle gives no point to aim at, so no click is sent.
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return false;
    return ClickItem(button, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f,
                     (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f);
}

bool RoadDriver::ChooseFirstRow(const MenuList& list) {
    if (list.GetEntryCount() < 1) return false;
    // A click selects the row, a second click on it chooses it.
    const int value = list.GetEntry(0)->GetValue();
    // The result of this first click is not looked at; the second one decides. The ticks between
    // them let the game handle the selection before the choice arrives.
    ClickRow(list, value);
    RunFrames(10);
    return ClickRow(list, value);
}

// Looks for the entry by its value and not by its position, and takes the first if several share
// it. The click goes to the entry's middle, and false means that no entry has the value or that
// the point is not on the screen.
bool RoadDriver::ClickRow(const MenuList& list, int value) {
    for (int i = 0; i < list.GetEntryCount(); ++i) {
        const MenuListEntry& entry = *list.GetEntry(i);
        if (entry.GetValue() != value) continue;
        return ClickItem(list, entry.GetX() + entry.GetWidth() / 2.0f, entry.GetY() + entry.GetHeight() / 2.0f);
    }
    return false;
}

// Keeps a list of the screens that the road passed with the mouse, each once and in the order they
// were met.
void RoadDriver::NeededMouse(const std::string& screen) {
    for (const std::string& s : m_mouseScreens)
        if (s == screen) return;
    m_mouseScreens.push_back(screen);
}

bool RoadDriver::ToMainMenu(std::string& error) {
    // The limits of these waits are in ticks, not milliseconds. Each screen has to be caught while
    // it shows, so the program must not be past the logo when this is called.
    if (!RunUntil([this] { return StateName() == "GS_SolvaneLogo"; }, 600)) {
        error = "no logo; at " + StateName();
        return false;
    }
    Mark("logo (GS_SolvaneLogo)");
    if (!RunUntil([this] { return StateName() == "GS_MenuMain_Load"; }, 1200)) {
        error = "no main-menu loading; at " + StateName();
        return false;
    }
    Mark("main-menu loading (GS_MenuMain_Load)");
    Game* game = GetGame();
    // The title and the main menu share page 5; the state's name tells them apart, which is why
    // later checks ask for both.
    if (!RunUntil([this] { return PageId() == 5; }, 2400)) {
        error = "the title did not show; page " + std::to_string(PageId());
        return false;
    }
    // The title waits for a touch: a key does not pass it.
    RunFrames(60);
    Mark("title (GS_MenuMain_Load, page 5)");
    TapKey(SDL_SCANCODE_RETURN);
    // The key is tried first and the mouse is used if the game is still at the title, so the
    // screen is listed as needing a mouse just when the key had no effect. The click is near the
    // corner, since any spot will do for the touch.
    if (StateName() == "GS_MenuMain_Load") {
        NeededMouse("title (GS_MenuMain_Load)");
        Click(4, 4);
    }
    // A first start asks for the language: the first flag.
    if (RunUntil([this] { return At("GS_MenuMain", 5) || At("GS_Language", 18); }, 600) && At("GS_Language", 18)) {
        // Not reached when the wait ended at the main menu: the wait accepts either screen and the
        // second test picks out the language page.
        Mark("language (GS_Language, page 18)");
        NeededMouse("language (GS_Language, page 18)");
        ClickSprite(*Screens(game)->m_languageFlags[0]);
    }
    // After a forced language choice the options page shows: back (Escape)
    // to the main page.
    if (RunUntil([this] { return At("GS_MenuMain", 5) || At("GS_MenuMain", 11); }, 600) && At("GS_MenuMain", 11)) {
        Mark("options (GS_MenuMain, page 11)");
        RunFrames(70);  // Escape counts once the page has shown for 500 ms
        TapKey(SDL_SCANCODE_ESCAPE);
    }
    if (!RunUntil([this] { return At("GS_MenuMain", 5); }, 600)) {
        error = "no main menu; at " + StateName() + " page " + std::to_string(PageId());
        return false;
    }
    Mark("main menu (GS_MenuMain, page 5)");
    Moment(kMainMenu);
    return true;
}

bool RoadDriver::TryGarageArrows(std::string& error) {
    // A click on the middle of each car arrow shows the next car, then the
    // one before again.
    Game* game = GetGame();
    FrontEndMenuScreens* screens = Screens(game);
    const auto* garage = dynamic_cast<const MenuGarageScene*>(game ? game->GetScene() : nullptr);
    if (!garage || !screens) {
        error = "not in the garage";
        return false;
    }
    // The car shown at the start is what both arrows are measured against: "next" must lead away
    // from it and "previous" must lead back. The order matters for that, and a garage with a
    // single car would fail at the first arrow.
    const int first = garage->GetSelectedCarIndex();
    struct Arrow {
        const MenuSprite* sprite;
        const char* name;
        bool back;
    };
    for (const Arrow& arrow : {Arrow{screens->m_garageNextCar, "next", false},
                               Arrow{screens->m_garagePrevCar, "previous", true}}) {
        // Waits until the garage has settled before each click, since the first arrow's change of
        // car may still be under way when the second one's turn comes.
        if (!RunUntil([this] { return At("GS_Garage", 10); }, 600) || !arrow.sprite->IsVisible()) {
            error = std::string("the garage's ") + arrow.name + "-car arrow is not shown";
            return false;
        }
        if (!ClickSprite(*arrow.sprite)) {
            error = std::string("the garage's ") + arrow.name + "-car arrow draws nothing";
            return false;
        }
        const bool moved = RunUntil(
            [&] {
                const int shown = garage->GetSelectedCarIndex();
                return arrow.back ? shown == first : shown != first;
            },
            240);
        if (!moved) {
            error = std::string("a click on the garage's ") + arrow.name + "-car arrow did not change the car";
            return false;
        }
    }
    return true;
}

bool RoadDriver::ToRace(std::string& error) {
    Game* game = GetGame();
    FrontEndMenuScreens* screens = Screens(game);
    // Checked before anything is clicked, because the widgets used below belong to the main menu.
    if (!screens || !At("GS_MenuMain", 5)) {
        error = "not at the main menu";
        return false;
    }
    NeededMouse("main menu (GS_MenuMain, page 5)");
    ClickButton(*screens->m_mainTracks);
    if (!RunUntil([this] { return At("GS_MenuMain", 44); }, 600)) {
        error = "no track page; page " + std::to_string(PageId());
        return false;
    }
    Mark("track page (GS_MenuMain, page 44)");
    NeededMouse("track page (GS_MenuMain, page 44)");
    if (!ChooseFirstRow(*screens->m_trackSelectList)) {
        error = "no track offered";
        return false;
    }
    bool sawTypes = false;
    if (!RunUntil(
            [&] {
                // The race-type page can pass on to the garage by itself before it comes to rest.
                // Noting its number at each tick lets the road tell a page that was passed from
                // one that did not appear.
                sawTypes = sawTypes || PageId() == 45;
                return At("GS_MenuMain", 45) || StateName() == "GS_Garage";
            },
            600)) {
        error = "no race-type page; page " + std::to_string(PageId());
        return false;
    }
    if (At("GS_MenuMain", 45)) {
        Mark("race-type page (GS_MenuMain, page 45)");
        NeededMouse("race-type page (GS_MenuMain, page 45)");
        if (!ChooseFirstRow(*screens->m_raceTypeList)) {
            error = "no race type offered";
            return false;
        }
    } else if (sawTypes) {
        Mark("race-type page passed (GS_MenuMain, page 45)");
    }
    if (!RunUntil([this] { return At("GS_Garage", 10); }, 1200)) {
        error = "no garage; at " + StateName() + " page " + std::to_string(PageId());
        return false;
    }
    // The moment is told before the arrows and the start button are used, so a hook sees the
    // garage as the player first meets it.
    Mark("garage (GS_Garage, page 10)");
    Moment(kGarage);
    RunFrames(1);
    NeededMouse("garage (GS_Garage, page 10)");
    if (!TryGarageArrows(error)) return false;
    MenuSprite& start = *screens->m_garageStart;
    if (!start.IsVisible() || !start.GetVisual()) {
        error = "the garage offers no race";
        return false;
    }
    if (!ClickSprite(start)) {
        error = "the garage's start button draws nothing";
        return false;
    }
    // The tutorial offer may or may not appear, so both ways on are accepted. When it does appear
    // it is skipped, and the road joins up again at the race's loading.
    if (!RunUntil([this] { return At("GS_MenuMain", 46) || StateName() == "GS_Race_Load"; }, 600)) {
        error = "neither the tutorial offer nor the race; at " + StateName() + " page " + std::to_string(PageId());
        return false;
    }
    if (At("GS_MenuMain", 46)) {
        Mark("tutorial offer (GS_MenuMain, page 46)");
        NeededMouse("tutorial offer (GS_MenuMain, page 46)");
        ClickButton(*screens->m_tutorialOfferSkip);
    }
    if (!RunUntil([this] { return StateName() == "GS_Race_Load"; }, 1200)) {
        error = "no race loading; at " + StateName() + " page " + std::to_string(PageId());
        return false;
    }
    Mark("race loading (GS_Race_Load)");
    // Loading gets far more room than a menu change: up to 7200 ticks.
    if (!RunUntil([this] { return StateName() == "GS_Race"; }, 120 * 60)) {
        error = "the race did not load; at " + StateName();
        return false;
    }
    Mark("countdown (GS_Race, screen " + std::to_string(StateId()) + ")");
    return true;
}

namespace {


} // namespace

bool RoadDriver::ToGo(std::string& error) {
    // Keys left over from earlier driving would otherwise still be held during the countdown.
    ReleaseDrivingKeys();
    if (!RunUntil([this] { return StateName() == "GS_Race" && StateId() == screenid::kRaceDrive; }, 120 * 20)) {
        error = "no GO; at " + StateName() + " screen " + std::to_string(StateId());
        return false;
    }
    Mark("driving (GS_Race, screen 52, GO)");
    // DriveToDebrief counts from here to the moment one second after GO.
    m_goMs = GameMs();
    return true;
}

bool RoadDriver::DriveToDebrief(std::string& error, int frameLimit) {
    // May be called during the countdown as well, in which case it waits for GO itself.
    if (StateId() != screenid::kRaceDrive && !ToGo(error)) return false;
    bool toldGo = false;
    const bool finished = RunUntil(
        [&] {
            // Leaving the race state counts as the end just as the player's finish does, so the
            // wait does not depend on catching the tick where the car crosses the line.
            if (StateName() != "GS_Race") return true;
            const RaceCar* player = PlayerCar();
            if (player && player->HasFinished()) return true;
            // The race's other screens (the player's crash, a shot of an
            // event) come back to driving.
            if (StateId() != screenid::kRaceDrive) {
                // The keys are let go so that the car is not steered on stale input when driving
                // resumes. Waiting here still uses up the frame limit.
                ReleaseDrivingKeys();
                return false;
            }
            // Told once per call, and no sooner than a second of game time after GO. As this
            // stands below the test of the screen, it waits longer if another screen is showing
            // then.
            if (!toldGo && GameMs() >= m_goMs + 1000) {
                toldGo = true;
                Moment(kRaceAfterGo);
            }
            SteerAlongSpline();
            return false;
        },
        frameLimit);
    // Done before the result is looked at, so a race that ran out of frames leaves no key held
    // either.
    ReleaseDrivingKeys();
    if (!finished) {
        error = "the race did not end in " + std::to_string(frameLimit) + " frames";
        return false;
    }
    Mark("finish (" + StateName() + ", screen " + std::to_string(StateId()) + ")");
    if (!RunUntil([this] { return At("GS_Debrief", 12); }, 120 * 30)) {
        error = "no debrief; at " + StateName() + " screen " + std::to_string(StateId()) + " page " +
                std::to_string(PageId());
        return false;
    }
    Mark("debrief (GS_Debrief, page 12)");
    Moment(kDebrief);
    return true;
}

bool RoadDriver::StartDrivenRace(std::string& error) {
    if (!Running() && !Start(error)) return false;
    // The steps stop at the first failure, whose text stays in error. A program that is already
    // running is used as it is and must not have passed the logo yet.
    return ToMainMenu(error) && ToRace(error) && ToGo(error);
}

// Drives for a number of ticks without watching for the finish or a change of screen. When there
// is no player car or racing line, the steering lets the keys go and the ticks still run.
void RoadDriver::DriveFrames(int frames) {
    for (int i = 0; i < frames && Running(); ++i) {
        SteerAlongSpline();
        RunFrames(1);
    }
}

bool RoadDriver::BackToMainMenu(std::string& error) {
    Game* game = GetGame();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    InGameMenuScreens* pages = menus ? menus->GetInGameScreens() : nullptr;
    if (!pages || !pages->m_debriefRight || !At("GS_Debrief")) {
        error = "not at the debrief";
        return false;
    }
    // The debrief's continue button.
    TapKey(SDL_SCANCODE_RETURN);
    // The key is tried first. If it worked, a change of screen is pending or done and this test is
    // already false, so the button is not clicked as well.
    if (At("GS_Debrief")) {
        NeededMouse("debrief (GS_Debrief, page 12)");
        ClickButton(*pages->m_debriefRight);
    }
    if (!RunUntil([this] { return At("GS_MenuMain", 5); }, 120 * 30)) {
        error = "not back at the main menu; at " + StateName() + " page " + std::to_string(PageId());
        return false;
    }
    Mark("main menu again (GS_MenuMain, page 5)");
    return true;
}

bool RoadDriver::QuitRaceToMainMenu(std::string& error) {
    Game* game = GetGame();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    InGameMenuScreens* pages = menus ? menus->GetInGameScreens() : nullptr;
    if (!pages || !pages->m_pauseQuit || !pages->m_questionYes || StateId() != screenid::kRaceDrive) {
        error = "not driving a race";
        return false;
    }
    // Compares the page itself instead of its number and asks for the same calm as At: at the
    // front and the menus idle.
    const auto atPage = [this, menus](const MenuPage* page) {
        return At("GS_IGM") && menus->GetCurrentPage() == page && page->IsAtFront() && !menus->IsBusy();
    };
    // The driving keys are let go before the pause, so they are not still held when the menu takes
    // over the input.
    ReleaseDrivingKeys();
    TapKey(SDL_SCANCODE_ESCAPE);
    if (!RunUntil([&] { return atPage(pages->m_pausePage); }, 120 * 5)) {
        error = "no pause menu; at " + StateName() + " screen " + std::to_string(StateId());
        return false;
    }
    Mark("pause menu (GS_IGM, screen " + std::to_string(StateId()) + ")");
    NeededMouse("pause menu (GS_IGM)");
    ClickButton(*pages->m_pauseQuit);
    if (!RunUntil([&] { return atPage(pages->m_questionPage); }, 120 * 5)) {
        error = "no question after Quit; at " + StateName() + " page " + std::to_string(PageId());
        return false;
    }
    Mark("quit question (GS_IGM, page " + std::to_string(PageId()) + ")");
    // The race is not left until the question is answered with yes. Unloading it and loading the
    // menus again gets up to 7200 ticks.
    ClickButton(*pages->m_questionYes);
    if (!RunUntil([this] { return At("GS_MenuMain", 5); }, 120 * 60)) {
        error = "not back at the main menu; at " + StateName() + " page " + std::to_string(PageId());
        return false;
    }
    Mark("main menu again (GS_MenuMain, page 5)");
    return true;
}

std::vector<std::string> RoadDriver::PageAlerts(QVTovrinPageView* view) {
    const auto* keeping = dynamic_cast<const AlertKeepingView*>(view);
    // A view that was not wrapped at start-up, or a null one, gives an empty list and not an
    // error.
    return keeping ? keeping->Alerts() : std::vector<std::string>{};
}

QVTovrinPageView* RoadDriver::GameView(QVTovrinPageView* view) {
    const auto* keeping = dynamic_cast<const AlertKeepingView*>(view);
    // Takes the wrapper off, for callers that need the view the game's own factory made. Any other
    // view, null included, comes back unchanged.
    return keeping ? keeping->Inner() : view;
}

} // namespace road
