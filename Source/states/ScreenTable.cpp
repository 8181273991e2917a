/*
 * Turns a screen id into the state, handler and scene that serve it. The state and handler objects
 * are built once behind Built(), while TheTables() holds writable copies of the pointers, push
 * flags and constant rows, and the table accessors hand out those copies. ClearStateTables() and
 * ResetStateTables() rewrite the copies in place, so the objects survive both and pointers into
 * the arrays stay valid. The typed getters at the end read the built objects directly and
 * therefore work even while the tables are cleared.
 */
#include "states/ScreenTable.h"

#include "states/GameStateHandler.h"
#include "states/CrashHandler.h"
#include "states/FinishHandlers.h"
#include "states/RaceStartHandlers.h"
#include "states/RewindHandler.h"
#include "states/ShotHandlers.h"
#include "states/RaceDriveHandler.h"
#include "states/FinishCeremonyHandler.h"
#include "states/TutorialDriveHandler.h"
#include "states/States.h"

// Starts false, so the orientation-lock test applies until some code sets it.
bool g_menuOverride = false;

namespace {

// Push flags of registry entries 0..41.
constexpr std::uint8_t kPushFlags[kStateRegistrySize] = {
    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Screen ids 0..77: state, handler, scene, camera set, group, garage layout,
// video, locked.
constexpr ScreenInfo kScreenRows[kScreenCount] = {
    {0, 0, kNoSceneName, 0, 0, 0, nullptr, 0},  // 0
    {1, 0, kNoSceneName, 0, 0, 0, nullptr, 0},  // 1
    {9, 0, kNoSceneName, 0, 0, 0, "LOGO_Quorvel_iPhone - (480x320).m4v", 0},  // 2
    {10, 0, kNoSceneName, 0, 0, 0, nullptr, 0},  // 3
    {2, 0, kMenuSceneName, 0, 1, 0, nullptr, 0},  // 4
    {3, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 5
    {3, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 6
    {22, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 7
    {23, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 8
    {24, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 9
    {25, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 10
    {26, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 11
    {27, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 12
    {28, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 13
    {30, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 14
    {31, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 15
    {32, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 16
    {33, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 17
    {34, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 18
    {35, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 19
    {36, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 20
    {37, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 21
    {38, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 22
    {39, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 23
    {40, 1, kMenuSceneName, 1, 2, 0, nullptr, 0},  // 24
    {3, 1, kMenuSceneName, 1, 3, 0, nullptr, 0},  // 25
    {3, 1, kMenuSceneName, 1, 4, 0, nullptr, 0},  // 26
    {11, 1, kMenuSceneName, 1, 5, 1, nullptr, 0},  // 27
    {3, 1, kMenuSceneName, 1, 6, 2, nullptr, 0},  // 28
    {3, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 29
    {3, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 30
    {12, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 31
    {13, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 32
    {14, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 33
    {17, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 34
    {18, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 35
    {19, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 36
    {20, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 37
    {21, 1, kMenuSceneName, 1, 6, 0, nullptr, 0},  // 38
    {11, 1, kMenuSceneName, 2, 7, 0, nullptr, 0},  // 39
    {3, 1, kMenuSceneName, 3, 7, 0, nullptr, 0},  // 40
    {3, 1, kMenuSceneName, 1, 3, 0, nullptr, 0},  // 41
    {3, 1, kMenuSceneName, 1, 3, 0, nullptr, 0},  // 42
    {3, 1, kMenuSceneName, 1, 3, 0, nullptr, 0},  // 43
    {3, 1, kMenuSceneName, 1, 3, 0, nullptr, 0},  // 44
    {8, 0, kNoSceneName, 0, 0, 0, nullptr, 0},  // 45
    {4, 0, kTrackSceneName, 0, 0, 0, nullptr, 0},  // 46
    {5, 18, kTrackSceneName, 4, 0, 0, nullptr, 0},  // 47
    {5, 3, kTrackSceneName, 7, 8, 0, nullptr, 1},  // 48
    {5, 4, kTrackSceneName, 8, 9, 0, nullptr, 0},  // 49
    {5, 4, kTrackSceneName, 9, 9, 0, nullptr, 0},  // 50
    {5, 5, kTrackSceneName, 4, 9, 0, nullptr, 0},  // 51
    {5, 6, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 52
    {5, 7, kTrackSceneName, 4, 12, 0, nullptr, 0},  // 53
    {5, 8, kTrackSceneName, 4, 13, 0, nullptr, 0},  // 54
    {5, 9, kTrackSceneName, 4, 14, 0, nullptr, 0},  // 55
    {5, 10, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 56
    {5, 13, kTrackSceneName, 5, 11, 0, nullptr, 0},  // 57
    {5, 14, kTrackSceneName, 4, 14, 0, nullptr, 0},  // 58
    {5, 11, kTrackSceneName, 10, 11, 0, nullptr, 1},  // 59
    {5, 11, kTrackSceneName, 11, 11, 0, nullptr, 1},  // 60
    {5, 11, kTrackSceneName, 12, 11, 0, nullptr, 1},  // 61
    {5, 11, kTrackSceneName, 13, 11, 0, nullptr, 1},  // 62
    {5, 12, kTrackSceneName, 4, 11, 0, nullptr, 1},  // 63
    {5, 19, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 64
    {41, 19, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 65
    {7, 17, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 66
    {7, 17, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 67
    {7, 17, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 68
    {15, 15, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 69
    {15, 7, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 70
    {15, 14, kTrackSceneName, 4, 11, 0, nullptr, 0},  // 71
    {16, 0, kTrackSceneName, 4, 15, 0, nullptr, 0},  // 72
    {6, 16, kTrackSceneName, 4, 15, 0, nullptr, 0},  // 73
    {7, 17, kTrackSceneName, 4, 0, 0, nullptr, 0},  // 74
    {1, 0, kNoSceneName, 0, 0, 0, nullptr, 0},  // 75
    {3, 1, kMenuSceneName, 0, 0, 0, nullptr, 0},  // 76
    {29, 0, kTrackSceneName, 4, 15, 0, nullptr, 0},  // 77
};

// The one instance of every state and handler, created on first use and
// never freed.
struct Instances {
    // Entry 0 stays null because the constructor fills from 1. Screen 0 names state 0, so whoever
    // looks up that row's state gets null and has to check for it.
    GameState* states[kStateRegistrySize] = {};
    // Entry 0 stays null here too: a row with handler 0 has no handler, as on screen 72.
    GameStateHandler* handlers[kHandlerRegistrySize] = {};
    Instances() {
        // The position is the contract. The stateIndex column of kScreenRows, the order of
        // kPushFlags and the casts in the typed getters rely on these numbers, so moving a state
        // means changing them together. For example, row 37 names state 20, which is
        // GS_UndergroundShop, and push flag 20 is 1, so it goes over the current state instead of
        // replacing it.
        states[1] = new GS_Init();
        states[2] = new GS_MenuMain_Load();
        states[3] = new GS_MenuMain();
        states[4] = new GS_Race_Load();
        states[5] = new GS_Race();
        states[6] = new GS_IGM();
        states[7] = new GS_Debrief();
        states[8] = new GS_Outro();
        states[9] = new GS_Video();
        states[10] = new GS_SolvaneLogo();
        states[11] = new GS_Garage();
        states[12] = new GS_Controls();
        states[13] = new GS_ControlsKeyboard();
        states[14] = new GS_ControlsGamepad();
        states[15] = new GS_Tutorial();
        states[16] = new GS_IGTutorial();
        states[17] = new GS_Language();
        states[18] = new GS_About();
        states[19] = new GS_QZP();
        states[20] = new GS_UndergroundShop();
        states[21] = new GS_UndergroundShopBuy();
        states[22] = new GS_MPMain();
        states[23] = new GS_MPLocalWifi();
        states[24] = new GS_MPCreateDetails();
        states[25] = new GS_MPLocalWifiJoin();
        states[26] = new GS_MPLocalWifiGameRoom();
        states[27] = new GS_MPLocalBTPair();
        states[28] = new GS_MPLocalError();
        states[29] = new GS_ConnectionLost();
        states[30] = new GS_MPOnlineLoginPanel();
        states[31] = new GS_MPOnlineLogin();
        states[32] = new GS_MPOnlineMain();
        states[33] = new GS_MPOnlineQuickRace();
        states[34] = new GS_MPOnlineLeaderboard();
        states[35] = new GS_MPOnlineSelectCondition();
        states[36] = new GS_MPOnlineLobbyRoom();
        states[37] = new GS_MPOnlineFriendsList();
        states[38] = new GS_MPOnlineClientConnectToServer();
        states[39] = new GS_MPOnlineClientWaitingStart();
        states[40] = new GS_MPOnlineError();
        states[41] = new GS_DebriefMP();
        // Handlers are found by the handlerIndex column in the same way. Screens 47 to 64 share
        // state 5 and differ in their handler or camera set: 59 to 62 all use handler 11 with
        // camera sets 10 to 13. One object may serve several screens, as handler 7 does for 53 and
        // 70, so a handler must set up its fields again whenever it starts.
        handlers[1] = new MenuHandler();
        handlers[2] = new DebugCameraHandler();
        handlers[3] = new TrackPreviewHandler();
        handlers[4] = new RaceStartCameraHandler();
        handlers[5] = new ResetCountdownHandler();
        handlers[6] = new RaceDriveHandler();
        handlers[7] = new CrashHandler();
        handlers[8] = new TakedownHandler();
        handlers[9] = new BonusShotHandler();
        handlers[10] = new ObjectFocusHandler();
        handlers[11] = new FinishCeremonyHandler();
        handlers[12] = new FinishOrbitHandler();
        handlers[13] = new SlowMotionShotHandler();
        handlers[14] = new RewindHandler();
        handlers[15] = new TutorialDriveHandler();
        handlers[16] = new InGameMenuHandler();
        handlers[17] = new DebriefHandler();
        handlers[18] = new CountdownHandler();
        handlers[19] = new IdleHandler();
    }
};

// The const covers the pointer arrays and not the objects behind them, which is why callers can
// still get a plain GameState* from it.
const Instances& Built() {
    static const Instances instances;
    return instances;
}

// Kept apart from Instances so that emptying or overwriting an entry never loses the only pointer
// to an object.
struct Tables {
    StateRegistryEntry registry[kStateRegistrySize];
    GameStateHandler* handlers[kHandlerRegistrySize];
    ScreenInfo screens[kScreenCount];
    // Filling in the constructor means the first access of any kind already sees complete tables.
    Tables() { Reset(); }
    void Reset() {
        // The first call may construct all the states and handlers right here, inside the set-up
        // of the tables themselves. Their constructors must therefore not call the table accessors
        // or typed getters: re-entering a function-local static while it is being initialised is
        // undefined behaviour.
        const Instances& built = Built();
        // Joins each object to its push flag by index; entry 0 becomes a null state with flag 0.
        for (int i = 0; i < kStateRegistrySize; ++i) registry[i] = StateRegistryEntry{built.states[i], kPushFlags[i]};
        for (int i = 0; i < kHandlerRegistrySize; ++i) handlers[i] = built.handlers[i];
        // The rows are copied, so edits made through GetScreenTable() last only until the next
        // Reset().
        for (int i = 0; i < kScreenCount; ++i) screens[i] = kScreenRows[i];
    }
    // Empties the states and rows but leaves the handler pointers as they are. A cleared row has
    // handler 0, so GetScreenHandler() returns null for it before it reaches the handler array.
    void Clear() {
        for (auto& entry : registry) entry = StateRegistryEntry{};
        for (auto& row : screens) row = ScreenInfo{};
    }
};

// Holds the single set of tables, built on the first call. Later calls return the same arrays, so
// a change made through one accessor is seen by the others.
Tables& TheTables() {
    static Tables tables;
    return tables;
}

} // namespace

// Returns the first of kStateRegistrySize writable entries. Nothing checks an index used on it, so
// the caller must stay within 0..41.
StateRegistryEntry* GetStateRegistry() { return TheTables().registry; }
GameStateHandler** GetHandlerRegistry() { return TheTables().handlers; }
ScreenInfo* GetScreenTable() { return TheTables().screens; }

ScreenInfo* GetScreenRow(int screenId) {
    // Compared with kScreenCount, 77 is the last id that gives a row; 78 and -1 give null.
    if (screenId < 0 || screenId >= kScreenCount) return nullptr;
    return &TheTables().screens[screenId];
}

GameStateHandler* GetScreenHandler(const ScreenInfo* row) {
    // Accepts a null row, so the result of GetScreenRow() can be passed straight in. Row 73 names
    // handler 16 and gets the InGameMenuHandler; row 72 names 0 and gets null.
    if (!row || row->handlerIndex <= 0 || row->handlerIndex >= kHandlerRegistrySize) return nullptr;
    return TheTables().handlers[row->handlerIndex];
}

// If the tables have not been used yet, this builds them first and then empties them.
void ClearStateTables() { TheTables().Clear(); }
void ResetStateTables() { TheTables().Reset(); }

// The static_cast is unchecked, so this and the three getters below are right only as long as the
// Instances constructor puts exactly that type at that index. Replacing a registry entry does not
// change what they return.
GS_MenuMain_Load* GetMenuLoadState() { return static_cast<GS_MenuMain_Load*>(Built().states[2]); }
GS_Race_Load* GetRaceLoadState() { return static_cast<GS_Race_Load*>(Built().states[4]); }
GS_Race* GetRaceState() { return static_cast<GS_Race*>(Built().states[5]); }
GS_Tutorial* GetTutorialState() { return static_cast<GS_Tutorial*>(Built().states[15]); }
