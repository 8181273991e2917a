// The tour's race on the local network, in the window: the tour's program
// hosts from the multiplayer menu and clicks its room's Start once a second
// game process (drivon_lan_side, on the real clock as this program then is)
// has joined and turned ready; both drive to their finish pages, whose
// results lie inside the screen and list both players, each by their own
// name at their own place, and back.
#include "TourHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "cars/RaceCar.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "menus/MenuSelector.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "support/NetworkFakes.h"
#include "support/game/MpResultsLayout.h"
#include "ui/UiHost.h"

namespace {

using namespace tour;

// The two players' names (each program's saved login's): a page that put a
// player's name at the other's place would show it.
constexpr const char* kHostName = "Arden";
constexpr const char* kJoinerName = "Brisk";

// A results row as a page lists it: its place and its player's name.
struct ResultRow {
    std::string place;
    std::string name;
    bool operator==(const ResultRow& o) const { return place == o.place && name == o.name; }
};
std::string RowsText(const std::vector<ResultRow>& rows) {
    std::string text;
    for (const ResultRow& row : rows) text += (text.empty() ? "" : ", ") + row.place + " " + row.name;
    return "[" + text + "]";
}
// Rows of the two players, each by name at the place it finished.
void ExpectBothPlayersAtTheirPlaces(const char* side, const std::vector<ResultRow>& rows, const std::string& ownName,
                                    int ownPlace) {
    ASSERT_EQ(rows.size(), 2u) << side << "'s results: a row per player: " << RowsText(rows);
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r].place, std::to_string(r + 1)) << side << "'s results " << RowsText(rows);
    EXPECT_TRUE((rows[0].name == kHostName && rows[1].name == kJoinerName) ||
                (rows[0].name == kJoinerName && rows[1].name == kHostName))
        << side << "'s results name both players, each once: " << RowsText(rows);
    ASSERT_TRUE(ownPlace == 1 || ownPlace == 2) << side << "'s own place " << ownPlace;
    EXPECT_EQ(rows[static_cast<std::size_t>(ownPlace - 1)].name, ownName)
        << side << " finished at place " << ownPlace << ": its row there names it, in " << RowsText(rows);
}

class TourLan : public Tour {
protected:
    // ---- a race on the local network ----
    // The joining process's report lines ("LAN <tag> ..."), read as they come.
    void ReadJoiner() {
        if (!m_joiner) return;
        for (std::string line = m_joiner->Line(); !line.empty(); line = m_joiner->Line()) {
            if (line.rfind("LAN ", 0) != 0) continue;
            // Where the cars are, every frame: too many to print.
            if (line.rfind("LAN OWN", 0) == 0 || line.rfind("LAN SEEN", 0) == 0) continue;
            std::printf("[tour] joiner: %s\n", line.c_str() + 4);
            m_joinerLines.push_back(line.substr(4));
        }
    }

    bool JoinerSaid(const std::string& start) const {
        for (const std::string& line : m_joinerLines)
            if (line.rfind(start, 0) == 0) return true;
        return false;
    }

    std::size_t JoinerResults() const {
        std::size_t n = 0;
        for (const std::string& line : m_joinerLines) n += line.rfind("RESULT ", 0) == 0;
        return n;
    }

    // Frames until done, the joiner's lines read meanwhile; false (with the
    // joiner's failure named) when the joiner fails or ends first.
    bool WaitWithJoiner(const std::function<bool()>& done, int ms, std::string& why) {
        bool failed = false;
        const bool met = WaitUntil(
            [&] {
                ReadJoiner();
                failed = JoinerSaid("FAIL") || (m_joiner->Ended() && !JoinerSaid("DONE"));
                return failed || done();
            },
            ms);
        if (failed) why = "the joining process failed or ended";
        return met && !failed;
    }

