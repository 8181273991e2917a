#pragma once
// The tour's harness: the real program in a shown X11 window on a virtual
// display (the tour's ctest entries run it under xvfb-run with
// SDL_VIDEODRIVER=x11), played the way a person plays it. Every key press
// and release and every mouse button is a real X event (the XTEST extension,
// on a connection of the test's own) that reaches the game through SDL's X11
// event path, with at least 60 to 120 ms of the game's clock between one
// event and the next (a key's press and release 60 to 120 ms apart); every
// click lands on the middle of what a widget draws (its caption or the frame
// its sprite shows), found from the menu's own widgets. One picture per page
// goes to the output folder (tour-<w>x<h>/<part>/ beside the program), named
// after the page.
//
// The tour's parts, a file each: the explorer (TourExplorer.cpp: every page
// the main menu reaches, every drawn button clicked and answered, the way
// back, the text fields, the main menu's Quit), the races (TourRaces.cpp:
// every race type started, driven to its debrief or left by the pause menu,
// the pause menu's pages), the start buttons (TourStartButtons.cpp: the
// career's event, the tutorial offer, the tutorials page's lessons), the
// race on the local network (TourLan.cpp) and the settings (TourSettings.cpp:
// the key and controller bindings, the display page).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "support/road/RoadDriver.h"

class FrontEndMenuScreens;
class InGameMenuScreens;
class MenuItem;
class MenuList;
class MenuManager;
class MenuPage;
class MenuSprite;
class PlayerProfile;
struct SDL_Window;
namespace platform {
class WebView;
}

namespace tour {

// Every wait of the tour is on the game's clock (hand-advanced: a frame of
// the menus or a race lasts at least 33 ms of it, one of a loading screen
// 1 ms), run frame by frame: a slow machine takes longer, not fewer frames.
constexpr int kAnswerMs = 10000;      // the longest a page may go without an answer
constexpr int kScrollAnswerMs = 1000; // a scroll arrow's answer, when it has rows to scroll
constexpr int kStayMs = 1000;         // how long a page that rightly stays is watched

// The rows of the race-type page for the sample track, the drag race's row.
constexpr int kRaceTypes = 5;
constexpr int kDragRow = 1;

// The tour's real input (TourXInput.cpp), as one object.
class XInput {
public:
    ~XInput();
    bool Open(SDL_Window* window, std::string& error);
    void Key(int scancode, bool down);
    void Move(int x, int y);
    void Button(bool down);
};

// A window size and, for the menu tour, the parts of the main menu it
// walks, or for the race tour the race types it drives (one ctest entry
// each: one program serves them in turn).
struct TourCase {
    int width;
    int height;
    std::vector<std::string> areas = {};
    std::vector<int> raceTypes = {};  // rows of the race-type page
    bool toDebrief = true;            // driven to the debrief, or left after GO
    // The pause menu's Restart and its Yes in the first race (the race
    // started again from its start camera).
    bool restart = false;
    // The last race left by the pause menu's Exit and its Yes (the program
    // ends) instead of its Quit.
    bool exitAtEnd = false;
    // A race on the local network: the tour's program hosts it, a second
    // game process joins (on the real clock, both).
    bool lan = false;
    // The program ended at the end by the main menu's Quit and its Yes.
    bool quitAtEnd = false;
    // The name the program's player goes by (its saved login's; empty: the
    // machine's).
    std::string playerName = {};
};
// "<w>x<h>" and the case's areas and race types.
std::string CaseName(const ::testing::TestParamInfo<TourCase>& info);

// A widget the tour clicks: where (a layout point of the item) and what it
// says.
struct Target {
    const MenuItem* item = nullptr;
    float x = 0;
    float y = 0;
    std::string label;
};

// What a player sees of a page: where the game is and what its widgets show.
struct Look {
    std::string where;
    std::string shown;
    bool operator==(const Look& o) const { return where == o.where && shown == o.shown; }
};

// One step of the way from the main menu to a page: the page and the widget
// on its parent that opens it.
struct Step {
    std::string where;
    Target opener;
};

class Tour : public ::testing::TestWithParam<TourCase> {
protected:
    // ---- the program (TourHarness.cpp) ----
    void SetUp() override;
    void TearDown() override;
    bool WriteShortRaceData(std::string& error);
    static double CpuSeconds();

    // ---- where the frames go ----
    // The frames drawn and the processor time spent while a step of the
    // tour runs (a step within another counts for both), printed at the end:
    // every frame costs tens of milliseconds with the software renderer.
    class Spend {
    public:
        Spend(Tour& tour, std::string step) : m_tour(tour) { m_tour.m_steps.push_back(std::move(step)); }
        ~Spend() { m_tour.m_steps.pop_back(); }
        Spend(const Spend&) = delete;
        Spend& operator=(const Spend&) = delete;

    private:
        Tour& m_tour;
    };
    void CountFrame();
    struct Spent {
        std::size_t frames = 0;
        double cpu = 0;
    };

    // ---- failures ----
    void Fail(const std::string& what) { ADD_FAILURE() << what; }

