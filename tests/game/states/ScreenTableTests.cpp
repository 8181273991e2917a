// The state, handler and screen tables as built at start-up, and the
// garage's tap table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "states/AchievementPopup.h"
#include "states/GameState.h"
#include "states/GameStateHandler.h"
#include "states/GarageTapTargets.h"
#include "states/ScreenTable.h"

namespace {

// Walks the registry by index, because screen rows store a state as its position here. A state
// inserted or moved in the middle shifts the ones after it, so both this list and the rows'
// stateIndex values have to move with it.
TEST(ScreenTableTest, RegistryHoldsEveryStateUnderItsNameWithItsPushFlag) {
    const char* const names[kStateRegistrySize] = {
        nullptr, "GS_Init", "GS_MenuMain_Load", "GS_MenuMain", "GS_Race_Load", "GS_Race", "GS_IGM", "GS_Debrief",
        "GS_Outro", "GS_Video", "GS_SolvaneLogo", "GS_Garage", "GS_Controls", "GS_ControlsKeyboard",
        "GS_ControlsGamepad", "GS_Tutorial", "GS_IGTutorial", "GS_Language", "GS_About", "GS_QZP",
        "GS_UndergroundShop", "GS_UndergroundShopBuy", "GS_MPMain", "GS_MPLocalWifi", "GS_MPCreateDetails",
        "GS_MPLocalWifiJoin", "GS_MPLocalWifiGameRoom", "GS_MPLocalBTPair", "GS_MPLocalError", "GS_ConnectionLost",
        "GS_MPOnlineLoginPanel", "GS_MPOnlineLogin", "GS_MPOnlineMain", "GS_MPOnlineQuickRace",
        "GS_MPOnlineLeaderboard", "GS_MPOnlineSelectCondition", "GS_MPOnlineLobbyRoom", "GS_MPOnlineFriendsList",
        "GS_MPOnlineClientConnectToServer", "GS_MPOnlineClientWaitingStart", "GS_MPOnlineError", "GS_DebriefMP"};
    const StateRegistryEntry* registry = GetStateRegistry();
    // Slot 0 stays empty so that index 0 can mean "no state"; screen 0 is the row that uses it.
    // The loop therefore starts at 1.
    EXPECT_EQ(registry[0].state, nullptr);
    for (int i = 1; i < kStateRegistrySize; ++i) {
        // An ASSERT rather than an EXPECT, since the lines below call through the pointer.
        ASSERT_NE(registry[i].state, nullptr) << i;
        EXPECT_STREQ(registry[i].state->GetName(), names[i]) << i;
        EXPECT_TRUE(registry[i].state->IsNamed(names[i]));
        // The class carries the registry name.
        EXPECT_NE(std::string(typeid(*registry[i].state).name()).find(names[i]), std::string::npos) << i;
        // States that take the place of the current one carry a zero push flag, the rest a nonzero
        // one. GS_Race (5) replaces while GS_IGM (6) is pushed over it; likewise GS_Tutorial (15)
        // replaces and GS_IGTutorial (16) is pushed.
        const bool replaces = i <= 5 || (i >= 7 && i <= 10) || i == 15;
        EXPECT_EQ(registry[i].push != 0, !replaces) << i;
    }
}

// The order matters because a screen row's handlerIndex is a position in this array: screen 52
// holds 6, the RaceDriveHandler, and screen 57 holds 13, the SlowMotionShotHandler.
TEST(ScreenTableTest, HandlerRegistryHoldsTheNineteenKindsInOrder) {
    const char* const kinds[kHandlerRegistrySize] = {
        nullptr, "MenuHandler", "DebugCameraHandler", "TrackPreviewHandler", "RaceStartCameraHandler",
        "ResetCountdownHandler", "RaceDriveHandler", "CrashHandler", "TakedownHandler", "BonusShotHandler",
        "ObjectFocusHandler", "FinishCeremonyHandler", "FinishOrbitHandler", "SlowMotionShotHandler",
        "RewindHandler", "TutorialDriveHandler", "InGameMenuHandler", "DebriefHandler", "CountdownHandler",
        "IdleHandler"};
    GameStateHandler** handlers = GetHandlerRegistry();
    EXPECT_EQ(handlers[0], nullptr);
    for (int i = 1; i < kHandlerRegistrySize; ++i) {
        ASSERT_NE(handlers[i], nullptr) << i;
        // typeid on the dereferenced pointer gives the object's own class, not the base. The text
        // of name() depends on the compiler and may be mangled, so the class name is searched for
        // within it.
        EXPECT_NE(std::string(typeid(*handlers[i]).name()).find(kinds[i]), std::string::npos) << i;
        // Comparing with the earlier slots only covers each pair once. Two slots sharing one
        // instance would fail here.
        for (int j = 1; j < i; ++j) EXPECT_NE(handlers[i], handlers[j]);
    }
}

// Sweeps the whole table, so a row that gains a lock, a video or a garage layout by mistake fails
// even if no other test looks at it.
TEST(ScreenTableTest, LockedRowsVideoAndGarageLayouts) {
    for (int id = 0; id < kScreenCount; ++id) {
        const ScreenInfo* row = GetScreenRow(id);
        ASSERT_NE(row, nullptr);
        // The locked screens are 48 and the range 59 to 63, which includes the finish screens 59
        // to 63 that the race end routes to. Only the low byte of the field is tested.
        const bool locked = id == 48 || (id >= 59 && id <= 63);
        EXPECT_EQ((row->locked & 0xFF) != 0, locked) << id;
        EXPECT_EQ(row->videoName != nullptr, id == 2) << id;
        EXPECT_EQ(row->garageLayout, id == 27 ? 1 : id == 28 ? 2 : 0) << id;
        // Both indexes are used to subscript the registries, so they must stay inside them. State
        // index 0 is accepted for screen 0 alone, while handler index 0 is legal on any row and
        // means no handler.
        EXPECT_GE(row->stateIndex, id == 0 ? 0 : 1);
        EXPECT_LT(row->stateIndex, kStateRegistrySize);
        EXPECT_GE(row->handlerIndex, 0);
        EXPECT_LT(row->handlerIndex, kHandlerRegistrySize);
    }
    EXPECT_STREQ(GetScreenRow(2)->videoName, "LOGO_Quorvel_iPhone - (480x320).m4v");
}

TEST(ScreenTableTest, RowsNameTheirStateHandlerSceneAndCameraSet) {
    struct Case {
        int id;
        const char* state;
        int handler;
        const char* scene;
        int cameraSet;
        int group;
    };
    // Columns follow Case: id, state, handler index, scene, camera set, screen group. Screens 47,
    // 48, 52, 57 and 62 share GS_Race and differ by handler: 47 runs slot 18, the
    // CountdownHandler, and 52 runs slot 6.
    const Case cases[] = {
        {0, nullptr, 0, "NO_LOADED_SCENE", 0, 0},        {1, "GS_Init", 0, "NO_LOADED_SCENE", 0, 0},
        {4, "GS_MenuMain_Load", 0, "menu_staticSection1.bdae", 0, 1},
        {5, "GS_MenuMain", 1, "menu_staticSection1.bdae", 1, 2},
        {6, "GS_MenuMain", 1, "menu_staticSection1.bdae", 1, 2},
        {27, "GS_Garage", 1, "menu_staticSection1.bdae", 1, 5},
        {39, "GS_Garage", 1, "menu_staticSection1.bdae", 2, 7},
        {40, "GS_MenuMain", 1, "menu_staticSection1.bdae", 3, 7},
        {45, "GS_Outro", 0, "NO_LOADED_SCENE", 0, 0},    {46, "GS_Race_Load", 0, "TRACK_SCENE", 0, 0},
        {47, "GS_Race", 18, "TRACK_SCENE", 4, 0},        {48, "GS_Race", 3, "TRACK_SCENE", 7, 8},
        {52, "GS_Race", 6, "TRACK_SCENE", 4, 11},        {57, "GS_Race", 13, "TRACK_SCENE", 5, 11},
        {62, "GS_Race", 11, "TRACK_SCENE", 13, 11},      {65, "GS_DebriefMP", 19, "TRACK_SCENE", 4, 11},
        {70, "GS_Tutorial", 7, "TRACK_SCENE", 4, 11},    {72, "GS_IGTutorial", 0, "TRACK_SCENE", 4, 15},
        {73, "GS_IGM", 16, "TRACK_SCENE", 4, 15},        {74, "GS_Debrief", 17, "TRACK_SCENE", 4, 0},
        {75, "GS_Init", 0, "NO_LOADED_SCENE", 0, 0},     {76, "GS_MenuMain", 1, "menu_staticSection1.bdae", 0, 0},
        {77, "GS_ConnectionLost", 0, "TRACK_SCENE", 4, 15},
    };
    for (const Case& c : cases) {
        const ScreenInfo* row = GetScreenRow(c.id);
        const GameState* state = GetStateRegistry()[row->stateIndex].state;
        // A missing state is compared as an empty string, so a wrong row fails with a message
        // instead of calling GetName through null.
        if (c.state)
            EXPECT_STREQ(state ? state->GetName() : "", c.state) << c.id;
        else
            EXPECT_EQ(state, nullptr);
        EXPECT_EQ(row->handlerIndex, c.handler) << c.id;
        // Checks the lookup as well as the stored index: it must return the very instance in the
        // handler registry, or null for index 0.
        EXPECT_EQ(GetScreenHandler(row), c.handler ? GetHandlerRegistry()[c.handler] : nullptr) << c.id;
        EXPECT_STREQ(row->sceneName, c.scene) << c.id;
        EXPECT_EQ(row->cameraSet, c.cameraSet) << c.id;
        EXPECT_EQ(row->screenGroup, c.group) << c.id;
    }
}

// kScreenCount is one past the last id, so it and -1 are the nearest ids outside the table on
// either side.
TEST(ScreenTableTest, ScreenIdsOutsideTheTableHaveNoRow) {
    EXPECT_EQ(GetScreenRow(-1), nullptr);
    EXPECT_EQ(GetScreenRow(kScreenCount), nullptr);
    EXPECT_EQ(GetScreenHandler(nullptr), nullptr);
    // The braces zero every other field, leaving the handler index, one past the last slot, as the
    // only thing out of range.
    ScreenInfo bad{};
    bad.handlerIndex = kHandlerRegistrySize;
    EXPECT_EQ(GetScreenHandler(&bad), nullptr);
}

// The tables are shared by the whole process, so the reset has to be reached for later tests to
// find them filled. The checks between clear and reset are EXPECTs, which carry on after a
// failure.
TEST(ScreenTableTest, ClearedTablesComeBackWhole) {
    GameState* race = GetStateRegistry()[5].state;
    ClearStateTables();
    EXPECT_EQ(GetStateRegistry()[5].state, nullptr);
    // Clearing empties the rows but keeps them reachable: the lookup for 48 still gives a row, now
    // with its lock at 0.
    EXPECT_EQ(GetScreenRow(48)->locked, 0);
    ResetStateTables();
    EXPECT_EQ(GetStateRegistry()[5].state, race) << "the same instance";
    EXPECT_EQ(GetScreenRow(48)->locked, 1);
    EXPECT_EQ(GetStateRegistry()[6].push, 1);
}

// A layout is a list of tap target rows ended by 0. Layout 2 reads 2, 3, 4, 0: the table and the
// two consoles. Layouts 0 and 3 are valid but empty, so they begin with the 0, whereas an index
// outside 0 to 3 gives null.
TEST(GarageTapTableTest, LayoutsNameTheCarOrTheTableAndConsoles) {
    const int* none = GetGarageLayout(0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(GetGarageLayout(1)[0], 1);
    EXPECT_EQ(GetGarageLayout(1)[1], 0);
    EXPECT_EQ(GetGarageLayout(2)[0], 2);
    EXPECT_EQ(GetGarageLayout(2)[1], 3);
    EXPECT_EQ(GetGarageLayout(2)[2], 4);
    EXPECT_EQ(GetGarageLayout(2)[3], 0);
    EXPECT_EQ(GetGarageLayout(3)[0], 0);
    EXPECT_EQ(GetGarageLayout(4), nullptr);
    EXPECT_EQ(GetGarageLayout(-1), nullptr);

    // Row 0 can have no target because 0 ends the layout lists; the usable rows are 1 to 4.
    EXPECT_EQ(GetGarageTapTarget(0), nullptr);
    EXPECT_EQ(GetGarageTapTarget(5), nullptr);
    EXPECT_STREQ(GetGarageTapTarget(1)->nodeName, "SelectableMenuCar");
    EXPECT_STREQ(GetGarageTapTarget(1)->childName, "LowRes");
    EXPECT_STREQ(GetGarageTapTarget(2)->nodeName, "Modern_GlassTopTable_node");
    EXPECT_STREQ(GetGarageTapTarget(3)->nodeName, "Console_node");
    EXPECT_STREQ(GetGarageTapTarget(4)->nodeName, "MenuFlashScreenConsole_node");
    // Only the car's row names a child node, so code reading childName must expect null for the
    // others.
    for (int row = 2; row <= 4; ++row) EXPECT_EQ(GetGarageTapTarget(row)->childName, nullptr);
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(GetGarageTapTarget(row)->action, &OnGarageNodeTapped);
}

// The load is the first argument plus 200 for each draw call; magenta starts at 12000 and red at
// 20000, both inclusive.
TEST(OverlayColourTest, LoadThresholdsPickGreenMagentaAndRed) {
    using zorvex::video::SColor;
    const SColor green(255, 0, 255, 0);
    const SColor magenta(255, 255, 0, 255);
    const SColor red(255, 255, 0, 0);
    EXPECT_EQ(PerformanceOverlayColour(11999, 0), green);
    EXPECT_EQ(PerformanceOverlayColour(12000, 0), magenta);
    EXPECT_EQ(PerformanceOverlayColour(0, 60), magenta) << "a draw call counts 200";
    // 199 + 59 * 200 = 11999, one short of magenta.
    EXPECT_EQ(PerformanceOverlayColour(199, 59), green);
    EXPECT_EQ(PerformanceOverlayColour(19999, 0), magenta);
    EXPECT_EQ(PerformanceOverlayColour(20000, 0), red);
    EXPECT_EQ(PerformanceOverlayColour(0xFFFFFFFFu, 0xFFFFFFFFu), red) << "no overflow";
}

// The argument is the time left, counting down from 5000, so the fade-in is at the high end. At
// 4746 left, 254 ms have passed and the opacity is 254; from 4745 down to 255 it holds at 255, and
// below that it equals the time left.
TEST(AchievementOpacityTest, FadesInOverTheFirstAndOutOverTheLast255Ms) {
    EXPECT_EQ(AchievementPopup::Opacity(5000), 0);
    EXPECT_EQ(AchievementPopup::Opacity(4746), 254);
    EXPECT_EQ(AchievementPopup::Opacity(4745), 255);
    EXPECT_EQ(AchievementPopup::Opacity(2500), 255);
    EXPECT_EQ(AchievementPopup::Opacity(255), 255);
    EXPECT_EQ(AchievementPopup::Opacity(254), 254);
    EXPECT_EQ(AchievementPopup::Opacity(1), 1);
}

} // namespace
