/*
 * Runs a timed fade through three phases, turning elapsed milliseconds into the alpha of a black
 * fill. Start arms it, Update advances the time and computes the alpha, and Draw paints only after
 * an Update has followed the Start, so an alpha left from an earlier fade is not shown.
 */
#include "application/ScreenFade.h"

#include "render/RaceSceneManager.h"

namespace {
int ToAlpha(float value) {
    // The negated test also sends NaN to 0, which a plain value <= 0 would let through.
    if (!(value > 0.0f)) return 0;
    if (value > 255.0f) return 255;
    return static_cast<int>(value);
}
} // namespace

void ScreenFade::Reset() {
    m_active = 0;
    m_drawn = 0;
    m_durations[0] = m_durations[1] = m_durations[2] = 0;
}

void ScreenFade::Start(int fadeIn, int hold, int fadeOut) {
    m_active = 1;
    m_drawn = 0;
    m_elapsed = 0;
    m_phase = 0;
    m_durations[0] = fadeIn;
    m_durations[1] = hold;
    m_durations[2] = fadeOut;
}

void ScreenFade::Update(int deltaMs) {
    // The unsigned cast makes a negative step huge, so one test drops both negative steps and
    // those above 9999 ms.
    if (!m_active || static_cast<std::uint32_t>(deltaMs) > 9999u) return;
    m_elapsed += deltaMs;
    // One update moves on by one phase at most, and the time beyond the duration is dropped. With
    // a fade-in of 500, elapsed 250 gives alpha 127, 500 still gives 255 in phase 0, and 501
    // starts the hold at elapsed 0.
    if (m_phase >= 0 && m_phase < 3 && m_elapsed > m_durations[m_phase]) {
        m_elapsed = 0;
        ++m_phase;
    }
    if (m_phase > 2) m_active = 0;
    m_drawn = 1;
    switch (m_phase) {
    case 0:
        // A zero-length ramp with no time spent in it is still fully clear.
        m_alpha = m_durations[0] > 0 ? ToAlpha(255.0f * m_elapsed / m_durations[0]) : 0;
        break;
    case 1:
        m_alpha = 255;
        break;
    case 2:
        m_alpha = m_durations[2] > 0 ? ToAlpha(255.0f * (1.0f - static_cast<float>(m_elapsed) / m_durations[2]))
                                     : 255;
        break;
    default:
        break;
    }
}

void ScreenFade::Draw() const {
    if (!m_active || !m_drawn) return;
    if (RaceSceneManager* scene = GetRaceSceneManager())
        scene->DrawColorFill(zorvex::video::SColor(static_cast<zorvex::u32>(m_alpha), 0, 0, 0));
}
