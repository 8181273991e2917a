// One side of a local-network race between two game processes: the real
// program through the road harness on the real clock, with a save folder and
// a "network.cfg" of its own, driven by input events only. The host goes
// from the multiplayer menu through the race details to its game room and
// starts the race once the other player is ready; the joiner finds the room
// in the server list and joins; both visit the garage from the room, race
// the laps along the racing line, wait at the debriefing until both cars
// finished and go back to the main menu.
//
// Usage: drivon_lan_side host|join <port> <broadcast address> <leave file>
// <resource folder> [<width>x<height> [look|- [race|drag [blow|late|- [<name>]]]]]
// (the host creates a lap race or a drag race, whose gearbox is changed by
// hand and the up arrow both accelerates and changes up; with "blow" this
// side's gear-up key is another, never pressed, so that its engine blows;
// with "late" it brakes at the start until the other car finished, and then
// drives so; the debriefing is left once
// the leave file exists: the test makes it when both sides reported their
// results; the resource folder holds the sample data set, written by the
// test and only read here; the window is 640 x 480 unless given; with
// "look" the side waits at the debriefing for the results list and reports
// what its page draws, the DRAWN, INLIST and ROW lines below; with a name
// the side's player goes by it, as a player who saved a login of that name).
//
// It reports on standard output, one "LAN ..." line each (the times are
// CLOCK_MONOTONIC milliseconds, shared by the processes of the machine):
//   LAN AT <screen>                 a screen of the road reached
//   LAN OWN <t> <x> <y> <z>         the own car, where it is driven, each race frame
//   LAN SEEN <t> <x> <y> <z>        the other car, where it is drawn, each race frame
//   LAN PLAYER <index>              the own racer index
//   LAN TRACK <track> <laps>        the race's track and lap count
//   LAN RESULT <racer> <place> <ms> each racer's final place and finish time
//   LAN STANDING <own place> <own state> <other place> <other state>
//                                   the places the race gives both cars now,
//                                   each half second from GO on, each car
//                                   "racing", "finished" or "out" (out of the
//                                   race); the own place is the HUD's
//   LAN EARLY <n> <place>|<name>|<time or status>  the results list's rows
//                                   as they first show
//   LAN SCREEN <width> <height>     the game's screen in pixels
//   LAN DRAWN <moment> <part> <x0> <y0> <x1> <y1>
//                                   what the debriefing's page draws (its
//                                   screen box, game pixels; see
//                                   MpResultsLayout.h) while the results
//                                   wait ("waiting") and once they show
//                                   ("results"); a part that does not show
//                                   on screen reports "offscreen"
//   LAN INLIST <part>               a row of the results within the list's
//                                   area (where the list draws its rows)
//   LAN ROW <n> <place>|<name>|<time or status>  the results list's rows
//   LAN LEFT continue|lost          how the debriefing was left: its continue
//                                   button, or the lost link's button
//   LAN LOST <text id>              the connection-lost screen and its text
//   LAN FOLDER <save folder>        where the program keeps its saves
//   LAN SAVED <before> <now> <file> the profile's cash/earnings/races at the
//                                   main menu before the race, after it, and
//                                   as its file holds them then
//   LAN DONE / LAN FAIL <reason>    the end of the road
// Everything else the program prints goes to standard error (with
// DRIVON_LAN_TRACE set: the screens as they change, the clicks and the
// transport's log).
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "cars/RaceCar.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuContainer.h"
#include "menus/MenuVisual.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/ProgressionUnlocks.h"
#include "profile/SaveManager.h"
#include "application/StateManager.h"
#include "support/game/MenuFrame.h"
#include "support/game/MpResultsLayout.h"
#include "support/road/RoadDriver.h"
#include "world/RaceWorld.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

// Screens of the road (the game's screen ids).
// Menu pages.
constexpr int kMainPage = 5;
constexpr int kGaragePage = 10;
constexpr int kRoomPage = 43;
// Frame limits at the side's tick (33 ms): seconds in ticks.
constexpr int kTicksPerSecond = 30;