    // What the multiplayer finish page draws now (the position line while
    // the results wait; the results list's titles, rows and Continue once
    // they show): each part within the screen and each row within the list's
    // area (where the list clips its rows), or a failure naming it.
    void FinishPageInsideTheScreen(const std::string& moment) {
        m_driver->RunFrames(1);
        const InGameMenuScreens* g = InGame();
        const std::vector<gametest::DrawnPart> parts = gametest::MpResultsDrawn(*g);
        if (parts.empty()) Fail("lan: " + moment + ": the finish page shows nothing");
        const MenuSelector* table = g->m_mpResultsTable;
        gametest::Box area, titles;
        for (const gametest::DrawnPart& part : parts)
            if (part.what == "list") {
                area = part.layout;
                if (table->GetRowCount() == 0) Fail("lan: " + moment + ": the results list has no rows");
                m_hostRows.clear();
                for (int row = 0; row < table->GetRowCount(); ++row)
                    m_hostRows.push_back({table->GetCellText(row, 0), table->GetCellText(row, 1)});
            } else if (part.what == "titles") {
                titles = part.layout;
            }
        for (const gametest::DrawnPart& part : parts) {
            std::string what = part.what;
            if (part.what == "position") {
                const char* text = g->m_mpResultsTitle->GetDisplayText();
                what = "the position line '" + std::string(text ? text : "") + "'";
            } else if (part.what == "continue") {
                what = "Continue";
            } else if (part.what == "list") {
                what = "the results list's area";
            } else if (part.what == "titles") {
                what = "the results list's titles";
            } else if (part.what.rfind("row", 0) == 0) {
                const int row = std::stoi(part.what.substr(3));
                what = "results row " + std::to_string(row) + " '" + table->GetCellText(row, 0) + " " +
                       table->GetCellText(row, 1) + "'";
                if (!part.layout.Inside(area))
                    Fail("lan: " + moment + ": " + what + " at " + part.layout.Text() + " lies outside the list's area " +
                         area.Text() + " (layout units): it is not drawn");
                if (part.layout.Overlaps(titles))
                    Fail("lan: " + moment + ": " + what + " at " + part.layout.Text() + " lies over the titles at " +
                         titles.Text() + " (layout units)");
            }
            gametest::Box screen;
            const bool shown = gametest::BoxOnScreen(*Menus(), *part.item, part.layout, screen);
            std::printf("[tour] finish page, %s: %s at %s of %dx%d\n", moment.c_str(), what.c_str(),
                        shown ? screen.Text().c_str() : "no point", g_screenWidth, g_screenHeight);
            if (!shown || !screen.Inside({0, 0, static_cast<float>(g_screenWidth), static_cast<float>(g_screenHeight)}))
                Fail("lan: " + moment + ": " + what + " lies outside the " + std::to_string(g_screenWidth) + "x" +
                     std::to_string(g_screenHeight) + " screen, at " + screen.Text());
        }
    }

    // The joining process's finish page as it reported drawing it (its
    // SCREEN, DRAWN, INLIST and ROW lines): while the results wait and once
    // they show, each part inside its screen; the results' titles, Continue
    // and a row per player drawn, each row inside the list's area and clear
    // of the titles. Its rows, as it lists them.
    std::vector<ResultRow> JoinersFinishPageInsideItsScreen() {
        int width = 0, height = 0;
        std::map<std::string, gametest::Box> drawn;
        std::set<std::string> inList;
        std::vector<ResultRow> rows;
        for (const std::string& line : m_joinerLines) {
            std::istringstream in(line);
            std::string tag;
            in >> tag;
            if (tag == "SCREEN") {
                in >> width >> height;
            } else if (tag == "DRAWN") {
                std::string moment, part, x0;
                in >> moment >> part >> x0;
                const std::string what = moment + " " + part;
                if (x0 == "offscreen") {
                    Fail("lan: the joiner's finish page: " + what + " does not show on its screen");
                    continue;
                }
                gametest::Box box;
                box.x0 = std::stof(x0);
                in >> box.y0 >> box.x1 >> box.y1;
                drawn[what] = box;
                std::printf("[tour] the joiner's finish page: %s at %s of %dx%d\n", what.c_str(), box.Text().c_str(),
                            width, height);
                if (!box.Inside({0, 0, static_cast<float>(width), static_cast<float>(height)}))
                    Fail("lan: the joiner's finish page: " + what + " lies outside its " + std::to_string(width) +
                         "x" + std::to_string(height) + " screen, at " + box.Text());
            } else if (tag == "INLIST") {
                std::string part;
                in >> part;
                inList.insert(part);
            } else if (tag == "ROW") {
                std::string n, cells;
                in >> n;
                std::getline(in >> std::ws, cells);
                const std::size_t bar = cells.find('|'), next = cells.find('|', bar + 1);
                rows.push_back({cells.substr(0, bar), cells.substr(bar + 1, next - bar - 1)});
            }
        }
        if (width <= 0) Fail("lan: the joiner reported no screen for its finish page");
        for (const char* part : {"results titles", "results continue", "results row0", "results row1"})
            if (!drawn.count(part)) Fail(std::string("lan: the joiner's finish page draws no ") + part);
        for (const char* row : {"row0", "row1"}) {
            if (!inList.count(row))
                Fail(std::string("lan: the joiner's finish page: ") + row + " lies outside the list's area");
            const std::string part = std::string("results ") + row;
            if (drawn.count(part) && drawn.count("results titles") &&
                drawn.at(part).Overlaps(drawn.at("results titles")))
                Fail("lan: the joiner's finish page: " + part + " lies over the titles");
        }
        return rows;
    }
    // The joining process's own place, from its PLAYER and RESULT lines.
    int JoinersPlace() const {
        int own = -1, place = 0;
        for (const std::string& line : m_joinerLines) {
            std::istringstream in(line);
            std::string tag;
            in >> tag;
            if (tag == "PLAYER") in >> own;
            int racer = -1, at = 0;
            if (tag == "RESULT" && in >> racer >> at && racer == own) place = at;
        }
        return place;
    }

