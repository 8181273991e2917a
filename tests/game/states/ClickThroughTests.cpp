// From the title to the race by clicks alone: the real game over the sample
// data, started from its first state, each click posted where the widget
// shows on screen (a page's widgets through the page's quad in the garage
// scene, an overlay's flat), the menus' own pages, lists and sprites doing
// the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "StatesTestSupport.h"
#include "ai/CameraManager.h"
#include "ai/SplineManager.h"
#include "ai/TrafficManager.h"
#include "cars/PlayerCarControls.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "support/video/CRecordingVideoDriver.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuVisual.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/GarageState.h"
#include "states/ShopStates.h"
#include "states/MenuMainLoadState.h"
#include "states/MenuMainState.h"
#include "states/TutorialState.h"
#include "states/HudTextLabel.h"
#include "support/GameDataWriters.h"
#include "support/TestSupport.h"
#include "support/game/MenuFrame.h"
#include "world/RaceWorld.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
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

    // A tap on the middle of the list's row at that index.
    void TapEntry(const MenuList& list, int index) {
        ASSERT_LT(index, list.GetEntryCount());
        const MenuListEntry& entry = *list.GetEntry(index);
        ClickAt(list, entry.GetX() + entry.GetWidth() / 2.0f, entry.GetY() + entry.GetHeight() / 2.0f);
    }
    // A click on the middle of a sprite as it is drawn.
    void ClickSprite(const MenuSprite& sprite) {
        ASSERT_TRUE(sprite.IsVisible());
        ASSERT_NE(sprite.GetVisual(), nullptr);
        ClickMiddle(sprite, sprite.GetVisual()->GetTouchRect());
    }

    // Title, then the main menu.
    void ClickToTheMainMenu() {
        game().ChangeScreen(1, true);
        ASSERT_TRUE(RunUntilState("GS_MenuMain_Load", 400)) << Top()->GetName();
        const GS_MenuMain_Load& load = *GetMenuLoadState();
        for (int i = 0; i < 400 && (load.m_bLoading || !load.m_bWaitingForTouch); ++i) kit.RunFrames(1, 33);
        ASSERT_TRUE(load.m_bWaitingForTouch) << "the title waits for a click";
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 480, 320);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 480, 320);
        ASSERT_TRUE(RunUntilState("GS_MenuMain", 20)) << Top()->GetName();
        ASSERT_TRUE(RunUntilPage(5)) << PageId();
    }

    // Title, free race, track 1, the race type of that cell, the garage.
    void ClickToTheGarage(int raceTypeCell = 0x4004A) {
        ClickToTheMainMenu();
        if (HasFatalFailure()) return;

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
    int SelectedChapterOf() { return Screens().m_careerEvents->GetSelectedIndex(); }

    // A new player's way into the career: the main menu's career button, the
    // first chapter's story with its captions, OK, the tutorial offer
    // skipped, the chapter's opening race loading.
    void ClickToTheFirstCareerRace() {
        ClickToTheMainMenu();
        if (HasFatalFailure()) return;
        profile().oneTimeFlags[0] = 0;
        ClickMiddle(*Screens().m_mainCareer, Screens().m_mainCareer->GetTouchRect());
        ASSERT_TRUE(RunUntilPage(6)) << PageId();
        MenuList& chapters = *Screens().m_careerEvents;
        ASSERT_GT(chapters.GetEntryCount(), 0);
        TapEntry(chapters, 0);
        TapEntry(chapters, 0);
        ASSERT_TRUE(RunUntilPage(8)) << PageId();

        // The story's first caption comes up within its first seconds.
        MenuStoryboard& story = *Screens().m_storyboard;
        bool caption = false;
        for (int i = 0; i < 150 && !caption; ++i) {
            kit.RunFrames(1, 33);
            for (const MenuStoryboard::StoryBubble& bubble : story.GetBubbles())
                caption = caption || (bubble.shown && bubble.textId >= 0 && bubble.fade > 0.0f);
        }
        EXPECT_TRUE(caption) << "the chapter's story shows its text";
        ClickSprite(*Screens().m_storyStart);
        // The sprite reports its click once its pressed animation has run.
        for (int i = 0; i < 10 && !game().IsCareerRace(); ++i) kit.RunFrames(1, 33);
        EXPECT_TRUE(game().IsCareerRace());
        EXPECT_EQ(game().GetCareerEventIndex(), 0);
        ASSERT_TRUE(RunUntilPage(46)) << PageId();
        ClickMiddle(*Screens().m_tutorialOfferSkip, Screens().m_tutorialOfferSkip->GetTouchRect());
        ASSERT_TRUE(RunUntilState("GS_Race", 600)) << Top()->GetName() << " screen " << Screen();
        EXPECT_TRUE(game().IsCareerRace()) << "still the career's race";
        EXPECT_EQ(game().GetCareerEventIndex(), 0);
    }
};