// The race type cycler's drag race, and the gear-up key's action.
constexpr int kDragRaceItem = 3;
constexpr int kGearUpAction = 10;

// Where the fault-free race lets a side wait for the other at most.
constexpr int kWaitSeconds = 60;

double MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The report's stream: the process's standard output, which everything
// else the program prints leaves for standard error.
FILE* g_report = nullptr;

void Report(const std::string& line) {
    std::fprintf(g_report, "LAN %s\n", line.c_str());
    std::fflush(g_report);
}

const char* g_side = "";
bool g_trace = false;
// With DRIVON_LAN_TRACE: the transport's log on standard error, stamped
// (less the lines it repeats every frame or every attempt).
void TraceComms(int level, const char* text) {
    for (const char* often : {"PredictAndCorrect", "connect packet", "discover packet", "msg_id: 23"})
        if (std::strstr(text, often)) return;
    std::fprintf(stderr, "[%.0f %s comms %d] %s\n", MonotonicMs(), g_side, level, text);
}

void ReportPoint(const char* tag, double t, const zorvex::core::vector3df& p) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %.3f %.4f %.4f %.4f", tag, t, static_cast<double>(p.X),
                  static_cast<double>(p.Y), static_cast<double>(p.Z));
    Report(line);
}

class Side {
public:
    Side(bool host, road::RoadOptions options, std::string leaveFile, bool look, bool drag, bool blow, bool late)
        : m_host(host), m_leaveFile(std::move(leaveFile)), m_look(look), m_drag(drag), m_blow(blow), m_late(late),
          m_driver(options) {}

    bool Run() {
        std::string error;
        if (!m_driver.Start(error) || !m_driver.ToMainMenu(error)) return Fail(error);
        Report("AT main menu");
        Report("FOLDER " + m_driver.SaveFolder());
        // The gearbox changed by hand, as the controls page sets it.
        // The engine that is to blow: the gear-up key moved off the up arrow
        // (as on the controls page), which then only accelerates: the car
        // stays in the first gear.
        if (m_blow) MoveTheGearUpKey();
        const Record before = Read();
        if (!ToRoom() || !VisitGarage() || !StartTogether() || !Race() || !Debrief()) return false;
        // What the game holds now, and what its profile file holds, read
        // by the game's own loader as a start-up would.
        const Record now = Read();
        Record saved;
        if (!ReadSaved(saved)) return Fail("the saved profile is not accepted");
        Report("SAVED " + before.Text() + " " + now.Text() + " " + saved.Text());
        if (!m_driver.Quit()) return Fail("the program did not end");
        Report("DONE");
        return true;
    }

private:
    // What the profile holds: cash, earnings and the race counter.
    struct Record {
        std::int64_t cash = 0, earned = 0, races = 0;
        std::string Text() const {
            return std::to_string(cash) + "/" + std::to_string(earned) + "/" + std::to_string(races);
        }
    };
    Record Read() const { return Of(m_driver.GetGame()->GetSaveManager()->GetProfile()); }
    static Record Of(const PlayerProfile& p) {
        std::int32_t races = 0;
        std::memcpy(&races, p.raceStats, sizeof races);
        return {p.cash, p.totalEarned, races};
    }

    // The profile file read by a second save manager over the game's data
    // (without its settings, which the loader would push): false when the
    // loader does not accept the file. The loader starts from a cleared
    // progression record, which the running game keeps as it was.
    bool ReadSaved(Record& saved) const {
        ProfileContext context = m_driver.GetGame()->GetSaveManager()->GetContext();
        context.settings = nullptr;
        const ProgressionUnlocks unlocks = ProgressionUnlocks::GetRecord();
        bool accepted = false;
        {
            SaveManager reader(context);
            accepted = reader.ReadSlot(0);
            saved = Of(reader.GetSlotProfile(0));
        }
        ProgressionUnlocks::GetRecord() = unlocks;
        return accepted;
    }

