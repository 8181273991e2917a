#pragma once
// The screens between the track load and driving: the countdowns, which put
// the race back to its start, hold the cars while a countdown runs with its
// cues (digits and sounds) and hand over to driving (screen 52) - the
// multiplayer one (screen 47) counts 4 s, the single-player one (screen 51)
// 5.5 s; the track preview (screen 48), which lets the AI drive until a key
// or a tap; and the start camera (screens 49 and 50), which holds the cars on
// their grid dummies while the camera set's start animation plays.
#include <vector>

#include "states/GameStateHandler.h"

// How a start screen puts the race back to its start.
enum class RaceResetKind { kCountdown, kResetCountdown, kStartCamera };
void ResetRaceForStart(RaceResetKind kind);
// The end of a start screen: the halt lowered, the camera reset, the
// controls enabled, the cars' touches forgotten, the sound groups back and
// the start sound.
void EndRaceStart();

class RaceCountdown : public GameStateHandler {
public:
    void Start() override;
    void Update(int dtMs) override;
    void Render() override;
    void Stop() override;

    int GetCountdown() const { return m_nCountdown; }
    // The cues of 3.5 s, 2.5 s, 1.5 s and 0.2 s that have sounded.
    bool HasCued(int i) const { return i >= 0 && i < 4 && m_bCued[i]; }
    // The digit frame the render paints; -1 above 3.5 s.
    static int DigitFrame(int countdownMs);

protected:
    explicit RaceCountdown(bool multiplayer) : m_bMultiplayer(multiplayer) {}
    ~RaceCountdown() = default;

    bool m_bMultiplayer;
    bool m_bCued[4] = {};
    int m_nCountdown = 0;
};

class CountdownHandler : public RaceCountdown {
public:
    static constexpr int kCountdownMs = 3500 + 500;
    CountdownHandler() : RaceCountdown(true) {}
};

class ResetCountdownHandler : public RaceCountdown {
public:
    static constexpr int kCountdownMs = 3500 + 2000;
    ResetCountdownHandler() : RaceCountdown(false) {}
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;
};

class TrackPreviewHandler : public GameStateHandler {
public:
    void Init() override;
    void Start() override;
    void OnKey(int type, int player) override;
    void OnTouch(int type, int x, int y, int id) override;
    void Stop() override;

private:
    // The racers' controller types at the latest start.
    std::vector<int> m_savedControllers;
};

class RaceStartCameraHandler : public GameStateHandler {
public:
    void Start() override;
    void Update(int dtMs) override;
    void OnTouch(int type, int x, int y, int id) override;
    void OnRaceEnd() override;
    void Stop() override;
};
