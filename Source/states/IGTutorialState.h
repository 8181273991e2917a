#pragma once
// Screen 72: a short explanation over a frozen race, shown once per profile
// in the first drag race: an opening page, then pages 1 to 7 with a next
// button (the skip button only on the opening page), drawn on the in-game
// tutorial page over the HUD. Closing it returns to the race screen it
// came from.
#include "states/GameState.h"

class GS_IGTutorial : public GameState {
public:
    static constexpr int kOpeningText = 0x1006A;
    static constexpr int kLastPage = 7;
    static constexpr int kPage = 11;

    const char* GetName() const override { return "GS_IGTutorial"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;

    // Time on page 5's colour cycle (ms); restarts with every page.
    static int s_nColourCycleMs;

    // 0 the opening page, 1 paging, 2 the last page shown.
    int m_nStage = 0;
    int m_nPage = 0;

private:
    void Close();
    void ShowPage(int textId);
};