    bool Fail(const std::string& why) {
        Report("FAIL " + why + " (at " + m_driver.StateName() + " screen " + std::to_string(m_driver.StateId()) +
               " page " + std::to_string(m_driver.PageId()) + ")");
        return false;
    }
    // Frames until done, asking nothing of the game once it has ended (a
    // signal asks the program to end: its menus and widgets are freed).
    bool Until(const std::function<bool()>& done, int frames) {
        return m_driver.RunUntil([&] { return m_driver.Running() && m_driver.GetGame() && done(); }, frames);
    }
    FrontEndMenuScreens& Screens() const { return *m_driver.GetGame()->GetMenuManager()->GetScreenContainer(); }
    InGameMenuScreens& InGame() const { return *m_driver.GetGame()->GetMenuManager()->GetInGameScreens(); }
    // The screen shown with nothing pending, and (page >= 0) that page at rest.
    bool AtScreen(int screen, int page = -1) const {
        Game* game = m_driver.GetGame();
        StateManager* states = game ? game->GetStateManager() : nullptr;
        if (!states || states->GetCurrentScreenId() != screen || states->GetPendingScreenId() != 0) return false;
        if (page < 0) return true;
        MenuManager* menus = game->GetMenuManager();
        return menus && menus->GetCurrentPageId() == page && menus->GetCurrentPage() &&
               menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy();
    }
    bool Await(int screen, int page, const char* name, int seconds = 10) {
        if (!Until([&] { return AtScreen(screen, page); }, seconds * kTicksPerSecond))
            return Fail(std::string("no ") + name);
        Report(std::string("AT ") + name);
        return true;
    }
    // A widget clicked once it shows, the menus take input and it stands
    // where it is seen (see Aim), again (at most three times) while `done`
    // does not follow within two seconds.
    template <typename Widget>
    bool Press(Widget* widget, const char* name, const std::function<bool()>& done = {}, int showSeconds = 10) {
        bool aimed = false;
        int lastX = 0, lastY = 0;
        const auto ready = [&] {
            // An ended game (a signal asks the program to end) has freed its
            // widgets: ask them nothing then.
            const Game* game = m_driver.GetGame();
            const MenuManager* menus = game ? game->GetMenuManager() : nullptr;
            int x = 0, y = 0;
            const bool seen = menus && widget->IsVisible() && menus->IsInputAllowed(false) && Aim(*widget, x, y);
            const bool still = seen && aimed && x == lastX && y == lastY;
            aimed = seen;
            lastX = x;
            lastY = y;
            return still;
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            aimed = false;
            if (!widget || !Until(ready, showSeconds * kTicksPerSecond))
                return Fail(std::string(name) + " is not shown");
            if (g_trace) std::fprintf(stderr, "[%.0f %s] click %s\n", MonotonicMs(), g_side, name);
            if (!Click(*widget)) return Fail(std::string(name) + " draws nothing");
            if (!done || Until(done, 2 * kTicksPerSecond)) return true;
        }
        return Fail(std::string("a click on ") + name + " does nothing");
    }
    // A person clicks a widget where the screen shows it standing: its point
    // on the screen, inside it, the same as a frame before. In the frame a
    // page comes to rest at the front its quad may still stand where it was
    // drawn last (off the screen as it flies in), and a touch is taken there.
    template <typename Widget>
    bool Aim(Widget& widget, int& x, int& y) const {
        float lx = 0, ly = 0;
        const MenuManager* menus = m_driver.GetGame()->GetMenuManager();
        return Spot(widget, lx, ly) && gametest::MenuPointOnScreen(*menus, widget, lx, ly, x, y) && x >= 0 &&
               y >= 0 && x < g_screenWidth && y < g_screenHeight;
    }
    // A button takes a touch within its touch rectangle, where it is drawn:
    // its middle (its caption's middle when it has no touch rectangle).
    static bool Spot(MenuButton& button, float& x, float& y) {
        auto r = button.GetTouchRect();
        if (r.getWidth() <= 0 || r.getHeight() <= 0) r = button.GetTextRect();
        if (r.getWidth() <= 0 || r.getHeight() <= 0) return false;
        x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f;
        y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f;
        return true;
    }
    // A sprite takes a touch within its visual's rectangle (on the sample
    // data's sheets the frame it draws may lie elsewhere).
    static bool Spot(MenuSprite& sprite, float& x, float& y) {
        const auto& r = sprite.GetVisual()->GetRect();
        if (r.getWidth() <= 0 || r.getHeight() <= 0) return false;
        x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f;
        y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f;
        return true;
    }
    // A switch flips on a touch that ends within its switch graphic.
    static bool Spot(MenuToggle& toggle, float& x, float& y) {
        const auto& r = toggle.GetVisual()->GetRect();
        if (r.getWidth() <= 0 || r.getHeight() <= 0) return false;
        x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f;
        y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f;
        return true;
    }
    template <typename Widget>
    bool Click(Widget& widget) {
        float x = 0, y = 0;
        return Spot(widget, x, y) && m_driver.ClickItem(widget, x, y);
    }
    // The screen changed from `screen`.
    std::function<bool()> Left(int screen) const {
        return [this, screen] { return m_driver.StateId() != screen; };
    }

