#pragma once
// The crash screen (53, 70 in the tutorial): slow motion, the crash camera,
// sound and blur, and in a single-player race the offer to rewind. The car
// goes back on the track when the handler stops, unless a rewind follows.
#include "qan/QanHandle.h"
#include "states/GameStateHandler.h"
#include "zorvex/core/vector3d.h"

class CrashHandler : public GameStateHandler {
public:
    // How long the crash runs before the race goes on by itself (or the
    // recording freezes).
    static constexpr int kCrashTimeMs = 2000;
    // The pause key works once the handler has run this long.
    static constexpr int kPauseGateMs = 500;
    // The post effect of the crash (a grey blur).
    static constexpr int kBlurEffect = 14;

    void Start() override;
    void Update(int dtMs) override;
    void OnKey(int type, int player) override;
    void OnTouch(int type, int x, int y, int id) override;
    void Render() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    // From Start to Stop; the pause menu reads it in a multiplayer race.
    bool IsCrashActive() const { return m_bCrashActive; }
    int GetElapsed() const { return m_nElapsed; }

private:
    bool m_bCrashActive = false;
    int m_nElapsed = 0;
    zorvex::core::vector3df m_crashPosition;
    bool m_bCameraWasCinematic = false;
    QanEmitterHandle m_crashSound;
    int m_nRunTime = 0;
};

// The crash handler of the handler registry, or null.
CrashHandler* GetCrashHandler();

// Shared by the race-interrupting screens: the ducked mix with the music
// paused, and back.
void EnterDuckedMix(float fade);
void LeaveDuckedMix(float fade);
// Their Pause and Resume: the ducked mix suspended with the music playing,
// and back.
void SuspendDuckedMix();
void RestoreDuckedMix(float fade);
// The pause key gate: the key released after gateMs of run time asks for
// the pause menu and restarts the run time.
void PauseKeyAfterGate(int type, int player, int& runTime);
// A tap on the HUD's pause button asks for the pause menu.
bool PauseButtonTapped(int type, int x, int y, int id);
// Whether the current state carries that name.
bool CurrentStateIs(const char* name);
