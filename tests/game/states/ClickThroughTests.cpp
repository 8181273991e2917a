// From the title to the race by clicks alone: the real game over the sample
// data, started from its first state, each click posted where the widget
// shows on screen (a page's widgets through the page's quad in the garage
// scene, an overlay's flat), the menus' own pages, lists and sprites doing
// the rest.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "StatesTestSupport.h"
#include "cars/RaceCar.h"
#include "data/TrackList.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "menus/MenuVisual.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/MenuMainLoadState.h"
#include "states/MenuMainState.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"
#include "support/game/MenuFrame.h"
#include "world/RaceWorld.h"
#include "zorvex/IDevice.h"

using namespace statestest;

namespace {

class ClickThroughTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        // Tracks 1 to 3 are offered for a free race.
        for (int id = 1; id <= 3; ++id) {
            std::array<std::int32_t, 30> values = testsupport::SampleTrackValues(id);
            values[FrontEndMenuScreens::kQuickRaceColumn] = 1;
            const char* file = TrackList::kTrackFiles[id - 1];
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + TrackList::ArchivePathOf(file).c_str(),
                                               testsupport::TrackArchiveBytes(file, values, true)));
        }
        game().GetTrackList()->Load(game().GetDevice()->getFileSystem().get());
        // The state objects outlive every game: the loader starts afresh.
        GS_MenuMain_Load& load = *GetMenuLoadState();
        load.m_bLoading = false;
        load.m_bWaitingForTouch = false;
        load.m_nElapsed = 0;
    }
    MenuManager* Menus() { return game().GetMenuManager(); }
    int PageId() { return Menus() ? Menus()->GetCurrentPageId() : -1; }
    FrontEndMenuScreens& Screens() { return *Menus()->GetScreenContainer(); }

    // Frames until the state of that name is on top with nothing pending.
    bool RunUntilState(const char* name, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (Top() && Top()->IsNamed(name) && states().GetPendingScreenId() == 0) return true;
            kit.RunFrames(1, 33);
        }
        return false;
    }
    // Frames until the page is current and at rest in front.
    bool RunUntilPage(int id) {
        for (int i = 0; i < 60; ++i) {
            MenuManager* menus = Menus();
            if (menus && menus->GetCurrentPageId() == id && menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy())
                return true;
            kit.RunFrames(1, 33);
        }
        return false;
    }
    // A press and release where the item's layout point shows, then a frame.
    void ClickAt(const MenuItem& item, float lx, float ly) {
        int x = 0, y = 0;
        ASSERT_TRUE(gametest::MenuPointOnScreen(*Menus(), item, lx, ly, x, y));
        ASSERT_TRUE(x >= 0 && x < 960 && y >= 0 && y < 640) << x << ", " << y;
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, x, y);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, x, y);
        kit.RunFrames(1, 33);
    }
    template <class Rect>
    void ClickMiddle(const MenuItem& item, const Rect& rect) {
        ClickAt(item, (rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2.0f,
                (rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2.0f);
    }
    // A tap on the middle of the list's row that holds the value.
    void TapRow(const MenuList& list, int value) {
        for (int i = 0; i < list.GetEntryCount(); ++i) {
            const MenuListEntry& entry = *list.GetEntry(i);
            if (entry.GetValue() != value) continue;
            ClickAt(list, entry.GetX() + entry.GetWidth() / 2.0f, entry.GetY() + entry.GetHeight() / 2.0f);
            return;
        }
        ADD_FAILURE() << "no row holds " << value;
    }

    // Title, free race, track 1, the race type of that cell, the garage.
    void ClickToTheGarage(int raceTypeCell = 0x4004A) {
        game().ChangeScreen(1, true);
        ASSERT_TRUE(RunUntilState("GS_MenuMain_Load", 400)) << Top()->GetName();
        const GS_MenuMain_Load& load = *GetMenuLoadState();
        for (int i = 0; i < 400 && (load.m_bLoading || !load.m_bWaitingForTouch); ++i) kit.RunFrames(1, 33);
        ASSERT_TRUE(load.m_bWaitingForTouch) << "the title waits for a click";
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 480, 320);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 480, 320);
        ASSERT_TRUE(RunUntilState("GS_MenuMain", 20)) << Top()->GetName();
        ASSERT_TRUE(RunUntilPage(5)) << PageId();

        // The free-race button lies on the main page, seen through its quad.
        ClickMiddle(*Screens().m_mainTracks, Screens().m_mainTracks->GetTouchRect());
        ASSERT_TRUE(RunUntilPage(44)) << PageId();
        MenuList& tracks = *Screens().m_trackSelectList;
        ASSERT_EQ(tracks.GetEntryCount(), 3);
        // A tap selects a track, a second tap on it chooses it.
        TapRow(tracks, 2);
        TapRow(tracks, 1);
        EXPECT_EQ(Menus()->GetCurrentPageId(), 44);
        EXPECT_EQ(tracks.GetEntry(tracks.GetSelectedIndex())->GetValue(), 1);
        TapRow(tracks, 1);
        EXPECT_EQ(game().GetSelectedTrack(), game().GetTrackList()->FindTrack(1));
        ASSERT_TRUE(RunUntilPage(45)) << PageId();
        TapRow(*Screens().m_raceTypeList, raceTypeCell);
        TapRow(*Screens().m_raceTypeList, raceTypeCell);
        ASSERT_TRUE(RunUntilState("GS_Garage", 20)) << Top()->GetName();
        EXPECT_EQ(game().GetRaceType(), GS_MenuMain::RaceTypeOfCell(raceTypeCell));
        EXPECT_FALSE(game().IsCareerRace());
        EXPECT_EQ(Screen(), 39);
        ASSERT_TRUE(RunUntilPage(10)) << PageId();
    }
    void ClickRace() {
        const MenuSprite& race = *Screens().m_garageStart;
        ASSERT_TRUE(race.IsVisible()) << "a free race is offered from the garage";
        ASSERT_NE(race.GetVisual(), nullptr);
        ClickMiddle(race, race.GetVisual()->GetTouchRect());
        // The sprite reports its click once its pressed animation has run.
        for (int i = 0; i < 10 && Asked() == 39; ++i) kit.RunFrames(1, 33);
    }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
};

