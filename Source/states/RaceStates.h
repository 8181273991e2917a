#pragma once
// The race states: the loading of the track scene before a race and the race
// itself (the frame work every race screen shares, the end checks and where
// the game goes once a race is over).
#include "states/GameState.h"

class GameScene;
class Settings;

// Screen 46: silences the sound, loads the track scene one step per frame
// behind the loading screen, then hands over to the first race screen.
class GS_Race_Load : public GameState {
public:
    const char* GetName() const override { return "GS_Race_Load"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;
    void OnSceneCreated() override;

    bool IsLoading() const { return m_bLoading; }
    int GetLoadStep() const { return m_nLoadStep; }

    // The control settings a drag race found before it forced its own; the
    // main-menu loading puts them back.
    int m_nSavedControlSetting1 = 0;
    int m_nSavedControlSetting0 = 0;
    GameScene* m_pScene = nullptr;
    bool m_bLoading = false;
    int m_nLoadStep = 0;
};

// A multiplayer game is running.
bool InMultiplayerGame();
// The sound buses a loading screen silences: 3 to 17, then 1.
template <typename Fn>
void ForLoadingBuses(Fn&& fn) {
    for (int bus = 3; bus <= 17; ++bus) fn(bus);
    fn(1);
}
// The handlers of the screens on which a multiplayer race talks to the
// other players: driving, crash, in-game menu and idle.
bool IsDrivingHandler(int handlerIndex);

// Set by the driving handlers when the player first touches the accelerator;
// cleared when a race state is entered.
extern bool g_bAccelerateHintSeen;

// Screens 47 to 64: the frame work every race screen shares around its
// handler, the race-end checks with the routing to the finish sequences and
// the debriefing, the career rewards and the racers' name tags.
class GS_Race : public GameState {
public:
    const char* GetName() const override { return "GS_Race"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Refresh(bool returning) override;
    void OnTouch(int type, int x, int y, int id) override;
    // The rewind shortcut waits while the race-end check has found the end.
    bool IsRewindBlocked() const override { return m_bEndDetected; }
    bool IsRaceOver() const { return m_bRaceOver; }

    // Race type 1: runs the elimination clock by dt ms; the last racer is
    // finished each time an interval runs out (not on a client, whose
    // eliminations come from the server).
    void UpdateElimination(int dtMs, bool eliminate);
    // The single-player end check: true in the frame the race end is found,
    // after the routing and the rewards.
    bool CheckRaceEnd();
    // The multiplayer end check: true in the frame the local player's race
    // ends (on a client always; on a server the other cars are finished and
    // reported from then on). The end leads through screen 64 to the
    // multiplayer debriefing (65).
    bool CheckMultiplayerRaceEnd();
    // A multiplayer race while driving or crashing: polls the messages and
    // leaves for the connection-lost screen (77) when the connection is gone.
    // True when the frame stops here.
    bool CheckMultiplayerConnection();
    // Race type 6 ends for everybody this long after the race start.
    static constexpr int kChaseRaceMs = 240000;
    // Grants the rewards of a race that ended with the player in `standing`.
    static void GrantRewards(int standing);
    // Where a won or lost lap race goes: the finish sequences or the
    // debriefing; winningOnly: only the winning sequences.
    static int FinishScreen(int standing, bool winningOnly);
    void UpdateNameTags();
    // Multiplayer: each remote player's connection marker, and its name tag
    // hidden unless it races next to the local player.
    void UpdateRemoteMarkers();

    bool m_bRaceOver = false;
    bool m_bEndDetected = false;
    bool m_bEliminationPhase2 = false;
    float m_fEliminationClock = 0.0f;
};
