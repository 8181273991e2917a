// The four particle affectors.
#include "render/particles/ParticleAffectors.h"

#include <cmath>

#include "render/particles/ByteStream.h"
#include "render/particles/EmitterShapes.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "zorvex/core/random.h"

using zorvex::core::vector3df;

namespace {
// Moves, accelerates, orbits and spins single particles with settings read from the effect data.
// Orbit and rotation draw a particle's speed in their emit methods and Affect scales it by dt, so
// the emit call has to come before the first update. Attraction and orbit write the position
// directly, while the force's Affect changes only the velocity and leaves the movement to the
// caller. Force, orbit and rotation do nothing in Affect outside their life window.
constexpr float kDegToRad = 0.017453292f;
constexpr double kPi = 3.14159265358979323846;
// In seconds; at 0.03 s a step this limits the loop in ForceAffector::OnEmitAtEnd to about 20000
// steps.
constexpr float kMaxSteppedLife = 600.f;

// Only the value 1 means on; any other value, such as 2 or -1, reads as off.
bool ReadFlag(ByteStreamReader& reader) { return reader.ReadS8() == 1; }
// The cast to signed keeps negative percents negative; a stored 25 becomes 0.25.
float ReadPercent(ByteStreamReader& reader) { return float(std::int32_t(reader.ReadU32())) / 100.f; }
} // namespace

// With min 10 and max 15, a draw of 23 gives 10 + 23 mod 5 = 13; max itself is not reached. The
// early return also avoids a remainder by zero.
std::int64_t RandomBetween(std::int64_t min, std::int64_t max) {
    if (min == max) return min;
    const std::int64_t r = zorvex::core::randomNext();
    return min + r % (max - min);
}

void WindowedAffector::ReadWindow(ByteStreamReader& reader) {
    m_lifeStart = ReadPercent(reader);
    m_lifeEnd = ReadPercent(reader);
}

// ---- attraction ----

void AttractionAffector::Affect(float dt, float, Particle& particle) {
    if (!m_enabled) return;
    vector3df d = m_point - particle.position;
    d.normalize();
    d *= m_speed * dt;
    if (!m_attract) d = -d;
    // The step is normalised over all three axes before the switches apply, so an axis turned off
    // loses its share and the others do not speed up. For an offset of (3, 4, 0) and a step of 1,
    // X moves 0.6 whether or not Y is on.
    if (m_axisX) particle.position.X += d.X;
    if (m_axisY) particle.position.Y += d.Y;
    if (m_axisZ) particle.position.Z += d.Z;
}

void AttractionAffector::Read(ByteStreamReader& reader) {
    reader.ReadVector3(m_point.X, m_point.Y, m_point.Z);
    m_speed = reader.ReadF32();
    m_attract = ReadFlag(reader);
    m_axisX = ReadFlag(reader);
    m_axisY = ReadFlag(reader);
    m_axisZ = ReadFlag(reader);
}

// ---- force ----

void ForceAffector::Affect(float dt, float lifeFraction, Particle& particle) {
    if (!m_enabled || !InWindow(lifeFraction)) return;
    particle.velocity += m_force * dt;
}

void ForceAffector::OnEmitAtEnd(Particle& particle) {
    // Past ten minutes the 30 ms steps stop advancing a float counter long
    // before the end (and would take millions of steps): such a particle
    // keeps its straight flight.
    if (!(particle.life <= kMaxSteppedLife)) return;
    // Takes back the straight flight already in the position, so the loop can start from the birth
    // place. Velocity is per millisecond and life in seconds, hence the 1000: 0.01 over 2 s is 20
    // units.
    particle.position -= particle.velocity * (1000.f * particle.life);
    for (float s = 0.f; s < particle.life;) {
        s = s + 0.03f;
        // The velocity changes before the position, so each step already moves with the force it
        // has just received. A life of 0 never enters the loop, and the division is not reached.
        if (InWindow(s / particle.life)) particle.velocity += m_force * 0.03f;
        particle.position += particle.velocity * 30.f;
    }
}

void ForceAffector::Read(ByteStreamReader& reader) {
    reader.ReadVector3(m_force.X, m_force.Y, m_force.Z);
    ReadWindow(reader);
}

// ---- orbit ----