TEST_F(ClickThroughTest, APlayerWhoHasPlayedTheTutorialGoesFromTheTitleToTheRace) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    profile().oneTimeFlags[0] = 1;
    ClickRace();
    EXPECT_EQ(Asked(), 46);
}

TEST_F(ClickThroughTest, ANewPlayerIsOfferedTheTutorialBeforeTheRace) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    profile().oneTimeFlags[0] = 0;
    ClickRace();
    EXPECT_EQ(Asked(), 44);
    EXPECT_TRUE(RunUntilPage(46)) << PageId();
}

// A free race started from the race-type page pays its race bonuses in its
// own frames: the driving handler raises the racing flag that the player's
// race bonuses run under, and the player, in the lead at GO, is paid the
// lead bonus once.
TEST_F(ClickThroughTest, TheRaceBonusesPayInARaceStartedFromTheRaceTypePage) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    profile().oneTimeFlags[0] = 1;
    ClickRace();
    ASSERT_EQ(Asked(), 46);
    ASSERT_TRUE(RunUntilState("GS_Race", 3000)) << Top()->GetName();
    for (int i = 0; i < 600 && Screen() != 52; ++i) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52) << "GO";
    EXPECT_EQ(game().m_raceEarnings, 0);
    RaceCar& player = *GetRacer(-1);
    for (int i = 0; i < 300 && game().m_raceEarnings == 0; ++i) kit.RunFrames(1, 33);
    EXPECT_TRUE(game().IsRacing());
    EXPECT_EQ(game().m_raceEarnings, 100) << "the lead bonus; the player in place " << player.GetRacePosition();
    EXPECT_EQ(player.m_awardGiven[9], 1);
    kit.RunFrames(30, 33);
    EXPECT_EQ(game().m_raceEarnings, 100) << "once";
}

} // namespace
