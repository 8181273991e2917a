#pragma once
// The pause menu of a race (screen 73), pushed over the race state: resume,
// restart, quit to the main menu or the desktop, the sound volumes and the
// keyboard and gamepad bindings. In single play the race is frozen under
// it; in a multiplayer game the race runs on underneath.
#include <string>

#include "states/GameState.h"

class PlayerProfile;

class GS_IGM : public GameState {
public:
    // The question texts that tell the yes/no page's uses apart.
    static constexpr int kRestartQuestion = 0x10064;
    static constexpr int kTutorialRestartQuestion = 0x10065;
    static constexpr int kQuitQuestion = 0x10066;
    static constexpr int kExitQuestion = 0xA000E;
    // Keyboard rows (actions top to bottom) and gamepad rows.
    static constexpr int kKeyRows = 12;
    static constexpr int kPadRows = 14;
    static const int kKeyRowActions[kKeyRows];
    static const int kPadRowActions[kPadRows];

    const char* GetName() const override { return "GS_IGM"; }
    void Enter() override;
    void Exit(bool leaving) override;
    void Update(int dtMs) override;
    void Render() override;

    // ---- what the widgets do ----
    // Back to the race screen the menu was opened from (a multiplayer crash
    // that ended meanwhile goes back to driving).
    using GameState::Resume;
    void Resume(bool withSound);
    // Opens the yes/no page with that question.
    void AskQuestion(int questionId);
    // The multiplayer information dialog (race types 1 and 6).
    void OpenInfoDialog();
    void CloseInfoDialog();
    // YES on the yes/no page: restart, quit to the menu or quit the game.
    void Confirm();
    int GetQuestion() const { return m_nQuestion; }
    // The sound page's sliders (0 master, 1 to 3 the group masks), 0 to 100.
    static float SliderValue(int slider);
    void ApplySlider(int slider, float value);
    // The volume a slider's value gives (what ApplySlider sets).
    static void SetSliderVolume(int slider, float value);
    // The back input (or back button) on the menu's pages.
    void Back();

    // ---- the controls pages ----
    // The conflict rules after a key or a gamepad input was bound to an action.
    // The keyboard's is false when the key was refused for being one of the
    // fixed secondary keys (then only the action's own row changes).
    static bool ResolveKeyConflict(PlayerProfile& profile, int action);
    static void ResolveGamepadConflict(PlayerProfile& profile, int action);
    // The actions that may hold one key (0/10, 1/11, 2/7, 3/8) or one
    // gamepad input (10/12, 9/13).
    static bool MayShareKey(int a, int b);
    static bool MayShareInput(int a, int b);
    // Default bindings (the keyboard's on the current layout).
    static void ResetKeyBindings(PlayerProfile& profile, bool frenchLayout);
    static void ResetGamepadBindings(PlayerProfile& profile);
    void ResetKeyboardPage();
    void ResetGamepadPage();
    // Starts or ends the capture of one row.
    void BeginKeyCapture(int row);
    void EndKeyCapture(int row);
    void BeginButtonCapture(int row);
    void EndButtonCapture(int row);
    // The row texts and icons as the pages show them.
    static std::string KeyRowText(const PlayerProfile& profile, int row);
    static int PadRowFrame(const PlayerProfile& profile, int row);

    bool m_bCapturingKey = false;
    bool m_bCapturingButton = false;
    bool m_bInfoDialogOpen = false;
    bool m_bSettingsChanged = false;
    bool m_bSavedFrozen = false;

private:
    void UpdateWidgets();
    void UpdateKeyboardPage();
    void UpdateGamepadPage();
    void RefreshKeyboardPage();
    void RefreshGamepadPage();
    void SaveIfChanged();
    int m_nQuestion = -1;
};

// Stops the race's slow motion and rewind before the race restarts or is left.
void ResetRaceWorld();
// Leaves a multiplayer game for the menus.
void LeaveMultiplayerGame();
// The screen that closing the pause menu goes back to: the remembered race
// screen, or driving when a multiplayer crash ended under the menu.
int PauseMenuReturnScreen();
