#pragma once
// The finish orbit (screen 63): the cars drive on under the AI while the
// camera swings round the player's car, then the debriefing follows.
#include <vector>

#include "states/GameStateHandler.h"

class FinishOrbitHandler : public GameStateHandler {
public:
    static constexpr int kLengthMs = 5000;
    static constexpr float kMaxAngle = 155.0f;

    void Start() override;
    void Update(int dtMs) override;
    void Stop() override;

    int GetRemaining() const { return m_nRemaining; }
    float GetAngle() const { return m_fAngle; }
    float GetBlend() const { return m_fBlend; }

private:
    int m_nRemaining = 0;
    float m_fAngle = 0.0f;
    float m_fBlend = 0.0f;
    int m_nSavedCamera = 0;
    // The racers' controller types before the orbit, by racer index.
    std::vector<int> m_savedControllers;
};

// Both finish screens: the sound of the finish and the finish-presentation
// flag, with the traffic gone; the win or lose music too unless the caller
// chooses it itself.
void StartFinishPresentation(bool withMusic = true);
// The win music when the player's car leads, the lose music otherwise.
void PlayFinishMusic(bool won);
void StopFinishPresentation();
