#pragma once
// A three-phase full-screen fade to black and back: darken, hold, clear.
#include <cstdint>

class ScreenFade {
public:
    ScreenFade() { Reset(); }
    void Reset();
    void Start(int fadeIn, int hold, int fadeOut);
    void Update(int deltaMs);
    // Covers the screen with black at the current alpha once updated.
    void Draw() const;

    bool IsActive() const { return m_active != 0; }
    bool IsDrawn() const { return m_drawn != 0; }
    int GetPhase() const { return m_phase; }
    int GetElapsed() const { return m_elapsed; }
    int GetAlpha() const { return m_alpha; }
    int GetDuration(int phase) const { return phase >= 0 && phase < 3 ? m_durations[phase] : 0; }

private:
    std::uint8_t m_active = 0;
    std::uint8_t m_drawn = 0;
    std::int32_t m_durations[3] = {};
    std::int32_t m_elapsed = 0;
    std::int32_t m_phase = 0;
    std::int32_t m_alpha = 0;
};