    bool ToRoom() {
        FrontEndMenuScreens& s = Screens();
        if (!Press(s.m_mainMultiplayer, "multiplayer", Left(screenid::kMenuMainBack)) ||
            !Await(screenid::kMultiplayerMain, 25, "multiplayer menu"))
            return false;
        if (!Press(s.m_mpMainLocal, "local", Left(screenid::kMultiplayerMain)) ||
            !Await(screenid::kLocalWifi, 39, "local choice"))
            return false;
        if (m_host) {
            if (!Press(s.m_localWifiCreate, "create", Left(screenid::kLocalWifi)) ||
                !Await(screenid::kCreateDetails, 41, "race details"))
                return false;
            // The track: the next one and back, the name following.
            const std::string first = TrackName();
            if (!Press(s.m_createGameNextTrack, "next track")) return false;
            Until([&] { return TrackName() != first; }, kTicksPerSecond);
            const std::string next = TrackName();
            if (!Press(s.m_createGamePrevTrack, "previous track")) return false;
            Until([&] { return TrackName() == first; }, kTicksPerSecond);
            Report("TRACKS " + first + " | " + next + " | " + TrackName());
            // The race type cycler clicked on to the drag race.
            MenuSprite* type = s.m_createGameChoiceA;
            for (int click = 0; m_drag && type && type->GetListIndex() != kDragRaceItem && click < 4; ++click) {
                const int was = type->GetListIndex();
                if (!Press(type, "race type", [&] { return type->GetListIndex() != was; })) return false;
            }
            if (m_drag && (!type || type->GetListIndex() != kDragRaceItem)) return Fail("no drag race offered");
            // The race is the two players' own: the toggle that fills the
            // grid with computer cars (on when the page opens) is turned off.
            MenuToggle* fill = s.m_createGameToggleA;
            if (fill && fill->IsOn() && fill->IsEnabled() &&
                !Press(fill, "no computer cars", [&] { return !fill->IsOn(); }))
                return false;
            if (!Press(s.m_createGameStart, "start", Left(screenid::kCreateDetails))) return false;
            return Await(screenid::kLocalGameRoom, kRoomPage, "game room", 20);
        }
        if (!Press(s.m_localWifiJoin, "join", Left(screenid::kLocalWifi)) ||
            !Await(screenid::kLocalJoin, 42, "server list"))
            return false;
        // Both programs start together: a room opened after the list's
        // discovery ran out shows once the list is refreshed, as a player
        // would do.
        MenuSelector& list = *s.m_localJoinTable;
        constexpr int kRefreshSeconds = 4;
        for (int waited = 0; !m_driver.Running() || list.GetRowCount() == 0; waited += kRefreshSeconds) {
            if (waited >= kWaitSeconds) return Fail("no room listed");
            if (!m_driver.Running()) return Fail("ended while the list was empty");
            if (Until([&] { return list.GetRowCount() > 0; }, kRefreshSeconds * kTicksPerSecond)) break;
            if (!Press(s.m_localJoinRefresh, "refresh")) return false;
        }
        Report("LISTED " + list.GetCellText(0, 0) + " " + list.GetCellText(0, 2));
        // A tap on the first row selects it; the join button then shows.
        const auto& r = list.GetVisual()->GetRect();
        const float y = static_cast<float>(r.UpperLeftCorner.Y) + list.GetScrollOffset() + list.GetRowHeight() / 2.0f;
        const float x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f;
        if (!m_driver.ClickItem(list, x, y)) return Fail("the server list is not on screen");
        if (!Press(s.m_localJoinJoin, "join the room", Left(screenid::kLocalJoin))) return false;
        return Await(screenid::kLocalGameRoom, kRoomPage, "game room", 20);
    }

