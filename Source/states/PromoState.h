#pragma once
// The front end's way to the cross-promotion page (screen 36): the sounds
// pause, the desktop shell shows the page in the game's language, and once
// it is closed the main menu comes back.
#include "states/GameState.h"

class GS_QZP : public GameState {
public:
    const char* GetName() const override { return "GS_QZP"; }
    void Enter() override;
    void Exit(bool leaving) override;
    // Only asks for the main menu once the page is done: no scene or menu
    // work runs while this state is current.
    void Update(int dtMs) override;
    // Draws nothing; notes whether the page has been closed.
    void Render() override;

    bool IsDone() const { return m_bDone; }

private:
    bool m_bDone = false;
};