TEST_F(ClickThroughTest, APlayerWhoHasPlayedTheTutorialGoesFromTheTitleToTheRace) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    profile().oneTimeFlags[0] = 1;
    ClickRace();
    EXPECT_EQ(Asked(), 46);
}

TEST_F(ClickThroughTest, TheGaragesTabsShowTheirColumnsOnScreenAndCustomisingLeadsToThePaints) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    FrontEndMenuScreens& s = Screens();
    // The first four columns of a list, at rest, lie inside the screen.
    auto columnsOnScreen = [&](const MenuList& list, const char* tab) {
        kit.RunFrames(30, 33);
        ASSERT_TRUE(list.IsVisible()) << tab;
        for (int i = 0; i < std::min(list.GetEntryCount(), 4); ++i) {
            const MenuListEntry& entry = *list.GetEntry(i);
            int left = 0, top = 0, right = 0, bottom = 0;
            ASSERT_TRUE(gametest::MenuPointOnScreen(*Menus(), list, entry.GetX(), entry.GetY(), left, top));
            ASSERT_TRUE(gametest::MenuPointOnScreen(*Menus(), list, entry.GetX() + entry.GetWidth(),
                                                    entry.GetY() + entry.GetHeight(), right, bottom));
            EXPECT_TRUE(left >= 0 && right <= 960) << tab << " column " << i << " runs from " << left << " to " << right;
        }
    };
    // A tap on a row the list has not picked yet picks it; one more on a
    // row it already holds.
    auto pick = [&](const MenuList& list, int row, const MenuList& opens) {
        for (int tap = 0; tap < 2 && !opens.IsVisible(); ++tap) TapEntry(list, row);
        for (int i = 0; i < 10 && !opens.IsVisible(); ++i) kit.RunFrames(1, 33);
    };
    columnsOnScreen(*s.m_garageCategories, "the car selection");
    pick(*s.m_garageCategories, 0, *s.m_garageShopA);
    columnsOnScreen(*s.m_garageShopA, "the upgrades");
    ClickSprite(*s.m_garageBack);
    for (int i = 0; i < 10 && !s.m_garageCategories->IsVisible(); ++i) kit.RunFrames(1, 33);
    pick(*s.m_garageCategories, 1, *s.m_garageOptions);
    columnsOnScreen(*s.m_garageOptions, "the customising");
    if (HasFailure()) return;

    // Its fourth column opens the car's paints; a paint taken is the car's.
    const int car = game().GetSelectedCar(0);
    const int paints = game().GetCarData()->GetCarValue(car, 16);
    ASSERT_GT(paints, 1) << "the sample car offers paints";
    pick(*s.m_garageOptions, 3, *s.m_garageColours);
    columnsOnScreen(*s.m_garageColours, "the paints");
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(s.m_garageColours->GetEntry(row)->IsAlternate(), row >= paints) << "paint " << row;
    TapEntry(*s.m_garageColours, 1);
    kit.RunFrames(2, 33);
    EXPECT_EQ(profile().carUpgrades[car][garage::kPaintByte], 1);
}

// The career's garage leads into the shop where it offers no race: offline
// the shop opens its cash offers at once; a row bought is saved, and back
// returns to the garage with the shop's marks cleared. The free race's garage
// keeps that place for its race button.
TEST_F(ClickThroughTest, TheCareersGarageOpensTheShopWhereARowIsBoughtAndBackReturnsToTheGarage) {
    ClickToTheMainMenu();
    if (HasFatalFailure()) return;
    FrontEndMenuScreens& s = Screens();
    profile().medals[0] = 1;
    ClickMiddle(*s.m_mainCareer, s.m_mainCareer->GetTouchRect());
    ASSERT_TRUE(RunUntilPage(6)) << PageId();
    TapEntry(*s.m_careerEvents, 0);
    TapEntry(*s.m_careerEvents, 0);
    ASSERT_TRUE(RunUntilPage(7)) << PageId();
    ClickSprite(*s.m_eventGarage);
    ASSERT_TRUE(RunUntilState("GS_Garage", 20)) << Top()->GetName();
    ASSERT_TRUE(RunUntilPage(10)) << PageId();
    EXPECT_FALSE(s.m_garageStart->IsVisible()) << "no race is offered from the chapter's garage";
    ASSERT_TRUE(s.m_garageActionB->IsVisible()) << "the shop is offered in its place";

    ClickSprite(*s.m_garageActionB);
    for (int i = 0; i < 10 && Asked() == 39; ++i) kit.RunFrames(1, 33);
    EXPECT_EQ(Asked(), 37);
    EXPECT_EQ(Menus()->GetReturnFlag(), 1) << "the shop knows it came from the garage";
    // Offline the entry page passes straight on to the cash offers.
    ASSERT_TRUE(RunUntilState("GS_UndergroundShopBuy", 40)) << Top()->GetName();
    EXPECT_EQ(Screen(), 38);
    ASSERT_TRUE(RunUntilPage(22)) << PageId();
    EXPECT_EQ(Menus()->GetSavedSelection(), 1);
    EXPECT_TRUE(s.m_shopBuyAction->IsVisible()) << "the cash offers show the player's money";

    const std::string path = game().GetSaveManager()->GetSlotPath(game().GetSaveManager()->GetCurrentSlot());
    std::remove(path.c_str());
    const int cash = profile().cash;
    ASSERT_EQ(s.m_shopBuyList->GetEntryCount(), GS_UndergroundShopBuy::kRowCount);
    TapEntry(*s.m_shopBuyList, 0);
    for (int i = 0; i < 5 && !std::ifstream(path).good(); ++i) kit.RunFrames(1, 33);
    EXPECT_TRUE(std::ifstream(path).good()) << "a purchase saves the profile";
    EXPECT_EQ(profile().cash, cash) << "an offer row without an amount credits nothing";
    EXPECT_EQ(Menus()->GetCurrentPageId(), 22) << "a cash offer needs no confirmation";

    ClickSprite(*s.m_shopBuyBack);
    ASSERT_TRUE(RunUntilState("GS_Garage", 20)) << Top()->GetName();
    EXPECT_EQ(Screen(), 39);
    EXPECT_TRUE(RunUntilPage(10)) << PageId();
    EXPECT_EQ(Menus()->GetReturnFlag(), 0);
    EXPECT_EQ(Menus()->GetSavedSelection(), -1);
    EXPECT_TRUE(s.m_garageActionB->IsVisible());
}