    // ---- the game ----
    Game* GetGame() const { return m_driver->GetGame(); }
    MenuManager* Menus() const;
    FrontEndMenuScreens* Front() const;
    InGameMenuScreens* InGame() const;
    PlayerProfile& Profile() const;
    std::string Where() const { return m_driver->StateName() + " page " + std::to_string(m_driver->PageId()); }
    // The menu page shown and at rest, nothing pending.
    bool AtRest() const;
    bool RestAt(const std::string& where, int ms = kAnswerMs);
    bool HasArea(const char* area) const;

    // ---- the game's clock ----
    void Wait(int ms);
    bool WaitUntil(const std::function<bool()>& done, int ms);

    // ---- a person's pace ----
    void Paced();
    void Key(int scancode, bool down);
    void Move(int x, int y);
    void Button(bool down);
    void Tap(int scancode);
    void Press();
    bool ClickAt(const MenuItem& item, float lx, float ly);
    bool PointAt(const MenuItem& item, float lx, float ly);
    bool Click(const Target& target) { return ClickAt(*target.item, target.x, target.y); }
    // A click on the middle of what a widget draws.
    bool ClickTarget(const MenuItem* item);
    // The pointer onto a widget and at rest there, then its click.
    bool ClickAtRest(const MenuItem* item);
    bool ClickRow(const MenuList& list, int index);
    bool ChooseRow(const MenuList& list, int index);
    static std::string RowText(const MenuList& list, int index);
    // The widget clicked and the page it opens at rest.
    bool OpenPage(const MenuItem* opener, const MenuPage* page);

    // ---- pictures ----
    void ReadBack();
    std::uint64_t Frame();
    void Picture(const std::string& name);

    // ---- what a page offers ----
    bool TextField(const MenuSprite* sprite) const;
    void Collect(const MenuItem* item, std::vector<Target>& out, std::ostringstream& shown) const;
    std::vector<Target> Targets(Look* look = nullptr) const;
    Look See() const;
    bool IsDrawn(const MenuItem* item) const;

    // ---- the way back ----
    void UntilEscapeCounts();
    bool GoBack(const std::vector<Step>& path, const std::string& from);
    bool IsBackButton(const MenuItem* item) const;
    bool Recover();
    bool Reach(const std::vector<Step>& path);

    // ---- the title ----
    bool ToMainMenu(std::string& error);

    // ---- the explorer (TourExplorer.cpp) ----
    bool Skipped(const MenuItem* item) const;
    bool InArea(const MenuItem* item) const;
    bool ScrollArrow(const MenuItem* item) const;
    std::string ScrollValues(const MenuItem* item) const;
    bool RestartsTheSearch(const MenuItem* item) const;
    int SearchAttemptsLeft() const;
    bool NothingToStepThrough(const MenuItem* item) const;
    bool ScrollsAList(const MenuItem* item) const;
    int LanguageFlag(const MenuItem* item) const;
    bool RightlyStays(const MenuItem* item) const;
    bool AnswersInPlaceAsInTheSmallWindow(const MenuItem* item) const;
    bool StandsStill(const Look& look, std::uint64_t& picture);
    enum class Answer { None, Page, InPlace, Scrolled, Picture, WebPage };
    Answer WaitForAnswer(const Look& before, std::uint64_t frameBefore, bool stillPicture, const MenuItem* clicked,
                         const std::string& scrollBefore, int ms = kAnswerMs);
    static std::string Changed(const std::string& before, const std::string& after);
    void LanguageAnswer(const std::string& here, const std::string& label, int language);
    bool WebPageOpen() const;
    platform::WebView* WebPageView() const;
    std::vector<std::string> WebPageAlerts() const;
    void WebPageAnswer(const std::string& here, const std::string& label);
    void Explore(std::vector<Step>& path, int depthLimit);

    // ---- the races (TourRaces.cpp) ----
    void RaceTypes();
    void PausePages(bool walk);
    void RestartByThePauseMenu(const std::string& name);
    static bool SlowStart(int type) { return type != 0; }
    void PlayStartFrameSlowly();
    void LeaveByThePauseMenu(const std::string& name, bool exit = false);

    int m_port = 0;
    std::unique_ptr<testsupport::TempDir> m_raceData;  // the race cases' data set
    std::unique_ptr<road::RoadDriver> m_driver;
    XInput m_x;
    std::string m_outDir;
    std::string m_mainMenu;
    std::set<std::string> m_visited;
    std::vector<std::string> m_pages;
    std::set<std::string> m_skipped;
    std::map<std::string, std::string> m_shownOn;  // what each page showed when first reached
    std::map<std::string, std::uint64_t> m_stillPictures;  // a still page's picture, by its look
    std::size_t m_pictures = 0;
    std::size_t m_gap = 0;
    std::uint64_t m_lastEventMs = 0;  // the last input event's time on the game's clock
    std::string m_changed;  // what the last answer in place changed
    std::pair<int, int> m_pointer{-1, -1};  // where the pointer was last moved, in window pixels
    std::size_t m_framesDrawn = 0;
    bool m_capture = false;
    std::vector<std::uint8_t> m_frame;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    double m_cpuStart = 0;
    std::chrono::steady_clock::time_point m_wallStart;
    std::vector<std::string> m_steps;
    std::map<std::string, Spent> m_spent;
    double m_lastCpu = 0;
};

} // namespace tour
