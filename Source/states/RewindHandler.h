#pragma once
// The rewind screen (58, 71 in the tutorial): the player scrubs the race
// history back and forth with the HUD's buttons or the rewind keys until
// the resume button or key ends the rewind; the race then goes on from the
// chosen moment.
#include "qan/QanHandle.h"
#include "states/GameStateHandler.h"

class RewindHandler : public GameStateHandler {
public:
    // History per frame (ms) of the HUD buttons and of the keys; positive
    // goes back in time.
    static constexpr float kButtonSpeed = 25.0f;
    static constexpr float kKeySpeed = 10.0f;

    void Start() override;
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;
    void OnKey(int type, int player) override;
    void Render() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    bool IsMoving() const { return m_bMoving; }
    // The step the history took in the last update.
    int GetLastStep() const { return m_nLastStep; }
    bool IsBackHeld() const { return m_bBackHeld; }
    bool IsForwardHeld() const { return m_bForwardHeld; }
    const QanEmitterHandle& GetLoopSound() const { return m_rewindSound; }

private:
    bool m_bCameraWasCinematic = false;
    float m_fSpeed = 0.0f;
    bool m_bMoving = false;
    bool m_bBackHeld = false;
    bool m_bForwardHeld = false;
    QanEmitterHandle m_rewindSound;
    int m_nRunTime = 0;
    int m_nLastStep = 0;
};