    std::string TrackName() const {
        if (!m_driver.Running() || !m_driver.GetGame()) return "";
        MenuText* name = Screens().m_createGameTrackName;
        return name && name->GetDisplayText() ? name->GetDisplayText() : "";
    }

    // From the room to its garage: the next car shown, then back.
    bool VisitGarage() {
        FrontEndMenuScreens& s = Screens();
        if (!Press(s.m_gameRoomGarage, "garage", Left(screenid::kLocalGameRoom)) ||
            !Await(screenid::kRaceGarage, kGaragePage, "room garage"))
            return false;
        if (!Press(s.m_garageNextCar, "next car")) return false;
        m_driver.RunFrames(kTicksPerSecond / 2);
        m_driver.TapKey(SDL_SCANCODE_ESCAPE);
        return Await(screenid::kLocalGameRoom, kRoomPage, "game room again", 20);
    }

    bool StartTogether() {
        FrontEndMenuScreens& s = Screens();
        // The joiner turns ready; the host's start shows once it is.
        if (!Press(s.m_gameRoomStart, m_host ? "start" : "ready",
                   [&] { return m_driver.StateId() != screenid::kLocalGameRoom || !s.m_gameRoomStart->IsVisible(); },
                   kWaitSeconds))
            return false;
        if (!Until([&] { return m_driver.StateId() == screenid::kCountdown; },
                               kWaitSeconds * kTicksPerSecond))
            return Fail("no synchronised start");
        Report("AT synchronised start");
        MpRaceManager* mp = GetRaceManager();
        Report("PLAYER " + std::to_string(mp->m_nPlayerIdx));
        Report("TRACK " + std::to_string(m_driver.GetGame()->GetSelectedTrack()) + " " +
               std::to_string(m_driver.GetGame()->GetLapCount()));
        return true;
    }

    // Every race frame from the synchronised start on: the own car and the
    // other's as drawn.
    void Sample() {
        if (m_driver.StateId() != screenid::kRaceDrive) return;
        MpRaceManager* mp = GetRaceManager();
        RaceCar* own = m_driver.PlayerCar();
        RaceCar* other = mp ? mp->GetRaceCar(1 - mp->m_nPlayerIdx) : nullptr;
        if (!own || !other) return;
        // Both positions as the frame's update left them, stamped with the
        // moment that update began (the drawing after it may take long).
        const double t = m_driver.TickStartedMs();
        ReportPoint("OWN", t, own->GetPosition());
        const zorvex::scene::ISceneNode* node = other->GetSceneNode();
        if (node) ReportPoint("SEEN", t, node->getAbsolutePosition());
    }