    // The tour's program hosts from the multiplayer menu; the joining
    // process finds the room and turns ready; the host's Start, the race
    // driven by the arrow keys, both sides' finish pages, and back.
    void LanRace() {
        std::string why;
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(ClickTarget(f->m_mainMultiplayer));
        ASSERT_TRUE(RestAt("GS_MPMain page 25")) << "no multiplayer page; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_mpMainLocal));
        ASSERT_TRUE(RestAt("GS_MPLocalWifi page 39")) << "no local page; at " << Where();
        ASSERT_TRUE(ClickTarget(f->m_localWifiCreate));
        ASSERT_TRUE(RestAt("GS_MPCreateDetails page 41")) << "no race details; at " << Where();
        // The race is the two players' own: the switch that fills the grid
        // with computer cars, on as the page opens, is clicked off.
        if (MenuToggle* fill = f->m_createGameToggleA; fill && fill->IsOn()) {
            ASSERT_TRUE(ClickTarget(fill));
            ASSERT_TRUE(WaitUntil([&] { return !fill->IsOn(); }, kAnswerMs)) << "the computer cars stay on";
        }
        ASSERT_TRUE(ClickTarget(f->m_createGameStart));
        ASSERT_TRUE(RestAt("GS_MPLocalWifiGameRoom page 43", 2 * kAnswerMs)) << "no game room; at " << Where();
        // The other player: a game process of its own on the same data.
        std::string resources = m_raceData->path();
        if (!resources.empty() && resources.back() == '/') resources.pop_back();
        m_joiner = std::make_unique<testsupport::PeerProcess>(
            DRIVON_LAN_SIDE, std::vector<std::string>{"join", std::to_string(m_port), "127.255.255.255",
                                                      m_leaveFile.path() + "leave", resources, "640x480", "look",
                                                      "race", "-", kJoinerName},
            // Drawn off the screen: a second window over the tour's would
            // take the focus from it, and a game that loses the focus pauses.
            std::vector<std::string>{"SDL_VIDEODRIVER=offscreen"});
        // Its Ready shows the host's Start.
        ASSERT_TRUE(WaitWithJoiner([&] { return AtRest() && IsDrawn(f->m_gameRoomStart); }, 180000, why))
            << "the room's Start does not show once the other player is ready: " << why << "; at " << Where();
        Picture("game room with the other player");
        ASSERT_TRUE(ClickTarget(f->m_gameRoomStart));
        ASSERT_TRUE(WaitWithJoiner([&] { return m_driver->StateId() == screenid::kCountdown ||
                                                m_driver->StateId() == screenid::kRaceDrive; },
                                   60000, why))
            << "the room's Start starts no race: " << why << "; at " << Where() << " screen " << m_driver->StateId();
        ASSERT_TRUE(WaitWithJoiner([&] { return m_driver->StateId() == screenid::kRaceDrive; }, 60000, why))
            << "no GO: " << why << "; screen " << m_driver->StateId();
        Wait(1000);
        Picture("lan race 1 s after GO");
        const bool ended = WaitWithJoiner(
            [&] {
                const int screen = m_driver->StateId();
                if (screen == screenid::kConnectionLost || screen == screenid::kMultiplayerDebrief) return true;
                const RaceCar* own = m_driver->PlayerCar();
                if (own && own->HasFinished()) return true;
                if (screen == screenid::kRaceDrive) m_driver->SteerAlongSpline();
                else m_driver->ReleaseDrivingKeys();
                return false;
            },
            240000, why);
        m_driver->ReleaseDrivingKeys();
        ASSERT_TRUE(ended) << "the race did not end: " << why << "; screen " << m_driver->StateId();
        ASSERT_NE(m_driver->StateId(), screenid::kConnectionLost) << "the joiner was lost";
        // The finish page: its position line while the results wait.
        ASSERT_TRUE(WaitWithJoiner([&] { return m_driver->StateId() == screenid::kMultiplayerDebrief; }, 30000, why))
            << "no finish page: " << why << "; screen " << m_driver->StateId();
        // The results list shows after a wait, in the position line's place.
        const auto resultsShown = [&] {
            const MenuSelector* table = InGame()->m_mpResultsTable;
            return m_driver->StateId() == screenid::kMultiplayerDebrief && table && table->IsVisible() && AtRest();
        };
        if (!resultsShown()) {
            Wait(500);
            Picture("lan finish page waiting");
            FinishPageInsideTheScreen("while the results wait");
        }
        ASSERT_TRUE(WaitWithJoiner([&] { return resultsShown() && JoinerSaid("AT debriefing"); }, 120000, why))
            << "the results do not show on both sides: " << why << "; screen " << m_driver->StateId();
        Wait(500);
        Picture("lan finish page results");
        FinishPageInsideTheScreen("the results");
        m_visited.insert("lan finish page");
        ASSERT_TRUE(WaitWithJoiner([&] { return JoinerResults() >= 2; }, 30000, why)) << why;
        // Each side lists both players at the places they finished, the
        // same rows on both.
        const std::vector<ResultRow> joinerRows = JoinersFinishPageInsideItsScreen();
        const RaceCar* own = m_driver->PlayerCar();
        ASSERT_NE(own, nullptr);
        std::printf("[tour] finish pages: the host (%s, place %d) lists %s, the joiner (%s, place %d) %s\n", kHostName,
                    own->m_finishPosition, RowsText(m_hostRows).c_str(), kJoinerName, JoinersPlace(),
                    RowsText(joinerRows).c_str());
        ExpectBothPlayersAtTheirPlaces("the host", m_hostRows, kHostName, own->m_finishPosition);
        ExpectBothPlayersAtTheirPlaces("the joiner", joinerRows, kJoinerName, JoinersPlace());
        EXPECT_TRUE(m_hostRows == joinerRows) << "the host lists " << RowsText(m_hostRows) << ", the joiner "
                                              << RowsText(joinerRows);
        // Both sides have their results: the host leaves by Continue (the
        // joiner then shows the lost link), and the joiner is told to leave.
        ASSERT_TRUE(ClickTarget(InGame()->m_mpResultsContinue)) << "Continue is not drawn";
        ASSERT_TRUE(WaitUntil([&] { return m_driver->StateId() != screenid::kMultiplayerDebrief; }, kAnswerMs))
            << "Continue does not leave the finish page";
        ASSERT_TRUE(testsupport::WriteFile(m_leaveFile.path() + "leave", std::string("leave\n")));
        WaitWithJoiner([&] { return JoinerSaid("DONE"); }, 60000, why);
        EXPECT_TRUE(JoinerSaid("DONE")) << "the joining process did not come back to its main menu: " << why;
        ASSERT_TRUE(Recover()) << "not back at the main menu after the race; at " << Where();
        const int status = m_joiner->Wait();
        EXPECT_EQ(status, 0) << "the joining process ended with " << status;
    }

    std::vector<ResultRow> m_hostRows;  // the host's results, as its page lists them
    std::unique_ptr<testsupport::PeerProcess> m_joiner;
    std::vector<std::string> m_joinerLines;
    testsupport::TempDir m_leaveFile;
};

TEST_P(TourLan, TheRoomsStartRacesTheOtherProcessToBothFinishPages) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    LanRace();
}

INSTANTIATE_TEST_SUITE_P(Window, TourLan, ::testing::Values([] {
                             TourCase lan{640, 480, {"lan"}};
                             lan.lan = true;
                             lan.playerName = kHostName;
                             return lan;
                         }()),
                         CaseName);

} // namespace
