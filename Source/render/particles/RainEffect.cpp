// The weather effect: rain and snow groups and the fog curve.
#include "render/particles/RainEffect.h"
#include "cars/RaceCar.h"

#include <algorithm>

#include "application/Game.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "world/RaceWorld.h"
#include "zorvex/video/IVideoDriver.h"

using zorvex::video::SColor;

RainEffect::RainEffect() {
    auto key = [](float intensity, float start, float range, SColor colour) {
        FogKey k;
        SetColoredPoint(k, intensity, start, range, colour);
        return k;
    };
    m_fogKeys = {key(0.0f, 1.0f, 1.0f, SColor(255, 0, 0, 0)), key(0.33f, 0.9f, 0.95f, SColor(255, 153, 153, 153)),
                 key(0.66f, 0.8f, 0.7f, SColor(255, 136, 136, 136)), key(1.0f, 0.5f, 0.5f, SColor(255, 102, 102, 102))};
    m_currentKey = key(0.0f, 1.0f, 1.0f, SColor(255, 255, 255, 255));
}

void RainEffect::Load() {
    if (m_loaded) return;
    m_racer = GetRacer(-1);
    zorvex::scene::ISceneNode* node = m_racer ? m_racer->GetSceneNode() : nullptr;
    static const char* const kNames[2] = {"Rain", "Snow"};
    for (int kind = 0; kind < 2; ++kind) {
        m_groups[kind].SetParent(node);
        m_groups[kind].Load(kNames[kind], false);
    }
    m_loaded = true;
    // Gives m_currentKey its value for the present fade before the first Update writes the fog.
    EvaluateCurve();
}

void RainEffect::Start(std::int32_t kind) {
    if (kind != 0 && kind != 1) return;
    // Stop comes before m_activeKind changes because it acts on the old kind. A kind outside 0 and
    // 1 has already returned, so it leaves the running group alone.
    Stop();
    m_activeKind = kind;
    EffectGroup& group = m_groups[kind];
    group.ResetEmitters(false);
    for (ParticleEffectSceneNode* node : group.GetNodes()) {
        node->SetWorldSpace(true);
        node->SetCullBehindCamera(true);
    }
    group.SetVisible(true);
}

void RainEffect::Stop() {
    if (m_activeKind < 0) return;
    m_groups[m_activeKind].StopEmitters(true);
    m_savedKind = m_activeKind;
    m_activeKind = -1;
}

void RainEffect::Restart() {
    if (m_activeKind >= 0) m_groups[m_activeKind].ResetEmitters(false);
}

void RainEffect::UpdateGroup() {
    if (m_activeKind >= 0 && m_racer) m_groups[m_activeKind].Update(0.0f);
}

void RainEffect::FadeTo(float intensity, std::int32_t milliseconds) {
    if (!m_enabled) {
        m_restoreIntensity = intensity;
        return;
    }
    m_restoreIntensity = m_fade.Value();
    // Starts from the value reached so far, so a fade begun in the middle of another makes no
    // jump: halfway from 0 to 1 the new one begins at 0.5. It must be read before to, elapsed and
    // duration change.
    m_fade.from = m_fade.Value();
    m_fade.to = intensity;
    m_fade.elapsed = 0;
    m_fade.duration = milliseconds;
    EvaluateCurve();
}

void RainEffect::SetEnabled(bool on, std::int32_t milliseconds) {
    if (on == m_enabled) return;
    if (on) {
        FadeTo(m_restoreIntensity, milliseconds);
        Start(m_savedKind);
    } else {
        // m_enabled is still true here, so FadeTo saves the present intensity and begins the fade
        // instead of returning early.
        FadeTo(0.f, milliseconds);
        Stop();
    }
    m_enabled = on;
}

std::int32_t RainEffect::Update(std::int32_t dtMs) {
    // Tested before the step, so the frame that reaches the end still evaluates the curve: 990 of
    // 1000 ms plus 16 is cut to 1000 and gives the target.
    m_fade.running = m_fade.elapsed != m_fade.duration;
    const std::int64_t next = std::int64_t(m_fade.elapsed) + dtMs;
    m_fade.elapsed = std::int32_t(std::min<std::int64_t>(next, m_fade.duration));
    if (m_fade.running) EvaluateCurve();
    ApplyFog();
    return m_activeKind;
}

void RainEffect::SetBaseFogColor(SColor colour) { m_fogKeys[0].colour = colour; }

void RainEffect::EvaluateCurve() {
    const float v = m_fade.Value();
    for (std::size_t i = 1; i < m_fogKeys.size(); ++i) {
        // Takes the first key at or above the intensity, so 0.5 blends keys 1 and 2 at (0.5 -
        // 0.33) / 0.33, about 0.52. Above the last key nothing matches and m_currentKey stays.
        if (m_fogKeys[i].x - v >= 0.f) {
            const FogKey& k1 = m_fogKeys[i - 1];
            const FogKey& k2 = m_fogKeys[i];
            LerpColoredPoint(k1, k2, (v - k1.x) / (k2.x - k1.x), m_currentKey);
            return;
        }
    }
}

void RainEffect::ApplyFog() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    // Key 0 (1.0, 1.0) gives fog from 50 to 1000, the last key (0.5, 0.5) from 25 to 500.
    const float start = m_currentKey.y * 50.f;
    const float end = start + m_currentKey.z * 950.f;
    driver->setFogColor(0, m_currentKey.colour);
    driver->setFogStartEnd(0, zorvex::core::vector2d<float>(start, end));
}
