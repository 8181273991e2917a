#pragma once
// Driving in the tutorial (screen 69): a reduced race driving screen (the
// nitro window, the camera offset and switching, the accelerate pad and the
// steering pads, no hints, no blur) that records which controls the player
// has tried. The tutorial state reads those records to move its lessons on,
// and suspends the handler, resets its inputs and clears its nitro.
#include <cstdint>

#include "states/GameStateHandler.h"

class TutorialDriveHandler : public GameStateHandler {
public:
    static constexpr int kNitroWindowMs = 6000;
    static constexpr int kPauseDelayMs = 500;
    static constexpr int kCameraSwitchGapMs = 1000;

    void Start() override;
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;
    void OnKey(int type, int player) override;
    void Render() override;

    // The input records, the nitro window and the camera offset cleared;
    // the game's nitro byte, the HUD's messages and touches too.
    void ResetInputs();
    // While suspended the handler neither runs, records nor draws.
    void SetSuspended(bool on) { m_bSuspended = on; }
    bool IsSuspended() const { return m_bSuspended; }
    // Closes the nitro window.
    void ClearNitro() {
        m_bNitroActive = false;
        m_nNitroElapsed = 0;
    }

    bool WasAccelerateUsed() const { return m_bAccelerate; }
    bool WasBrakeUsed() const { return m_bBrakeTried; }
    bool IsCameraRequested() const { return m_bCameraRequest; }
    bool IsLookBackHeld() const { return m_bLookBack; }
    // The look back ends: the key records that held its key were cleared,
    // so its release will never come.
    void EndLookBack() { m_bLookBack = 0; }
    bool IsNitroActive() const { return m_bNitroActive; }
    int GetNitroElapsed() const { return m_nNitroElapsed; }
    int GetRunTime() const { return m_nRunTime; }
    float GetCameraOffsetZ() const { return m_fCameraOffset[2]; }

    // When the camera last switched, on the application clock; a request
    // within the gap after it is dropped.
    int m_nLastCameraSwitchMs = -kCameraSwitchGapMs;

private:
    void UpdateCameraSwitch();
    void UpdateNitroWindow(int dtMs);
    void UpdateNitroState();
    void UpdateCameraOffset();

    std::uint8_t m_bAccelerate = 0;
    std::uint8_t m_bBrakeTried = 0;
    std::uint8_t m_bCameraRequest = 0;
    std::uint8_t m_bLookBack = 0;
    std::uint8_t m_bNitroActive = 0;
    int m_nNitroElapsed = 0;
    std::uint8_t m_bSuspended = 0;
    std::uint8_t m_bLeftPadHeld = 0;
    std::uint8_t m_bRightPadHeld = 0;
    std::uint8_t m_bLeftSent = 0;
    std::uint8_t m_bRightSent = 0;
    float m_fCameraOffset[3] = {};
    int m_nRunTime = 0;
};