    void MoveTheGearUpKey() {
        m_driver.GetGame()->GetSaveManager()->GetProfile().SetKeyBinding(kGearUpAction, 'G');
    }
    // Late: the car held on the brake (the down arrow) at the start until
    // the other car finished.
    void HoldTheBrake(bool down) {
        if (down != m_downHeld) down ? m_driver.KeyDown(SDL_SCANCODE_DOWN) : m_driver.KeyUp(SDL_SCANCODE_DOWN);
        m_downHeld = down;
    }
    bool OtherFinished() const {
        MpRaceManager* mp = GetRaceManager();
        const RaceCar* other = mp ? mp->GetRaceCar(1 - mp->m_nPlayerIdx) : nullptr;
        return other && other->HasFinished();
    }
    static const char* CarState(const RaceCar& car) {
        return car.IsOutOfRace() ? "out" : car.HasFinished() ? "finished" : "racing";
    }
    // Both cars' places as the race gives them now.
    void ReportStanding() {
        MpRaceManager* mp = GetRaceManager();
        RaceCar* own = m_driver.PlayerCar();
        RaceCar* other = mp ? mp->GetRaceCar(1 - mp->m_nPlayerIdx) : nullptr;
        if (!own || !other) return;
        Report("STANDING " + std::to_string(own->GetRacePosition()) + " " + CarState(*own) + " " +
               std::to_string(other->GetRacePosition()) + " " + CarState(*other));
    }
    // The results list's rows, each on a line of `tag`.
    void ReportRows(const char* tag) {
        const MenuSelector* table = InGame().m_mpResultsTable;
        if (table && table->IsVisible())
            for (int r = 0; r < table->GetRowCount(); ++r)
                Report(std::string(tag) + " " + std::to_string(r) + " " + table->GetCellText(r, 0) + "|" +
                       table->GetCellText(r, 1) + "|" + table->GetCellText(r, 2));
    }

    bool Race() {
        m_driver.SetFrameDrawnHook([this] {
            Sample();
            if (++m_standingTicks % (kTicksPerSecond / 2) == 0) ReportStanding();
        });
        if (!Until([&] { return m_driver.StateId() == screenid::kRaceDrive; }, 30 * kTicksPerSecond))
            return Fail("no GO");
        Report("AT driving");
        const bool ended = Until(
            [&] {
                const int screen = m_driver.StateId();
                if (screen == screenid::kConnectionLost || screen == screenid::kMultiplayerDebrief) return true;
                const RaceCar* own = m_driver.PlayerCar();
                if (own && own->HasFinished()) return true;
                if (screen == screenid::kRaceDrive && m_late && !OtherFinished()) {
                    m_driver.ReleaseDrivingKeys();
                    HoldTheBrake(true);
                } else if (screen == screenid::kRaceDrive) {
                    HoldTheBrake(false);
                    m_driver.SteerAlongSpline();
                } else {
                    m_driver.ReleaseDrivingKeys();
                }
                return false;
            },
            240 * kTicksPerSecond);
        m_driver.ReleaseDrivingKeys();
        if (m_downHeld) m_driver.KeyUp(SDL_SCANCODE_DOWN);
        m_downHeld = false;
        if (!ended) return Fail("the race did not end");
        if (m_driver.StateId() == screenid::kConnectionLost) return ConnectionLost();
        Report("AT finish");
        return true;
    }

    // The other side went: the connection-lost screen, then its OK to the
    // main menu.
    bool ConnectionLost() {
        m_driver.SetFrameDrawnHook(nullptr);
        m_lost = true;
        if (!Until([&] { return AtScreen(screenid::kConnectionLost, 7); }, 10 * kTicksPerSecond))
            return Fail("the connection-lost page does not show");
        const MenuScrollText* text = InGame().m_messageText;
        Report("LOST " + std::to_string(text ? text->GetTextId() : -1));
        if (!Press(InGame().m_messageOk, "OK", Left(screenid::kConnectionLost))) return false;
        return BackToMainMenu();
    }

