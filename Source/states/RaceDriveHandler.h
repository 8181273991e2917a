#pragma once
// Driving (screen 52): the player's side of the race over the world update:
// the pause key, the six-second nitro window, the camera and look-back keys,
// the accelerate pad of the pedal layout with its first-time hint, the nitro
// blur and the HUD. Every return to screen 52 starts it again, so it
// rebuilds its state at each start; only the nitro window survives a rewind,
// a takedown shot or the in-game menu.
#include "states/GameStateHandler.h"

class HudRevMeter;
class RaceCar;
class RaceSceneManager;
class TrackScene;

// Shared by the driving handlers of the race and of the tutorial.
// Eases the race camera's offset by 0.1 a frame towards (0, 0, -0.4) while
// the player's nitro pushes, else towards rest, and hands it to the camera.
void EaseNitroCameraOffset(float (&offset)[3]);
// The pad marker under a finger at (x, y) in screen pixels.
void ShowPadMarkerAt(HudRevMeter* marker, int x, int y);
// The HUD in one 2D pass.
void DrawHud();
// The nitro state the window asks of the car: an open window starts a
// stopped boost (its timer zeroed) and stops a running one after 1000 ms
// of the car's timer; an empty first gauge blocks (-2); a closed window
// stops the boost (-1).
int NitroStateForWindow(RaceCar& car, bool windowOpen);
// When the track scene's texture swap is on, gives every material of the
// race scene manager's list the scene's first texture back as its first
// texture and ends the swap.
void PutBackSwappedTexture(TrackScene* track, RaceSceneManager* scenes);

class RaceDriveHandler : public GameStateHandler {
public:
    // A nitro window lasts until its elapsed time passes this.
    static constexpr int kNitroWindowMs = 6000;
    static constexpr int kPauseDelayMs = 500;
    static constexpr int kCameraSwitchGapMs = 1000;
    static constexpr int kHintDelayMs = 5000;
    static constexpr int kHintBlinkMs = 500;
    // The camera modes and the blur effect.
    static constexpr int kCameraModeCount = 21;
    static constexpr int kLookBackMode = 17;
    static constexpr int kBlurEffect = 9;

    void Start() override;
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;
    void OnKey(int type, int player) override;
    void Stop() override;
    void Render() override;
    void Pause() override;
    void Resume() override;

    // The camera mode after `mode` whose preset is selectable, searching
    // upwards and wrapping after the last; `mode` itself when none is.
    static int NextSelectableCamera(int mode);

    bool IsNitroWindowOpen() const { return m_bNitroActive; }
    int GetNitroElapsed() const { return m_nNitroElapsed; }
    bool IsPadHeld() const { return m_bPadHeld; }
    float GetBlurStrength() const { return m_fBlurStrength; }
    float GetCameraOffsetZ() const { return m_fCameraOffset[2]; }
    int GetHintDelay() const { return m_nHintDelay; }
    int GetHintBlink() const { return m_nHintBlink; }
    int GetRunTime() const { return m_nRunTime; }
    bool IsCameraRequested() const { return m_bCameraRequest; }

    // When the camera last switched (on the game clock), shared by every
    // start; a request within the gap after it is dropped.
    int m_nLastCameraSwitchMs = -kCameraSwitchGapMs;

private:
    void ResetFields();
    void RestartHint();
    void UpdateNitroWindow(int dtMs);
    void UpdateNitroState();
    void UpdateCameraOffset();
    void UpdateCameraSwitch();
    void UpdateBlur();
    void UpdateHint(int dtMs);
    void CloseNitroWindow();

    bool m_bPadHeld = false;
    bool m_bAccelerateSent = false;
    bool m_bBlurOn = false;
    bool m_bNitroActive = false;
    int m_nNitroElapsed = 0;
    bool m_bCameraRequest = false;
    float m_fCameraOffset[3] = {};
    float m_fBlurStrength = 0.0f;
    int m_nHintDelay = -1;
    int m_nHintBlink = -1;
    int m_nRunTime = 0;
};
