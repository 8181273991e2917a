// Emitter shapes: random birth positions and their bodies in the effect data.
#include "render/particles/EmitterShapes.h"

#include <cmath>

#include "render/particles/ByteStream.h"
#include "zorvex/core/random.h"

using zorvex::core::vector3df;

// Turns draws from the engine's global generator into birth positions and fills each shape from
// the effect data. The position methods take their random amounts from RandomRemainder, which
// draws exactly once per call, even for a divisor of 0, so the number and order of calls decide
// what later users of the generator receive. Create maps a kind to its class and Clone builds on
// it. Each Read takes its fields in stream order; a field added or moved shifts everything read
// after it.
float RandomRemainder(float divisor) {
    const double r = double(zorvex::core::randomNext());
    // A divisor of 0 (an empty axis or range) adds nothing.
    if (divisor == 0.f || !std::isfinite(divisor)) return 0.f;
    // The remainder of the generator's whole value: taken of its nearest
    // float, values above 2^24 lose their low bits, and a box 16 units wide
    // would give its lower edge for nearly every draw.
    const float m = float(std::fmod(r, double(divisor)));
    // Rounding must not reach the divisor, which stays excluded.
    return std::fabs(m) < std::fabs(divisor) ? m : std::nextafter(divisor, 0.f);
}

ParticleEmitterShape* ParticleEmitterShape::Create(std::int32_t kind) {
    switch (kind) {
    case kPoint: return new PointEmitterShape();
    case kBox: return new BoxEmitterShape();
    case kSphere: return new SphereEmitterShape();
    case kRing: return new RingEmitterShape();
    case kCylinder: return new CylinderEmitterShape();
    default: return nullptr;
    }
}

// The casts below hold because Create returns the class that GetKind names. A shape with fields of
// its own needs a branch here, or its copies keep the defaults.
ParticleEmitterShape* ParticleEmitterShape::Clone() const {
    ParticleEmitterShape* copy = Create(GetKind());
    if (!copy) return nullptr;
    copy->m_position = m_position;
    if (const auto* box = dynamic_cast<const BoxEmitterShape*>(this)) {
        static_cast<BoxEmitterShape*>(copy)->SetBox(box->GetBox());
    } else if (const auto* radial = dynamic_cast<const RadialEmitterShape*>(this)) {
        float minimum = 0.f, maximum = 0.f;
        radial->GetRadii(minimum, maximum);
        auto* target = static_cast<RadialEmitterShape*>(copy);
        target->SetMinRadius(minimum);
        target->SetMaxRadius(maximum);
        if (const auto* cylinder = dynamic_cast<const CylinderEmitterShape*>(this))
            static_cast<CylinderEmitterShape*>(copy)->SetHeight(cylinder->GetHeight());
    }
    return copy;
}

void PointEmitterShape::Read(ByteStreamReader& reader) { reader.ReadVector3(m_position.X, m_position.Y, m_position.Z); }

// Each axis is drawn separately from its lower edge: from -8 to 8, a draw of 35 leaves 35 mod 16 =
// 3 and gives -5.
void BoxEmitterShape::GetRandomPosition(vector3df& out) {
    out.X = m_box.MinEdge.X + RandomRemainder(m_box.MaxEdge.X - m_box.MinEdge.X);
    out.Y = m_box.MinEdge.Y + RandomRemainder(m_box.MaxEdge.Y - m_box.MinEdge.Y);
    out.Z = m_box.MinEdge.Z + RandomRemainder(m_box.MaxEdge.Z - m_box.MinEdge.Z);
}

void BoxEmitterShape::Read(ByteStreamReader& reader) {
    reader.ReadVector3(m_position.X, m_position.Y, m_position.Z);
    vector3df size;
    reader.ReadVector3(size.X, size.Y, size.Z);
    // The box stores absolute edges: centre 10 and size 4 give 8 and 12. A later SetPosition
    // therefore does not move the box.
    const vector3df half = size / 2.f;
    m_box.MinEdge = m_position - half;
    m_box.MaxEdge = m_position + half;
}

void RadialEmitterShape::RandomOffset(vector3df& out, bool drawZ) const {
    vector3df d;
    d.X = RandomRemainder(1000.f) - 500.f;
    d.Y = RandomRemainder(1000.f) - 500.f;
    d.Z = drawZ ? RandomRemainder(1000.f) - 500.f : 0.f;
    // Only the direction of the draws survives; the distance comes from the radius draw that
    // follows. With equal radii that draw adds 0 and the particle lands at the minimum radius.
    d.normalize();
    const float r = m_minRadius + RandomRemainder(m_maxRadius - m_minRadius);
    out = m_position + d * r;
}

void SphereEmitterShape::Read(ByteStreamReader& reader) {
    reader.ReadVector3(m_position.X, m_position.Y, m_position.Z);
    m_minRadius = reader.ReadF32();
    m_maxRadius = reader.ReadF32();
}

void RingEmitterShape::Read(ByteStreamReader& reader) {
    reader.ReadVector3(m_position.X, m_position.Y, m_position.Z);
    m_minRadius = reader.ReadF32();
    m_maxRadius = reader.ReadF32();
}

void CylinderEmitterShape::GetRandomPosition(vector3df& out) {
    // The ring offset leaves Z at the position's own Z, so the height draw is the only thing that
    // raises it; a height of 0 gives a plain ring.
    RandomOffset(out, false);
    out.Z = out.Z + RandomRemainder(m_height);
}

void CylinderEmitterShape::Read(ByteStreamReader& reader) {
    reader.ReadVector3(m_position.X, m_position.Y, m_position.Z);
    m_minRadius = reader.ReadF32();
    m_maxRadius = reader.ReadF32();
    m_height = reader.ReadF32();
}