// The game's scene time is the time its scene has been animated by: the
// main menu's frames advance it by their length.
TEST_F(ClickThroughTest, TheSceneTimeFollowsTheMenusFrames) {
    ClickToTheMainMenu();
    if (HasFatalFailure()) return;
    const float before = game().GetSceneTime();
    EXPECT_GT(before, 0.0f) << "the title's and the menu's frames have run";
    kit.RunFrames(5, 33);
    EXPECT_FLOAT_EQ(game().GetSceneTime() - before, 5 * 33.0f);
}

TEST_F(ClickThroughTest, TheFreeRacesGarageOffersItsRaceWhereTheCareersOffersTheShop) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Screens().m_garageStart->IsVisible());
    EXPECT_FALSE(Screens().m_garageActionB->IsVisible());
}

TEST_F(ClickThroughTest, ANewPlayerIsOfferedTheTutorialBeforeTheRace) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    profile().oneTimeFlags[0] = 0;
    ClickRace();
    EXPECT_EQ(Asked(), 44);
    EXPECT_TRUE(RunUntilPage(46)) << PageId();
}


// The career as a new player plays it: the main menu's career button, the
// first chapter's story with its captions, OK, the tutorial offer skipped,
// the chapter's opening race run by the race state's frames to the
// debriefing, its medal saved, and the way back to the chapter page with the
// progress on the main menu's career button.
TEST_F(ClickThroughTest, TheFirstCareerRaceIsReachedRacedSavedAndLeadsBackToTheChapter) {
    ClickToTheFirstCareerRace();
    if (HasFatalFailure()) return;
    EXPECT_GE(game().GetLapCount(), 1);

    // The computer drives the player's car from GO on (the race's start
    // hands the car back to the player each time it puts it on the grid);
    // the race's own frames run it to its end from the back of the grid.
    const std::string path = game().GetSaveManager()->GetSlotPath(game().GetSaveManager()->GetCurrentSlot());
    ASSERT_FALSE(path.empty());
    std::remove(path.c_str());
    bool driving = false;
    int frames = 0;
    for (; frames < 12000 && Screen() != 74; ++frames) {
        if (Screen() == 52 && GetRacer(-1) && GetRacer(-1)->GetControllerType() == 0) {
            GetRacer(-1)->SetControllerType(1);
            driving = true;
        }
        kit.RunFrames(1, 33);
    }
    ASSERT_EQ(Screen(), 74) << "the debriefing after " << frames << " frames";
    EXPECT_TRUE(driving) << "the race reached its driving screen";
    // A place on the podium is the chapter's medal (1 gold to 3 bronze).
    const int place = GetRacer(-1)->GetRacePosition();
    ASSERT_GE(place, 1);
    EXPECT_EQ(profile().medals[0], place <= 3 ? place : 0) << "place " << place;
    EXPECT_TRUE(std::ifstream(path).good()) << "the result is saved";

    // On from the debriefing (and the chapter's closing story): back to the
    // career.
    for (int i = 0; i < 400 && !(Top()->IsNamed("GS_MenuMain") && (PageId() == 6 || PageId() == 7)); ++i) {
        InGameMenuScreens* pages = game().GetMenuManager() ? game().GetMenuManager()->GetInGameScreens() : nullptr;
        MenuButton* next = nullptr;
        if (Screen() == 74 && pages) next = pages->m_debriefRight;
        if (Screen() == 45 && pages) next = pages->m_outroContinue;
        if (next && next->IsVisible() && !game().GetMenuManager()->IsBusy()) {
            const auto rect = next->GetTouchRect();
            int x = 0, y = 0;
            if (gametest::MenuPointOnScreen(*game().GetMenuManager(), *next,
                                            (rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2.0f,
                                            (rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2.0f, x, y)) {
                kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, x, y);
                kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, x, y);
            }
        }
        kit.RunFrames(1, 33);
    }
    ASSERT_TRUE(Top()->IsNamed("GS_MenuMain")) << Top()->GetName() << " screen " << Screen();
    EXPECT_TRUE(PageId() == 6 || PageId() == 7) << "the chapter's pages, not " << PageId();
    if (place <= 3) EXPECT_EQ(SelectedChapterOf(), 0) << "the closed chapter is chosen";
    // The main menu's career button shows the saved completion (the side
    // events' gold medals; the chapter race's medal is not among them).
    kit.RunFrames(2, 33);
    EXPECT_EQ(Screens().m_mainCareer->GetOwnString(),
              "Career " + std::to_string(profile().completionPercent) + "%");
}

