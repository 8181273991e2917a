#pragma once
// The road harness: the real drivon program (the shell's delegate and main
// loop with the registrations the executable makes) started in-process over
// the sample data set, on a hand-advanced clock, driven by input pushed into
// SDL's own event queue. It reports the game's state and menu page, steers
// the player's car along the track's racing line, tells named moments of the
// road to a hook and records what the game logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Game;
namespace desktop {
class DrivonAppDelegate;
}
class MenuItem;
class QVTovrinPageView;
class MenuButton;
class MenuList;
class MenuSprite;
class RaceCar;
struct Spline;

namespace road {

struct RoadOptions {
    // A hidden window (the default) or a shown one; the video driver is the
    // one the environment names (SDL_VIDEODRIVER).
    bool hiddenWindow = true;
    // The window size stored in the profile written before the start (0:
    // no profile is written; the game makes its own).
    int windowWidth = 0;
    int windowHeight = 0;
    // Prints each change of state or page with the game time.
    bool trace = false;
    // The platform and engine clocks stay real (for programs that meet over
    // the network, whose clock synchronisation and time-outs read it); each
    // tick then waits for its share of real time, `realTickMs`, and the
    // frame limits count real ticks.
    bool realClock = false;
    int realTickMs = 16;
    // Written as "network.cfg" into the save folder before the first start
    // when not empty.
    std::string networkSettings;
    // The player's name, written as the saved login's ("profile.sav") into
    // the save folder before the first start when not empty: the name the
    // program goes by on the local network (else the machine's).
    std::string playerName;
    // A resource folder (holding "res/" and the files beside it) written
    // beforehand, which the program only reads: programs started together
    // share one. Empty: the sample data set is written into a folder of the
    // driver's own.
    std::string resourceFolder;
};

// One line the game wrote to standard error or its engine logger.
struct LogLine {
    std::string text;
    bool error = false;
};

// A screen of the road and when it was reached.
struct RoadMark {
    std::string screen;
    std::uint64_t gameMs = 0;  // on the game's clock, from the start
    double wallMs = 0;         // wall time, from the start
    long rssKb = 0;            // the process's resident memory then
    long peakRssKb = 0;        // and its peak so far
};

class RoadDriver {
public:
    // Moments of the road told to the hook.
    static constexpr const char* kMainMenu = "main menu";
    static constexpr const char* kGarage = "garage";
    static constexpr const char* kRaceAfterGo = "race 1 s after GO";
    static constexpr const char* kDebrief = "debrief";

    explicit RoadDriver(RoadOptions options = {});
    ~RoadDriver();
    RoadDriver(const RoadDriver&) = delete;
    RoadDriver& operator=(const RoadDriver&) = delete;

    // ---- the program ----
    // Writes the sample data (unless the options name a resource folder),
    // makes the program's registrations and starts
    // it through its intro states. False with a reason on failure.
    bool Start(std::string& error);
    // Closes the window and runs the program to its end; true when it ended.
    bool Quit();
    // After Quit: starts the program again over the same data and saves.
    bool Restart(std::string& error);
    bool Running() const;
    // The folders: resources (holding "res/") and saves ("profile1.sav").
    std::string ResourceFolder() const;
    std::string SaveFolder() const;

    // ---- frames ----
    // One main-loop tick each (the game's frame timer runs at 120 Hz on the
    // hand-advanced clock).
    void RunFrames(int ticks);
    // Ticks until the predicate holds, at most frameLimit; the predicate is
    // asked before each tick.
    bool RunUntil(const std::function<bool()>& done, int frameLimit);
    // Milliseconds on the game's clock since the start.
    std::uint64_t GameMs() const;
    // From now on (until the program ends) the game's clocks follow real
    // time instead of the hand-advanced clock, going on from their reading:
    // for a road that meets programs or services running in real time (a
    // game server's shared race clock, time-outs on both sides).
    void FollowRealTime();
    double WallMs() const;

    // ---- input, through SDL's queue ----
    // Where key presses and releases go instead of SDL's queue when set
    // (e.g. real X events for a program in a shown window).
    using KeySink = std::function<void(int scancode, bool down)>;
    void SetKeySink(KeySink sink) { m_keySink = std::move(sink); }
    void KeyDown(int scancode);
    void KeyUp(int scancode);
    // Down, a few ticks, up, a few ticks.
    void TapKey(int scancode);
    void MoveMouse(int x, int y);
    // A point in game pixels as window pixels, through the rectangle the
    // window shows the picture in.
    void GameToWindow(int x, int y, int& outX, int& outY);
    // A click at a point in game pixels.
    void Click(int x, int y);
    // A click where a layout point of a menu item shows on screen.
    bool ClickItem(const MenuItem& item, float lx, float ly);
    // The first row of a list, selected and then chosen (two clicks);
    // false when the list is empty.
    bool ChooseFirstRow(const MenuList& list);
    // A click on the middle of what a sprite button draws (the bounds of
    // the frame its animation shows); false when it draws nothing.
    bool ClickSprite(const MenuSprite& sprite);
    static bool DrawnMiddle(const MenuSprite& sprite, float& x, float& y);
    // A click on the middle of a text button's caption.
    bool ClickButton(const MenuButton& button);
    // A click on the middle of the list's row holding the value.
    bool ClickRow(const MenuList& list, int value);

