#pragma once
// The weather of a race: two effect groups, "Rain" and "Snow", that follow
// the local player's car, one of which runs at a time, and the race fog
// driven through a four-key curve of a weather intensity that fades over
// time.
#include <cstdint>
#include <vector>

#include "application/GameUtils.h"
#include "render/particles/EffectGroup.h"

class RaceCar;

// A value moving linearly from one number to another over a time (ms).
struct WeatherFade {
    bool running = true;
    float from = 0.f;
    float to = 0.f;
    std::int32_t elapsed = 0;
    std::int32_t duration = 0;
    float Value() const { return duration == 0 ? to : from + (to - from) * float(elapsed) / float(duration); }
};

// x: intensity, y: fog start scale, z: fog range scale, and the fog colour.
using FogKey = ColoredPoint;

class WeatherEffect {
public:
    virtual ~WeatherEffect() = default;
};

class RainEffect : public WeatherEffect {
public:
    RainEffect();
    ~RainEffect() override = default;

    // Once: parents both groups to the local car's scene node and loads them
    // hidden, then evaluates the curve.
    void Load();
    // Kind 0 (rain) or 1 (snow); other values change nothing.
    void Start(std::int32_t kind);
    void Stop();
    void Restart();
    // Steps the running group with no time (it follows its parent).
    void UpdateGroup();
    void FadeTo(float intensity, std::int32_t milliseconds);
    void SetEnabled(bool on, std::int32_t milliseconds);
    // Advances the fade and writes the fog; returns the running kind.
    std::int32_t Update(std::int32_t dtMs);
    void SetBaseFogColor(zorvex::video::SColor colour);
    std::int32_t GetActiveKind() const { return m_activeKind; }

    // For inspection.
    const FogKey& GetCurrentKey() const { return m_currentKey; }
    const WeatherFade& GetFade() const { return m_fade; }
    std::int32_t GetSavedKind() const { return m_savedKind; }
    bool IsLoaded() const { return m_loaded; }
    bool IsEnabled() const { return m_enabled; }
    EffectGroup& GetGroup(int kind) { return m_groups[kind]; }

private:
    void EvaluateCurve();
    void ApplyFog();

    std::int32_t m_activeKind = -1;
    EffectGroup m_groups[2];
    bool m_loaded = false;
    RaceCar* m_racer = nullptr;
    WeatherFade m_fade;
    std::vector<FogKey> m_fogKeys;
    FogKey m_currentKey;
    float m_restoreIntensity = 0.f;
    std::int32_t m_savedKind = -1;
    bool m_enabled = true;
};