// The career's race opens on the start camera, a cut-scene between the
// letterbox bars; from GO on the player drives it as a free race is driven:
// the bars are gone and the HUD is drawn over every frame.
TEST_F(ClickThroughTest, TheCareerRaceIsDrivenWithTheHudAndWithoutTheStartCamerasBars) {
    ClickToTheFirstCareerRace();
    if (HasFatalFailure()) return;
    const Letterbox& bars = game().GetCameraManager()->m_letterbox;
    bool barsAtTheStart = false;
    for (int i = 0; i < 1200 && Screen() != 52; ++i) {
        barsAtTheStart = barsAtTheStart || ((Screen() == 49 || Screen() == 50) && bars.m_fSize == 1.0f);
        kit.RunFrames(1, 33);
    }
    ASSERT_EQ(Screen(), 52) << "GO";
    EXPECT_TRUE(barsAtTheStart) << "the start camera shows the bars";

    // The player holds the throttle for two seconds.
    game().SetKeyState(1, PlayerCarControls::kThrottleKeys, 0);
    game().KeyStateReceiver::Update();
    kit.RunFrames(60, 33);
    Sprite* hudSheet = game().GetSpriteManager()->GetSprite("Sprites/interface.bsprite");
    ASSERT_NE(hudSheet, nullptr);
    const zorvex::video::ITexture* hud = hudSheet->GetTexture(0).get();
    kit.driver().clearCalls();
    kit.RunFrames(1, 33);
    int hudQuads = 0;
    int blackBands = 0;
    for (const auto& call : kit.driver().callsOf(testsupport::CRecordingVideoDriver::ECall::Draw2DRectangle)) {
        if (hud && call.Texture == hud) ++hudQuads;
        if (!call.Texture && call.Rect.UpperLeftCorner.X == 0 && call.Rect.UpperLeftCorner.Y == 0 &&
            call.Rect.LowerRightCorner.X == 960 && call.Rect.getHeight() > 0 && call.Rect.getHeight() < 640 &&
            call.Colors[0] == zorvex::video::SColor(255, 0, 0, 0))
            ++blackBands;
    }
    game().SetKeyState(0, PlayerCarControls::kThrottleKeys, 0);
    game().KeyStateReceiver::Update();
    EXPECT_GT(GetRacer(-1)->GetSpeedKmh(), 10.0f) << "the player drives";
    EXPECT_EQ(bars.m_fSize, 0.0f) << "no bars while driving";
    EXPECT_FALSE(game().IsCinematic(0));
    EXPECT_EQ(blackBands, 0) << "no bar drawn";
    EXPECT_GT(hudQuads, 0) << "the HUD is drawn";
}

// A free race started from the race-type page pays its race bonuses in its
// own frames: the driving handler raises the racing flag that the player's
// race bonuses run under, and the player, put ahead of the field at GO
// (it starts at the back), is paid the lead bonus once.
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
    RaceCar& front = *GetRacer(GetRacerCount() - 1);
    ASSERT_NE(&front, &player);
    player.PlaceAt(front.GetPosition() + player.GetForwardVector() * 8.0f, player.GetBox().GetRotation(), false, true);
    for (int i = 0; i < 300 && game().m_raceEarnings == 0; ++i) kit.RunFrames(1, 33);
    EXPECT_TRUE(game().IsRacing());
    EXPECT_EQ(game().m_raceEarnings, 100) << "the lead bonus; the player in place " << player.GetRacePosition();
    EXPECT_EQ(player.m_awardGiven[9], 1);
    kit.RunFrames(30, 33);
    EXPECT_EQ(game().m_raceEarnings, 100) << "once";
}

