#pragma once
// The short screens that interrupt driving to show an event and then return
// to driving (screen 52): a takedown (54), the bonus shot of a fast drift
// (55), a level object's focus (56) and a slow-motion shot (57). They run on
// the real frame time, since they slow or stop the world's time.
#include "qan/QanHandle.h"
#include "states/GameStateHandler.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

class RaceCar;

class TakedownHandler : public GameStateHandler {
public:
    static constexpr int kLengthMs = 1000;

    void Start() override;
    void Update(int dtMs) override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    int GetRemaining() const { return m_nRemaining; }
    RaceCar* GetVictim() const { return m_pVictim; }

private:
    int m_nRemaining = 0;
    RaceCar* m_pVictim = nullptr;
    zorvex::core::vector3df m_victimPosition;
    int m_nSavedController = 0;
    int m_nSavedGauge = 0;
    QanEmitterHandle m_crashSound;
};

class BonusShotHandler : public GameStateHandler {
public:
    static constexpr int kBonus = 1000;
    // The bars close to the whole half-screen, then open to this much.
    static constexpr float kOpenShutter = 0.26f;

    void Start() override;
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;
    void OnKey(int type, int player) override;
    void Render() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    bool IsSetUp() const { return m_bSetUp; }
    float GetShutter() const { return m_fShutter; }
    int GetShutterDirection() const { return m_nShutterDirection; }
    bool IsShutterOn() const { return m_bShutterOn; }
    bool IsRotating() const { return m_bRotating; }
    int GetSavedCamera() const { return m_nSavedCamera; }
    const zorvex::core::quaternion& GetRotation() const { return m_rotation; }

private:
    bool m_bSetUp = false;
    int m_nSavedCamera = -1;
    float m_fShutter = 0.0f;
    int m_nShutterDirection = 0;
    bool m_bShutterOn = false;
    int m_nBonus = kBonus;
    int m_nTouchX = -1;
    int m_nTouchXBefore = -1;
    bool m_bRotating = false;
    zorvex::core::quaternion m_step;
    zorvex::core::quaternion m_rotation;
    int m_nRunTime = 0;
};

class ObjectFocusHandler : public GameStateHandler {
public:
    static constexpr int kLengthMs = 2350;

    void Start() override;
    void Update(int dtMs) override;
    void Stop() override;
    void OnRaceEnd() override {}

    int GetRemaining() const { return m_nRemaining; }

private:
    int m_nRemaining = 0;
};

class SlowMotionShotHandler : public GameStateHandler {
public:
    static constexpr int kLengthMs = 4000;
    static constexpr float kTimeFactor = 0.33f;
    // Below this much left the camera swings, each swing lasting half of it.
    static constexpr int kSwingFromMs = 2000;

    void Start() override;
    void Update(int dtMs) override;
    void Stop() override;

    int GetRemaining() const { return m_nRemaining; }

private:
    int m_nRemaining = 0;
};
