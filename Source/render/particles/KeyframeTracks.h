#pragma once
// Curves over a particle's life (0 = birth, 1 = death): colour, size and
// velocity, each a list of keys evaluated piecewise linearly. The value of
// the first two keys is always the particle's own starting value.
#include <cstdint>
#include <vector>

#include "zorvex/core/vector2d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/SColor.h"

class ByteStreamReader;

// Red, green, blue and alpha from 0 to 255.
struct ParticleColorValue {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
};

// a + (b - a) / span × x, component by component: the slope first, then
// the time past the key.
inline ParticleColorValue TrackStep(const ParticleColorValue& a, const ParticleColorValue& b, float span, float x) {
    return {a.r + (b.r - a.r) / span * x, a.g + (b.g - a.g) / span * x, a.b + (b.b - a.b) / span * x,
            a.a + (b.a - a.a) / span * x};
}
inline zorvex::core::vector2df TrackStep(const zorvex::core::vector2df& a, const zorvex::core::vector2df& b, float span,
                                         float x) {
    return zorvex::core::vector2df(a.X + (b.X - a.X) / span * x, a.Y + (b.Y - a.Y) / span * x);
}
inline zorvex::core::vector3df TrackStep(const zorvex::core::vector3df& a, const zorvex::core::vector3df& b, float span,
                                         float x) {
    return zorvex::core::vector3df(a.X + (b.X - a.X) / span * x, a.Y + (b.Y - a.Y) / span * x,
                                   a.Z + (b.Z - a.Z) / span * x);
}

template <class Value>
class KeyframeTrack {
public:
    void Clear() {
        m_times.clear();
        m_values.clear();
    }
    // The key count, then per key its time and value components. A count
    // of 0 or below, or a count beyond the bytes left, leaves the track
    // empty (the latter also sets the reader's error).
    void Read(ByteStreamReader& reader);
    void CopyFrom(const KeyframeTrack& other) {
        m_times = other.m_times;
        m_values = other.m_values;
    }
    std::int32_t GetKeyCount() const { return std::int32_t(m_times.size()); }
    float GetTime(std::int32_t key) const { return m_times[std::size_t(key)]; }
    const Value& GetValue(std::int32_t key) const { return m_values[std::size_t(key)]; }
    void AddKey(float time, const Value& value) {
        m_times.push_back(time);
        m_values.push_back(value);
    }

    // The value at life fraction t; `own` stands for the first two keys.
    void Evaluate(float t, Value& out, const Value& own) const {
        const std::int32_t count = GetKeyCount();
        if (count == 0) {
            out = own;
            return;
        }
        std::int32_t i = count - 1;
        while (i >= 0 && t < m_times[std::size_t(i)]) --i;
        auto value = [&](std::int32_t k) -> const Value& { return k < 2 ? own : m_values[std::size_t(k)]; };
        if (i == count - 1) {
            out = value(i);
            return;
        }
        if (i < 0) {
            out = own;
            return;
        }
        const float span = m_times[std::size_t(i + 1)] - m_times[std::size_t(i)];
        out = span != 0.f ? TrackStep(value(i), value(i + 1), span, t - m_times[std::size_t(i)]) : value(i);
    }

private:
    static Value ReadValue(ByteStreamReader& reader);

    std::vector<float> m_times;
    std::vector<Value> m_values;
};

using ColorKeyframeTrack = KeyframeTrack<ParticleColorValue>;
using SizeKeyframeTrack = KeyframeTrack<zorvex::core::vector2df>;

class VelocityKeyframeTrack : public KeyframeTrack<zorvex::core::vector3df> {
public:
    // Sum over i < steps of Evaluate(i / steps) × 30: the displacement over
    // a life of steps × 30 ms.
    zorvex::core::vector3df Integrate(std::int32_t steps, const zorvex::core::vector3df& own) const;
};

// A colour's channels as floats, and back (each truncated to its low 8 bits).
ParticleColorValue ToColorValue(zorvex::video::SColor colour);
zorvex::video::SColor FromColorValue(const ParticleColorValue& value);