    // ---- what the game reports ----
    Game* GetGame() const;
    // The shell's delegate of the program started (null before a start).
    desktop::DrivonAppDelegate* Delegate() const;
    // A view of one of the game's web pages: the harness goes round each
    // one the game makes. The texts of the warnings its page showed, oldest
    // first, and the game's own view inside it.
    static std::vector<std::string> PageAlerts(QVTovrinPageView* view);
    static QVTovrinPageView* GameView(QVTovrinPageView* view);
    int StateId() const;          // the current screen id, -1 without a game
    std::string StateName() const;  // the top state's name, "" without one
    int PageId() const;           // the menu's current page, -1 without menus
    // True when the named state is on top, nothing pending, and (page >= 0)
    // that page is current and at rest.
    bool At(const char* stateName, int page = -1) const;

    // ---- driving ----
    // The player's car in the race, null elsewhere.
    RaceCar* PlayerCar() const;
    // The racing line (the track's centre route), null outside a race.
    const Spline* RacingLine() const;
    // Presses and releases the accelerate and steering keys for this frame
    // so the car follows the racing line; call once before each tick.
    void SteerAlongSpline();
    // Releases every driving key.
    void ReleaseDrivingKeys();

    // ---- moments and marks ----
    using MomentHook = std::function<void(const char* moment)>;
    void SetMomentHook(MomentHook hook) { m_hook = std::move(hook); }
    void Moment(const char* moment);
    // Called on every game frame after its drawing, before it is shown (the
    // place to read the frame back, e.g. for a screenshot).
    void SetFrameDrawnHook(std::function<void()> hook);
    // On the real clock: when the last tick began (before its update), in
    // milliseconds of the monotonic clock (CLOCK_MONOTONIC): the moment the
    // frame's positions are worked out for, which its drawing follows.
    double TickStartedMs() const;
    // Records a screen reached now.
    void Mark(const std::string& screen);
    const std::vector<RoadMark>& Marks() const { return m_marks; }
    // The marks as a table with the process's resident memory at each and
    // its peak.
    std::string MarkTable() const;

    // ---- the road in parts ----
    // Start-up to the title waiting for a key, then the main menu (page 5).
    bool ToMainMenu(std::string& error);
    // From the main menu: free race, first track, first race type, garage,
    // tutorial declined, race loading, to the countdown.
    bool ToRace(std::string& error);
    // Waits out the countdown with the driving keys up, to GO.
    bool ToGo(std::string& error);
    // Drives until the race is over and the debrief shows.
    bool DriveToDebrief(std::string& error, int frameLimit = 120 * 240);
    // From the debrief back to the main menu.
    bool BackToMainMenu(std::string& error);
    // From a race being driven back to the main menu the player's way out:
    // the pause key, the pause menu's Quit and Yes to its question.
    bool QuitRaceToMainMenu(std::string& error);
    // For a benchmark: start-up, menus and countdown straight to a race
    // just after GO; then DriveFrames steps it along the racing line.
    bool StartDrivenRace(std::string& error);
    void DriveFrames(int frames);
    // Which screens needed the mouse (empty when the keyboard did all).
    const std::vector<std::string>& MouseScreens() const { return m_mouseScreens; }
    // Every text a marked screen's shown widgets draw that is a placeholder
    // of the string tables ("[s.k]") or one of their error texts ("ERR...",
    // "!!NOT LOADED!!"), as "screen: text" (empty when every caption reads).
    // The widgets' texts are the game's own, looked up through its string
    // tables.
    const std::vector<std::string>& PlaceholderTexts() const { return m_placeholders; }
    // The texts the current menu page and its overlay show (visible widgets).
    std::vector<std::string> ShownTexts() const;

    // ---- the log ----
    // Lines written so far (standard error and the engine's logger).
    std::vector<LogLine> LogLines() const;
    std::vector<std::string> ErrorLines() const;

    // The process's peak resident memory in kB.
    static long PeakRssKb();
    // The process's resident memory now in kB (0 when it cannot be read).
    static long RssKb();

private:
    void NeededMouse(const std::string& screen);
    void TraceChange();
    // In the garage: the next-car and previous-car arrows, clicked where
    // they are drawn, change the car shown and back.
    bool TryGarageArrows(std::string& error);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    MomentHook m_hook;
    KeySink m_keySink;
    std::vector<RoadMark> m_marks;
    std::vector<std::string> m_mouseScreens;
    std::vector<std::string> m_placeholders;
    bool m_keys[512] = {};
    std::string m_lastTrace;
    std::uint64_t m_goMs = 0;
};

} // namespace road