    // What the results page draws now, where it shows on screen.
    void ReportDrawn(const char* moment) {
        // The page drawn where it rests.
        m_driver.RunFrames(1);
        const MenuManager& menus = *m_driver.GetGame()->GetMenuManager();
        Report("SCREEN " + std::to_string(g_screenWidth) + " " + std::to_string(g_screenHeight));
        const std::vector<gametest::DrawnPart> parts = gametest::MpResultsDrawn(InGame());
        gametest::Box list;
        for (const gametest::DrawnPart& part : parts)
            if (part.what == "list") list = part.layout;
        for (const gametest::DrawnPart& part : parts) {
            gametest::Box screen;
            const bool shown = gametest::BoxOnScreen(menus, *part.item, part.layout, screen);
            char line[200];
            std::snprintf(line, sizeof line, "DRAWN %s %s %.0f %.0f %.0f %.0f", moment, part.what.c_str(),
                          static_cast<double>(screen.x0), static_cast<double>(screen.y0),
                          static_cast<double>(screen.x1), static_cast<double>(screen.y1));
            Report(shown ? line : "DRAWN " + std::string(moment) + " " + part.what + " offscreen");
            if (part.what.rfind("row", 0) == 0 && part.layout.Inside(list)) Report("INLIST " + part.what);
        }
        ReportRows("ROW");
    }

    bool Debrief() {
        if (m_lost) return true;
        // While the results wait the page shows the position line.
        const auto waiting = [&] {
            const MenuText* line = InGame().m_mpResultsTitle;
            const MenuSelector* list = InGame().m_mpResultsTable;
            return AtScreen(screenid::kMultiplayerDebrief, 10) && line && line->IsVisible() && list &&
                   !list->IsVisible();
        };
        if (m_look && Until([&] { return m_driver.StateId() == screenid::kConnectionLost || waiting(); },
                            kWaitSeconds * kTicksPerSecond) &&
            waiting())
            ReportDrawn("waiting");
        // The results show after their wait; every car's final place (0
        // until it finished) is known once the others finished too, which
        // the side waits for a while longer.
        const auto resultsShown = [&] {
            MenuButton* more = InGame().m_mpResultsContinue;
            MenuSelector* list = InGame().m_mpResultsTable;
            return AtScreen(screenid::kMultiplayerDebrief) && more && more->IsVisible() && list &&
                   list->IsVisible();
        };
        const auto allPlaced = [&] {
            for (int i = 0; i < GetRacerCount(); ++i)
                if (GetRacer(i) && GetRacer(i)->m_finishPosition <= 0) return false;
            return true;
        };
        bool both = Until(
            [&] { return m_driver.StateId() == screenid::kConnectionLost || resultsShown(); },
            kWaitSeconds * kTicksPerSecond);
        if (both && resultsShown()) {
            ReportRows("EARLY");
            Until(allPlaced, kWaitSeconds * kTicksPerSecond);
        }
        m_driver.SetFrameDrawnHook(nullptr);
        if (!both) return Fail("no debriefing");
        if (m_driver.StateId() == screenid::kConnectionLost) return ConnectionLost();
        Report("AT debriefing");
        if (m_look) ReportDrawn("results");
        else ReportRows("ROW");
        for (int i = 0; i < GetRacerCount(); ++i)
            if (const RaceCar* car = GetRacer(i))
                Report("RESULT " + std::to_string(i) + " " + std::to_string(car->m_finishPosition) + " " +
                       std::to_string(car->m_finishTime));
        // Both sides stay until the other reported too: a side that leaves
        // ends the session, which the other then shows as lost.
        if (!Until([&] { return access(m_leaveFile.c_str(), F_OK) == 0; }, kWaitSeconds * kTicksPerSecond))
            return Fail("no word to leave the debriefing");
        // The other side may have left first: the debriefing then shows the
        // lost link (page 7), whose button ends the game.
        // The lost link may show only some time after the other left.
        for (int attempt = 0; attempt < 5 && m_driver.StateId() == screenid::kMultiplayerDebrief; ++attempt) {
            m_driver.RunFrames(kTicksPerSecond / 2);
            const bool lost = AtScreen(screenid::kMultiplayerDebrief, 7);
            if (lost) Report("AT link lost after the race");
            MenuButton* button = lost ? InGame().m_messageOk : InGame().m_mpResultsContinue;
            if (button && button->IsVisible() && Click(*button) &&
                Until(Left(screenid::kMultiplayerDebrief), 2 * kTicksPerSecond))
                Report(lost ? "LEFT lost" : "LEFT continue");
        }
        if (m_driver.StateId() == screenid::kMultiplayerDebrief) return Fail("the debriefing cannot be left");
        return BackToMainMenu();
    }

