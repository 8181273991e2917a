#pragma once
// The countdowns before driving starts: both put the race back to its start,
// hold the cars while a countdown runs with its cues (digits and sounds), and
// hand over to driving (screen 52). The multiplayer one (screen 47) counts
// 4 s, the single-player one (screen 51) 5.5 s.
#include "states/GameStateHandler.h"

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
    // The race back to its start: flags, sounds, music, traffic, level
    // objects, racers, camera and rewinds.
    void ResetRace();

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