// The whole tutorial as a new player takes it: offered before the first free
// race, "Play the tutorial" clicked, then each hint read off the screen and
// the keys it names pressed or held for a person's time as the shell hands
// them to the game, the world's own frames running in between; the four
// lessons follow one another to the end menu, whose leave button goes back
// to the main menu. The race HUD shows no race place or lap over the
// tutorial's lone car.
TEST_F(ClickThroughTest, ThePlayedTutorialRunsItsFourLessonsToItsEndAndBackToTheMainMenu) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    profile().oneTimeFlags[0] = 0;
    ClickRace();
    ASSERT_TRUE(RunUntilPage(46)) << PageId();
    ClickMiddle(*Screens().m_tutorialOfferPlay, Screens().m_tutorialOfferPlay->GetTouchRect());
    ASSERT_TRUE(RunUntilState("GS_Tutorial", 3000)) << Top()->GetName() << " screen " << Screen();
    GS_Tutorial& tutorial = *GetTutorialState();
    EXPECT_EQ(tutorial.m_nLessonMask, 15) << "all four lessons";

    // The masks the shell gives the keys of the keyboard actions 0 to 9.
    static constexpr std::uint32_t kMasks[10] = {0x1, 0x2, 0x4, 0x8, 0x400, 0x200, 0x200000, 0x80000, 0x100000, 0x40};
    std::uint32_t held = 0;
    const auto hold = [&](std::uint32_t mask) {
        if (mask & ~held) game().SetKeyState(1, mask & ~held, 0);
        held |= mask;
    };
    const auto let = [&](std::uint32_t mask) {
        if (held & mask) game().SetKeyState(0, held & mask, 0);
        held &= ~mask;
    };
    const auto shown = [&] {
        std::string text;
        if (tutorial.GetMessageId() < 0) return text;
        for (const HudTextLine& line : tutorial.GetMessageBox()->GetLines()) text += line.text + " ";
        return text;
    };
    // The actions a hint names, by the default keys' words, each once.
    const auto named = [&] { return ActionsNamed(shown()); };
    // Lessons reached (first steps 1, 23, 29, 34) and hints seen, in order.
    std::vector<int> lessons;
    std::vector<int> hints;
    int hint = -1, readFrames = 0, actFrames = 0, turn = 0;
    int frames = 0;
    bool placeShown = false;
    for (; frames < 20000 && tutorial.m_nStep != 38; ++frames) {
        const int step = tutorial.m_nStep;
        const int lesson = step >= 34 ? 34 : step >= 29 ? 29 : step >= 23 ? 23 : step >= 1 ? 1 : 0;
        if (lesson && (lessons.empty() || lessons.back() != lesson)) lessons.push_back(lesson);
        if (tutorial.GetMessageId() != hint) {
            hint = tutorial.GetMessageId();
            if (hint >= 0) hints.push_back(hint);
            // A new hint is read first (two thirds of a second), then acted
            // on; the keys go up, but for the drift the hint says to hold.
            if (hint != 0xC0014) {
                readFrames = 20;
                actFrames = turn = 0;
                let(~0u);
            }
        }
        const std::vector<int> actions = named();
        if (readFrames > 0) {
            --readFrames;
        } else if (actions.size() >= 3) {
            // The drift: speed first, then the wheel hard over with a tap of
            // the brake, held through the bend; then again.
            hold(kMasks[0]);
            if (actFrames >= 60 && actFrames < 110) hold(kMasks[2]); else let(kMasks[2]);
            if (actFrames >= 64 && actFrames < 68) hold(kMasks[1]); else let(kMasks[1]);
            actFrames = (actFrames + 1) % 150;
        } else if (!actions.empty()) {
            // Each named key in turn: steering held until the car turns
            // hard, other keys pressed for a fifth of a second; a pause
            // before the next.
            const int a = actions[static_cast<std::size_t>(turn) % actions.size()];
            const int holdFrames = a == 2 || a == 3 ? 45 : 6;
            if (actFrames < holdFrames) hold(kMasks[a]); else let(kMasks[a]);
            if (++actFrames >= holdFrames + 30) {
                actFrames = 0;
                ++turn;
            }
        }
        const Hud* hud = Hud::Peek();
        if (hud && hud->topLeftText && hud->topLeftText->GetState() != HudText::kHidden &&
            std::string(hud->topLeftText->GetShownText()).find('-') != std::string::npos)
            placeShown = true;
        kit.RunFrames(1, 33);
    }
    let(~0u);
    ASSERT_EQ(tutorial.m_nStep, 38) << "stuck at step " << tutorial.m_nStep << " (screen " << Screen() << ") after "
                                     << frames << " frames; hints " << ::testing::PrintToString(hints);
    EXPECT_EQ(lessons, (std::vector<int>{1, 23, 29, 34})) << "controls, drift, crash and rewind, nitro";
    EXPECT_FALSE(placeShown) << "the HUD numbers no place";

    // The end menu's leave button, clicked, goes back to the main menu.
    InGameMenuScreens& pages = *Menus()->GetInGameScreens();
    for (int i = 0; i < 60 && (PageId() != 8 || Menus()->IsBusy()); ++i) kit.RunFrames(1, 33);
    ASSERT_EQ(PageId(), 8);
    ASSERT_NE(pages.m_questionNo, nullptr);
    ClickMiddle(*pages.m_questionNo, pages.m_questionNo->GetTouchRect());
    for (int i = 0; i < 10 && Asked() != 4 && Screen() == 69; ++i) kit.RunFrames(1, 33);
    ASSERT_TRUE(RunUntilState("GS_MenuMain", 3000)) << Top()->GetName() << " screen " << Screen();
    EXPECT_FALSE(game().IsTutorialActive());
}