void OrbitAffector::OnEmit(Particle& particle) {
    particle.orbitSpeed = m_minSpeed;
    for (int axis = 0; axis < 3; ++axis) {
        // Indexing from X relies on the vector holding X, Y and Z as adjacent floats.
        const float minimum = (&m_minSpeed.X)[axis];
        const float range = (&m_maxSpeed.X)[axis] - minimum;
        if (!(std::fabs(range) > 0.000001f)) continue;
        // Drawn before the check below, so a range under one degree still uses up a value; only a
        // range of practically zero draws nothing.
        const std::int32_t r = zorvex::core::randomNext();
        // Below one degree (or beyond what an integer holds) the range gives
        // no whole step: the speed stays at the minimum.
        if (!(std::fabs(range) >= 1.f && std::fabs(range) < 2147483648.f)) continue;
        // At least 1 in magnitude after the check, so the remainder never divides by zero. From 10
        // to 40 a draw of 95 leaves 5 and gives 15; from 40 to 10 it gives 35.
        const std::int64_t n = std::int64_t(range);
        const float k = float(r % n);
        (&particle.orbitSpeed.X)[axis] = range > 0.f ? minimum + std::fabs(k) : minimum - std::fabs(k);
    }
}

void OrbitAffector::Affect(float dt, float lifeFraction, Particle& particle) {
    if (!m_enabled || !InWindow(lifeFraction)) return;
    vector3df c = m_centre;
    if (m_node) {
        if (ParticleEmitterShape* shape = m_node->GetEmitterShape()) {
            // The centre is relative to the emitter shape. The shape's position has to be added
            // before the node's transformation, which then carries both into world space.
            c += shape->GetPosition();
            if (m_node->GetWorldSpace()) m_node->getAbsoluteTransformation().transformVect(c);
        }
    }
    const vector3df a = particle.orbitSpeed * dt;
    vector3df& p = particle.position;
    // Turns the coordinates (first, second) about the centre by `degrees`.
    auto turn = [](float degrees, float& first, float& second, float centreFirst, float centreSecond) {
        if (!(std::fabs(degrees) > 0.000001f)) return;
        const double rad = double(degrees) * (kPi / 180.0);
        const float cs = float(std::cos(rad)), sn = float(std::sin(rad));
        // Both offsets are taken before either coordinate is written, since the second result
        // needs the old first one. At 90 degrees an offset of (1, 0) becomes (0, 1).
        const float u = first - centreFirst, v = second - centreSecond;
        first = centreFirst + (u * cs - v * sn);
        second = centreSecond + (u * sn + v * cs);
    };
    // The turns run one after another, each on the result of the last, so changing their order
    // changes the path. About Y, a positive angle turns +X toward +Z.
    turn(a.X, p.Y, p.Z, c.Y, c.Z);
    turn(a.Y, p.X, p.Z, c.X, c.Z);
    turn(a.Z, p.X, p.Y, c.X, c.Y);
}

void OrbitAffector::Read(ByteStreamReader& reader) {
    reader.ReadVector3(m_centre.X, m_centre.Y, m_centre.Z);
    reader.ReadVector3(m_minSpeed.X, m_minSpeed.Y, m_minSpeed.Z);
    reader.ReadVector3(m_maxSpeed.X, m_maxSpeed.Y, m_maxSpeed.Z);
    ReadWindow(reader);
}

// ---- rotation ----

float RotationAffector::DrawSpinSpeed() const {
    // Widened first, because the difference of two 32-bit speeds may not fit in 32 bits.
    const std::int64_t d = std::int64_t(m_maxSpeed) - std::int64_t(m_minSpeed);
    std::int64_t speed = m_minSpeed;
    if (d != 0) {
        const std::int64_t r = zorvex::core::randomNext();
        // The remainder is never negative, so the sign of d picks the direction: from 90 to 0, a
        // draw of 100 leaves 10 and gives 80 degrees, about 1.396 radians.
        speed = d > 0 ? m_minSpeed + r % d : m_minSpeed - r % d;
    }
    return float(speed) * kDegToRad;
}

void RotationAffector::OnEmit(Particle& particle) {
    particle.spinSpeed = DrawSpinSpeed();
    particle.spin = 0.f;
}

void RotationAffector::OnEmitAtEnd(Particle& particle) {
    particle.spinSpeed = DrawSpinSpeed();
    particle.spin = particle.spinSpeed;
}

void RotationAffector::Affect(float dt, float lifeFraction, Particle& particle) {
    if (!m_enabled || !InWindow(lifeFraction)) return;
    // A negative dt unwinds the spin at the same rate.
    particle.spin += particle.spinSpeed * dt;
}

void RotationAffector::Read(ByteStreamReader& reader) {
    m_minSpeed = std::int32_t(reader.ReadU32());
    m_maxSpeed = std::int32_t(reader.ReadU32());
    ReadWindow(reader);
}
