#pragma once
// Stand-in for the game states and the screen table until the states are
// built: the GameState base with the operations the core calls, the state
// registry (42 entries of state and push flag) and the screen table (78 rows
// of registry index, scene name, lock flag and camera set). Rows and entries start empty;
// the states register themselves (and tests register recording states).
#include <cstdint>
#include <string>

class GameState {
public:
    explicit GameState(std::string name) : m_name(std::move(name)) {}
    virtual ~GameState() = default;

    virtual void Enter() {}
    virtual void Exit(bool unloadScene) { (void)unloadScene; }
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Update(int dtMs) { (void)dtMs; }
    virtual void Render() {}
    virtual void Refresh(bool returning) { (void)returning; }
    virtual void OnTouch(int type, int x, int y, int id) { (void)type, (void)x, (void)y, (void)id; }
    virtual void OnKey(int kind, int player) { (void)kind, (void)player; }
    // Track-load hooks; empty.
    virtual void OnTrackLoadBegin() {}
    virtual void OnTrackLoadEnd() {}
    // "GS_Race_Load": still loading. "GS_MenuMain_Load": either ready flag.
    virtual bool IsLoading() const { return false; }
    virtual bool IsReady() const { return false; }

    const char* GetName() const { return m_name.c_str(); }
    bool IsNamed(const char* name) const { return name && m_name == name; }

    // Bit 0: refresh the handler and scene at the next update.
    std::uint32_t refreshMask = 0;
    // Options change mask (held by the state of registry entry 15).
    std::uint32_t changeMask = 0;

private:
    std::string m_name;
};

struct StateRegistryEntry {
    GameState* state = nullptr;
    bool push = false;
};

struct ScreenInfo {
    int stateIndex = -1;
    const char* sceneName = "";
    std::uint8_t locked = 0;
    // Row of the camera manager's camera-set table the screen shows.
    std::int32_t cameraSet = 0;
};

constexpr int kStateRegistrySize = 42;
constexpr int kScreenCount = 78;

StateRegistryEntry* GetStateRegistry();
ScreenInfo* GetScreenTable();
// The row of a screen id; null outside 0..77.
ScreenInfo* GetScreenRow(int screenId);
// Empties every registry entry and screen row.
void ClearStateTables();

// Menu states: true disables the orientation-lock test.
extern bool g_menuOverride;
inline bool IsMenuOverrideSet() { return g_menuOverride; }