    // The main menu, or the multiplayer menus it opens after a multiplayer
    // race (the multiplayer menu or the local choice) and their back
    // sprites from there.
    bool BackToMainMenu() {
        for (int step = 0; step < 3; ++step) {
            if (!Until(
                    [&] {
                        return AtScreen(6, kMainPage) || AtScreen(screenid::kMultiplayerMain, 25) ||
                               AtScreen(screenid::kLocalWifi, 39);
                    },
                    30 * kTicksPerSecond))
                return Fail("no menu after the race");
            if (AtScreen(6, kMainPage)) break;
            if (AtScreen(screenid::kLocalWifi, 39)) {
                Report("AT local choice again");
                if (!Press(Screens().m_localWifiBack, "back", Left(screenid::kLocalWifi))) return false;
            } else {
                Report("AT multiplayer menu again");
                if (!Press(Screens().m_mpMainBack, "back", Left(screenid::kMultiplayerMain))) return false;
            }
        }
        return Await(screenid::kMenuMainBack, kMainPage, "main menu again", 30);
    }

    bool m_host;
    std::string m_leaveFile;
    bool m_lost = false;
    bool m_look = false;
    bool m_drag = false;
    bool m_blow = false;
    bool m_late = false;
    bool m_downHeld = false;
    int m_standingTicks = 0;
    road::RoadDriver m_driver;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (std::strcmp(argv[1], "host") != 0 && std::strcmp(argv[1], "join") != 0)) {
        std::fprintf(stderr,
                     "usage: %s host|join <port> <broadcast address> <leave file> <resource folder> "
                     "[<width>x<height> [look|- [race|drag [blow|late|- [<name>]]]]]\n",
                     argv[0]);
        return 2;
    }
    // Only the report goes to standard output.
    const int report = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    g_report = fdopen(report, "w");
    if (!g_report) return 2;
    g_side = argv[1];
    road::RoadOptions options;
    options.realClock = true;
    options.realTickMs = 1000 / kTicksPerSecond;
    g_trace = options.trace = std::getenv("DRIVON_LAN_TRACE") != nullptr;
    if (g_trace) Comms::SetLogSink(&TraceComms);
    options.windowWidth = 640;
    options.windowHeight = 480;
    if (argc > 6 && std::sscanf(argv[6], "%dx%d", &options.windowWidth, &options.windowHeight) != 2) return 2;
    options.networkSettings = std::string("Port: ") + argv[2] + "\nBroadcast: " + argv[3] + "\n";
    options.resourceFolder = argv[5];
    const bool look = argc > 7 && std::strcmp(argv[7], "look") == 0;
    const bool drag = argc > 8 && std::strcmp(argv[8], "drag") == 0;
    const bool late = argc > 9 && std::strcmp(argv[9], "late") == 0;
    const bool blow = late || (argc > 9 && std::strcmp(argv[9], "blow") == 0);
    if (argc > 10) options.playerName = argv[10];
    Side side(std::strcmp(argv[1], "host") == 0, options, argv[4], look, drag, blow, late);
    return side.Run() ? 0 : 1;
}
