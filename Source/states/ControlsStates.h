#pragma once
// The front end's binding screens: the keyboard keys (screen 32) and the
// controller inputs (screen 33) of the driving actions. A row's button
// captures the next key or input once the player clicked it; the state
// then settles the conflicts between actions. Both lead back to the
// controls menu (screen 31).
#include "states/GameState.h"

class PlayerProfile;

class GS_ControlsKeyboard : public GameState {
public:
    static constexpr int kRows = 12;
    // The caption module of each row in layout frame 301 (49 unused).
    static const int kCaptionModules[kRows];

    const char* GetName() const override { return "GS_ControlsKeyboard"; }
    void Enter() override;
    void Update(int dtMs) override;

    // After a key was bound to an action: Return is refused; a key of the
    // fixed actions 12 to 15 is refused (the action left unbound, -1); any
    // other action holding the key loses it (-2) unless it may share it.
    // Returns false when the key was refused by the fixed actions.
    static bool ResolveConflicts(PlayerProfile& profile, int action);

    bool m_bCapturing = false;

private:
    void RefreshKeyTexts();
    void ResetCaptions();
    void Settle(int row);
};

class GS_ControlsGamepad : public GameState {
public:
    static constexpr int kRows = 14;
    static constexpr int kArmedIcon = 331;

    const char* GetName() const override { return "GS_ControlsGamepad"; }
    void Enter() override;
    void Update(int dtMs) override;

    bool m_bCapturing = false;

private:
    void RefreshIcons();
    void ResetCaptions();
};
