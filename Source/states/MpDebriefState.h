#pragma once
// The debriefing of a multiplayer race (screen 65), pushed over the race,
// which goes on underneath while the others finish: after a wait the
// results list (place, name, time or status of every racer), the result
// sent to the online statistics in an online race, the connection watched,
// and the way back to the menus.
#include <string>
#include <utility>
#include <vector>

#include "states/GameState.h"

class GS_DebriefMP : public GameState {
public:
    static constexpr int kResultsDelayMs = 5000;
    static constexpr int kPositionText = 0x10046;
    static constexpr int kScoreHeaderText = 0x10051;
    static constexpr int kTimeHeaderText = 0x500AA;
    static constexpr int kNoPlayerText = 0x500AC;
    static constexpr int kStillRacingText = 0x500AD;
    static constexpr int kOutOfRaceText = 0x500B1;
    static constexpr int kPoorLinkText = 0x500B2;
    static constexpr int kStopWaitingText = 0x500B6;

    // Online steps: waiting to send the result, sent, own total asked,
    // nothing (more) to do.
    enum OnlineStep { kSubmit = 0, kSubmitted = 1, kTotalAsked = 2, kDone = 3 };

    const char* GetName() const override { return "GS_DebriefMP"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    // The race's own drawing: its HUD and menus stay on screen.
    void Render() override;

    void FillResults();
    // The third column of a racer: its time, score or status.
    static std::string ResultCell(int racer);
    static std::string FormatTime(int ms);

    bool AreResultsShown() const { return m_bResultsShown; }
    int GetOnlineStep() const { return m_nOnlineStep; }
    const std::vector<std::pair<int, int>>& GetResults() const { return m_results; }

private:
    // Error text of a broken connection (0 none).
    int ConnectionError() const;
    void RunOnlineSteps();
    void FinishOnline();
    void LeaveToMenu();
    bool OthersStillRacing() const;

    std::vector<std::pair<int, int>> m_results;
    bool m_bResultsShown = false;
    int m_nWaitedMs = 0;
    bool m_bErrorPending = true;
    int m_nOnlineStep = kDone;
};