// Escape tapped in a race, pressed and let go between two frames, at many
// moments of the race: every tap after the driving's first half second
// opens the pause menu, and a tap in the menu closes it again, whenever it
// comes. A tap within half a second of GO or of the race's resumption is
// let pass: the pause key waits for half a second of driving, so that the
// key that closed the menu does not open it again at once.
TEST_F(ClickThroughTest, AnEscapeTapAtAnyMomentOfTheRaceOpensAndClosesThePauseMenu) {
    ClickToTheGarage();
    if (HasFatalFailure()) return;
    profile().oneTimeFlags[0] = 1;
    ClickRace();
    ASSERT_TRUE(RunUntilState("GS_Race", 3000)) << Top()->GetName();
    for (int i = 0; i < 600 && Screen() != 52; ++i) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52) << "GO";
    const auto tap = [this] {
        game().SetKeyState(1, 0x800000, 0);
        game().SetKeyState(0, 0x800000, 0);
    };
    // Frames of driving before each tap (33 ms each); some taps fall inside
    // the first half second after GO or the menu's closing.
    const int waits[] = {2, 5, 17, 18, 21, 3, 22, 33, 47, 64, 19, 88, 23, 30, 41, 17, 26, 55, 20, 36, 6, 25};
    int opened = 0, passed = 0;
    int driven = 0;  // frames driven since GO or the menu's closing
    for (std::size_t k = 0; k < std::size(waits); ++k) {
        SCOPED_TRACE("tap " + std::to_string(k) + " after " + std::to_string(driven + waits[k]) + " frames");
        kit.RunFrames(waits[k], 33);
        driven += waits[k];
        ASSERT_EQ(Screen(), 52);
        tap();
        int frames = 0;
        for (; frames < 4 && Screen() != 73; ++frames) kit.RunFrames(1, 33);
        if (driven * 33 < 400) {
            EXPECT_EQ(Screen(), 52) << "inside the first half second";
            driven += frames;
            ++passed;
            continue;
        }
        ASSERT_GE(driven * 33, 540) << "a moment on the edge of the half second";
        ASSERT_EQ(Screen(), 73) << "the pause menu";
        ++opened;
        // The menu's own tap, at a moment of its own.
        kit.RunFrames(1 + static_cast<int>(k % 5), 33);
        tap();
        for (int i = 0; i < 4 && Screen() != 52; ++i) kit.RunFrames(1, 33);
        ASSERT_EQ(Screen(), 52) << "back in the race";
        driven = 0;
    }
    EXPECT_EQ(passed, 4);
    EXPECT_EQ(opened, 18);
}

