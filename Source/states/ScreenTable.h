#pragma once
// The three fixed tables that turn a screen id into behaviour: the screen
// table (one row per screen id 0..77), the state registry (one instance of
// every game state with its stacking rule) and the handler registry (one
// instance of every screen handler). The instances are created once, on the
// first use of a table, and live for the whole run.
#include <cstdint>

class GameState;
class GameStateHandler;

struct StateRegistryEntry {
    GameState* state = nullptr;
    // True: the state is pushed over the current top state, which is paused
    // and kept; false: it replaces the top state.
    std::uint8_t push = 0;
};

// Scene names of the rows.
constexpr const char* kNoSceneName = "NO_LOADED_SCENE";
constexpr const char* kMenuSceneName = "menu_staticSection1.bdae";
constexpr const char* kTrackSceneName = "TRACK_SCENE";

struct ScreenInfo {
    int stateIndex = 0;
    int handlerIndex = 0;
    const char* sceneName = kNoSceneName;
    int cameraSet = 0;
    int screenGroup = 0;
    int garageLayout = 0;
    const char* videoName = nullptr;
    // Only the low byte is read.
    int locked = 0;
};

constexpr int kStateRegistrySize = 42;
constexpr int kHandlerRegistrySize = 20;
constexpr int kScreenCount = 78;

StateRegistryEntry* GetStateRegistry();
GameStateHandler** GetHandlerRegistry();
ScreenInfo* GetScreenTable();
// The row of a screen id; null outside 0..77.
ScreenInfo* GetScreenRow(int screenId);
// The handler a row names; null for handler 0 or an index out of range.
GameStateHandler* GetScreenHandler(const ScreenInfo* row);

// Tests that run their own states on the tables: empty every entry and row,
// and put the built tables back.
void ClearStateTables();
void ResetStateTables();

// Menu states: true disables the orientation-lock test.
extern bool g_menuOverride;
inline bool IsMenuOverrideSet() { return g_menuOverride; }
