// Reading the keyframe tracks and their per-type arithmetic.
#include "render/particles/KeyframeTracks.h"

#include "render/particles/ByteStream.h"

using zorvex::core::vector2df;
using zorvex::core::vector3df;

// Loads the keyframe lists for colour, size and velocity, sums a velocity curve over a life and
// converts colours to and from floats. Read is one template for the three value types; the
// ReadValue and kKeyBytes specialisations supply what differs and must agree on the bytes per key.
// The specialisations have to stand before the explicit instantiations, which make Read available
// to other source files.
template <>
ParticleColorValue KeyframeTrack<ParticleColorValue>::ReadValue(ByteStreamReader& reader) {
    ParticleColorValue v;
    v.r = reader.ReadF32();
    v.g = reader.ReadF32();
    v.b = reader.ReadF32();
    v.a = reader.ReadF32();
    return v;
}
template <>
vector2df KeyframeTrack<vector2df>::ReadValue(ByteStreamReader& reader) {
    // Read into a local first: the evaluation order of two reads in one argument list is
    // unspecified, and the components could swap.
    const float w = reader.ReadF32();
    return vector2df(w, reader.ReadF32());
}
template <>
vector3df KeyframeTrack<vector3df>::ReadValue(ByteStreamReader& reader) {
    vector3df v;
    reader.ReadVector3(v.X, v.Y, v.Z);
    return v;
}

namespace {
// Bytes of one key: 4 for the time plus 4 per component, so a colour takes 4 + 4 × 4 = 20. A new
// value type needs its own entry, since the general one counts the time alone.
template <class Value>
constexpr std::uint32_t kKeyBytes = 4;
template <>
constexpr std::uint32_t kKeyBytes<ParticleColorValue> = 20;
template <>
constexpr std::uint32_t kKeyBytes<vector2df> = 12;
template <>
constexpr std::uint32_t kKeyBytes<vector3df> = 16;
} // namespace

template <class Value>
void KeyframeTrack<Value>::Read(ByteStreamReader& reader) {
    Clear();
    const std::int32_t count = std::int32_t(reader.ReadU32());
    if (count <= 0) return;
    // A count the remaining bytes cannot hold is a broken record: nothing
    // is allocated for it.
    if (std::uint64_t(count) * kKeyBytes<Value> > reader.Remaining()) {
        reader.SetError();
        return;
    }
    m_times.reserve(std::size_t(count));
    m_values.reserve(std::size_t(count));
    // Both lists grow together, because Evaluate uses one index for a key's time and its value.
    for (std::int32_t k = 0; k < count; ++k) {
        m_times.push_back(reader.ReadF32());
        m_values.push_back(ReadValue(reader));
    }
}

template class KeyframeTrack<ParticleColorValue>;
template class KeyframeTrack<vector2df>;
template class KeyframeTrack<vector3df>;

// Samples the start of each 30 ms step: 4 steps read the curve at 0, 0.25, 0.5 and 0.75, never at
// 1. Steps of 0 or below return zero without dividing.
vector3df VelocityKeyframeTrack::Integrate(std::int32_t steps, const vector3df& own) const {
    vector3df sum(0.f, 0.f, 0.f);
    for (std::int32_t i = 0; i < steps; ++i) {
        vector3df v;
        Evaluate(float(i) / float(steps), v, own);
        sum += v * 30.f;
    }
    return sum;
}

ParticleColorValue ToColorValue(zorvex::video::SColor colour) {
    return {float(colour.getRed()), float(colour.getGreen()), float(colour.getBlue()), float(colour.getAlpha())};
}

zorvex::video::SColor FromColorValue(const ParticleColorValue& value) {
    auto channel = [](float f) {
        // Truncated toward zero, then its low 8 bits; values no integer can
        // hold count as 0.
        if (!(f > -2147483648.f && f < 2147483648.f)) return 0u;
        // Wraps instead of clamping: 300.7 becomes 300 and then 44, and -1 becomes 255.
        return std::uint32_t(std::int32_t(f)) & 0xFFu;
    };
    return zorvex::video::SColor(channel(value.a), channel(value.r), channel(value.g), channel(value.b));
}