// A drift race chosen on the race-type page (traffic, no opponents to bump
// the player), the tutorial offer declined, then driven by the keys as a
// player drives it: the throttle held to just past 200 km/h, the nitro fired
// when the car is short of that, and the steering keys tapped so that the
// wheels turn as far as the way ahead asks. The player follows the way the
// next traffic car ahead has driven, a car's width and a hand to its left,
// and closes on it from behind; a car it meets too slow or off that line it
// lets go by with room to spare. Past 200 km/h, the first traffic car passed
// that close pays the near miss, with its message, and the debriefing counts
// it in the race's cash.
TEST_F(ClickThroughTest, APlayerPassingTrafficCloseAtSpeedInARaceFromTheRaceTypePageIsPaidTheNearMiss) {
    ClickToTheGarage(0x4004D);
    if (HasFatalFailure()) return;
    ClickRace();
    ASSERT_TRUE(RunUntilPage(46)) << PageId();
    ClickMiddle(*Screens().m_tutorialOfferSkip, Screens().m_tutorialOfferSkip->GetTouchRect());
    ASSERT_TRUE(RunUntilState("GS_Race", 3000)) << Top()->GetName();
    for (int i = 0; i < 600 && Screen() != 52; ++i) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52) << "GO";
    RaceCar& player = *GetRacer(-1);
    TrafficManager& traffic = *game().GetTrafficManager();
    SplineManager& splines = *game().GetSplineManager();
    using zorvex::core::vector3df;
    // Centre to centre beside the car passed.
    const float kBeside = 2.12f;
    std::uint32_t held = 0;
    const auto press = [&](std::uint32_t mask, bool down) {
        if (down == ((held & mask) != 0)) return;
        game().SetKeyState(down ? 1 : 0, mask, 0);
        held = down ? held | mask : held & ~mask;
    };
    const auto flat = [](vector3df v) {
        v.Y = 0.0f;
        v.normalize();
        return v;
    };
    // Positive where b lies left of a as a camera behind a car heading
    // along a shows it (the engine's view puts the car's local +X there).
    const auto leftOf = [](const vector3df& a, const vector3df& b) { return a.Z * b.X - a.X * b.Z; };
    // The way each traffic car has driven since it came on the road, as
    // the player saw it, the points the player has passed dropped.
    struct Crumb {
        vector3df at, way;
    };
    std::vector<std::vector<Crumb>> trails(static_cast<std::size_t>(traffic.GetCarCount()));
    std::vector<bool> letGo(trails.size(), false);
    const auto watchTraffic = [&] {
        const vector3df at = player.GetPosition();
        for (int i = 0; i < traffic.GetCarCount(); ++i) {
            TrafficCar& car = *traffic.GetCar(i);
            std::vector<Crumb>& trail = trails[static_cast<std::size_t>(i)];
            if (!car.IsVisible()) {
                trail.clear();
                letGo[static_cast<std::size_t>(i)] = false;
                continue;
            }
            trail.push_back({car.GetPosition(), flat(car.GetForwardVector())});
            std::size_t passed = 0;
            while (passed < trail.size() && (at - trail[passed].at).dotProduct(trail[passed].way) > 0.0f) ++passed;
            if (passed < trail.size()) trail.erase(trail.begin(), trail.begin() + static_cast<std::ptrdiff_t>(passed));
        }
    };
    // The traffic car ahead to pass next, nearest first.
    const auto nextTraffic = [&]() -> int {
        int next = -1;
        float best = 400.0f;
        for (int i = 0; i < traffic.GetCarCount(); ++i) {
            TrafficCar& car = *traffic.GetCar(i);
            const float g = car.GetGapTo(&player, false);
            if (car.IsVisible() && !car.m_nearMissed && g > -3.0f && g < best) best = g, next = i;
        }
        return next;
    };
    const int lead = game().m_raceEarnings;
    const auto paid = [&] {
        for (int i = 0; i < traffic.GetCarCount(); ++i)
            if (traffic.GetCar(i)->m_nearMissed) return true;
        return false;
    };
    // One frame's tap turns the wheel this share of full lock; a released
    // wheel halves its turn each frame.
    const float kTap = 3.0f * 33.0f / 16.0f / 110.0f;
    std::vector<vector3df> headings(3, flat(player.GetForwardVector()));
    float speedPaid = 0.0f, offSum = 0.0f, offInt = 0.0f, lastOff = 99.0f;
    vector3df lastAt = player.GetPosition();
    int offOf = -1, frames = 0;
    for (; frames < 2700 && !paid() && Screen() == 52; ++frames) {
        watchTraffic();
        const vector3df at = player.GetPosition();
        const vector3df heading = flat(player.GetForwardVector());
        const vector3df going = at.getDistanceFrom(lastAt) > 0.3f ? flat(at - lastAt) : heading;
        lastAt = at;
        const float speed = player.GetSpeedKmh() / 3.6f;
        const float yawRate = std::asin(std::clamp(leftOf(headings.front(), heading), -1.0f, 1.0f)) / 0.099f;
        headings.erase(headings.begin());
        headings.push_back(heading);
        const int target = nextTraffic();
        TrafficCar* car = target >= 0 ? traffic.GetCar(target) : nullptr;
        const float gap = car ? car->GetGapTo(&player, false) : 1000.0f;
        const float lateral = car ? leftOf(flat(car->GetForwardVector()), at - car->GetPosition()) : 0.0f;
        // Too slow or off the line this near: this car is let go by.
        if (car && !letGo[static_cast<std::size_t>(target)] && gap < 30.0f &&
            (player.GetSpeedKmh() < 202.0f || std::fabs(lastOff) > 0.35f))
            letGo[static_cast<std::size_t>(target)] = true;
        const bool passing = car && !letGo[static_cast<std::size_t>(target)];
        const float beside = passing ? kBeside : (lateral >= 0.0f ? kBeside + 5.0f : -kBeside - 5.0f);
        const std::vector<Crumb>* trail = car ? &trails[static_cast<std::size_t>(target)] : nullptr;
        const bool onTrail = trail && !trail->empty() && trail->front().at.getDistanceFrom(at) <= 15.0f;
        // The line followed: the trail once the player has reached it, else
        // the traffic car's own loop; its point level with the player, its
        // way and its bend there.
        vector3df lineAt, lineWay;
        float bend = 0.0f, ahead = 0.0f;
        if (onTrail) {
            const Crumb& here = trail->front();
            const Crumb& further = (*trail)[std::min<std::size_t>(trail->size() - 1, 10)];
            const float run = here.at.getDistanceFrom(further.at);
            bend = run > 1.0f ? std::asin(std::clamp(leftOf(here.way, further.way), -1.0f, 1.0f)) / run : 0.0f;
            lineAt = here.at, lineWay = here.way;
            ahead = (here.at - at).dotProduct(here.way);
        } else if (car) {
            const s32 line = car->GetSplineIndex();
            s32 n0 = splines.FindSegment(line, at).end, n1 = n0, n2 = n0;
            lineAt = splines.GetPointAtDistance(line, n0, at, 0.0f, 0.0f);
            const vector3df p1 = splines.GetPointAtDistance(line, n1, at, 5.0f, 0.0f);
            const vector3df p2 = splines.GetPointAtDistance(line, n2, at, 15.0f, 0.0f);
            lineWay = flat(p1 - lineAt);
            bend = std::asin(std::clamp(leftOf(lineWay, flat(p2 - p1)), -1.0f, 1.0f)) / 10.0f;
        }
        float wanted = 0.0f, off = 99.0f;
        if (car) {
            // The yaw rate that keeps the car on the line, its heading turned
            // back onto it and the car brought back beside it; what the
            // wheels give short of that rate is learnt as it goes.
            off = leftOf(lineWay, at - lineAt) - beside;
            // The way the car goes, which a car in a bend does not quite
            // point along: the chord of the last frame, which lags it by half
            // a frame's turn; the line turns on between the player and the
            // point beside it.
            const float headingOff = std::asin(std::clamp(leftOf(lineWay, going), -1.0f, 1.0f)) +
                                     yawRate * 0.0165f + bend * ahead;
            if (target != offOf) offSum = offInt = 0.0f;
            offOf = target;
            if (std::fabs(off) < 1.0f)
                offInt = std::clamp(offInt + off * 0.033f, -4.0f, 4.0f);
            const float headingWanted = std::clamp(-(off + offInt / 0.7f) / std::max(speed, 10.0f), -0.1f, 0.1f);
            const float rate = bend * speed + (headingWanted - headingOff) / 0.25f;
            offSum = std::clamp(offSum + 0.5f * (rate - yawRate) * 0.033f, -0.5f, 0.5f);
            wanted = std::clamp(rate / 2.3f + offSum, -1.0f, 1.0f);
        } else {
            // Towards a point ahead on the racing line.
            s32 node = splines.FindSegment(0, at).end;
            const vector3df aim = splines.GetPointAtDistance(0, node, at, std::max(20.0f, 0.6f * speed), 0.0f);
            const float bearing = std::asin(std::clamp(leftOf(heading, flat(aim - at)), -1.0f, 1.0f));
            wanted = std::clamp(10.0f * bearing - yawRate, -1.0f, 1.0f);
        }
        lastOff = off;
        const float maxAngle = player.GetMaxSteeringAngle();
        const float turned = maxAngle > 0.0f ? (player.GetSteeringAngle() - 1.5707964f) / maxAngle : 0.0f;
        const float released = turned / 2.0f, leftTap = std::max(turned, 0.0f) + kTap,
                    rightTap = std::min(turned, 0.0f) - kTap;
        const float miss = std::fabs(released - wanted);
        const bool left = std::fabs(leftTap - wanted) < miss;
        const bool right = !left && std::fabs(rightTap - wanted) < miss;
        // Just past 200 km/h: the slower the car passes, the more of its
        // frames it spends beside the other.
        const float kmh = player.GetSpeedKmh();
        press(PlayerCarControls::kThrottleKeys, kmh < 212.0f);
        press(keybits::kNitro,
              !(held & keybits::kNitro) && *player.GetNitroChargesPtr() > 0 && kmh < 203.0f && gap > 80.0f);
        press(PlayerCarControls::kRightKeys, right);
        press(PlayerCarControls::kLeftKeys, left);
        game().KeyStateReceiver::Update();
        speedPaid = player.GetSpeedKmh();
        kit.RunFrames(1, 33);
    }
    press(held, false);
    game().KeyStateReceiver::Update();
    bool messageShown = false;
    for (const GameMessage& message : game().GetMessages())
        messageShown = messageShown || std::string(message.text1.c_str()) == "Near miss!";
    ASSERT_TRUE(paid()) << "no near miss in " << frames << " frames; " << player.GetSpeedKmh() << " km/h, screen "
                        << Screen();
    EXPECT_GE(speedPaid, 200.0f);
    EXPECT_EQ(game().m_raceEarnings, lead + 100) << "the near miss's bonus alone";
    EXPECT_TRUE(messageShown) << "the near miss's message";

    // The race runs out its time with the keys let go; the debriefing counts
    // the near miss in the race's cash (the player drifted for no score).
    int rest = 0;
    for (; rest < 4000 && Screen() != 74; ++rest) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 74) << "the debriefing after " << rest << " more frames";
    EXPECT_EQ(player.m_score, 0u);
    EXPECT_EQ(game().GetMenuManager()->GetInGameScreens()->m_debriefLine[1]->GetOwnString(), "Cash $100");
}

} // namespace
