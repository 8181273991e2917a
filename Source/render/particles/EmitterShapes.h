#pragma once
// Where an emitter's particles are born: a point, an axis-aligned box, a
// spherical shell, a flat ring or a cylinder. Each draws its positions from
// the engine's global random generator and reads its body from the effect
// data.
#include <cstdint>

#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector3d.h"

class ByteStreamReader;

class ParticleEmitterShape : public zorvex::io::IAttributeExchangingObject {
public:
    enum Kind : std::int32_t { kPoint = 0, kBox = 1, kSphere = 2, kRing = 3, kCylinder = 4 };

    ~ParticleEmitterShape() override = default;
    // Writes the three coordinates of `out` and nothing else.
    virtual void GetRandomPosition(zorvex::core::vector3df& out) = 0;
    virtual std::int32_t GetReserved() const { return 0; }
    virtual std::int32_t GetKind() const = 0;
    virtual void Read(ByteStreamReader& reader) = 0;

    const zorvex::core::vector3df& GetPosition() const { return m_position; }
    void SetPosition(const zorvex::core::vector3df& position) { m_position = position; }

    // A new shape of the kind with default fields (one reference held by the
    // caller); null for a kind outside 0 to 4.
    static ParticleEmitterShape* Create(std::int32_t kind);
    // A new shape of the same kind with the same fields.
    ParticleEmitterShape* Clone() const;

protected:
    zorvex::core::vector3df m_position;
};

class PointEmitterShape : public ParticleEmitterShape {
public:
    explicit PointEmitterShape(const zorvex::core::vector3df& position = {}) { m_position = position; }
    void GetRandomPosition(zorvex::core::vector3df& out) override { out = m_position; }
    std::int32_t GetKind() const override { return kPoint; }
    void Read(ByteStreamReader& reader) override;
};

class BoxEmitterShape : public ParticleEmitterShape {
public:
    explicit BoxEmitterShape(const zorvex::core::aabbox3d<float>& box = zorvex::core::aabbox3d<float>(0.f, 0.f, 0.f,
                                                                                                        0.f, 0.f, 0.f))
        : m_box(box) {}
    void GetRandomPosition(zorvex::core::vector3df& out) override;
    std::int32_t GetKind() const override { return kBox; }
    // Centre and size; the position keeps the centre.
    void Read(ByteStreamReader& reader) override;
    virtual void SetBox(const zorvex::core::aabbox3d<float>& box) { m_box = box; }
    virtual const zorvex::core::aabbox3d<float>& GetBox() const { return m_box; }

private:
    zorvex::core::aabbox3d<float> m_box;
};

// The radii shared by the sphere, the ring and the cylinder.
class RadialEmitterShape : public ParticleEmitterShape {
public:
    void GetRadii(float& minimum, float& maximum) const {
        minimum = m_minRadius;
        maximum = m_maxRadius;
    }
    void SetMinRadius(float radius) { m_minRadius = radius; }
    void SetMaxRadius(float radius) { m_maxRadius = radius; }

protected:
    // A direction of whole numbers in [-500, 500) on the axes drawn
    // (z only when asked), normalised, times a radius in [min, max).
    void RandomOffset(zorvex::core::vector3df& out, bool drawZ) const;

    float m_minRadius = 0.f;
    float m_maxRadius = 0.f;
};

class SphereEmitterShape : public RadialEmitterShape {
public:
    explicit SphereEmitterShape(const zorvex::core::vector3df& position = {}) { m_position = position; }
    void GetRandomPosition(zorvex::core::vector3df& out) override { RandomOffset(out, true); }
    std::int32_t GetKind() const override { return kSphere; }
    void Read(ByteStreamReader& reader) override;
};

// Points in the plane through the position parallel to X and Y.
class RingEmitterShape : public RadialEmitterShape {
public:
    explicit RingEmitterShape(const zorvex::core::vector3df& position = {}) { m_position = position; }
    void GetRandomPosition(zorvex::core::vector3df& out) override { RandomOffset(out, false); }
    std::int32_t GetKind() const override { return kRing; }
    void Read(ByteStreamReader& reader) override;
};

// The ring, extended along +Z by up to the height.
class CylinderEmitterShape : public RadialEmitterShape {
public:
    explicit CylinderEmitterShape(const zorvex::core::vector3df& position = {}) { m_position = position; }
    void GetRandomPosition(zorvex::core::vector3df& out) override;
    std::int32_t GetKind() const override { return kCylinder; }
    void Read(ByteStreamReader& reader) override;
    float GetHeight() const { return m_height; }
    void SetHeight(float height) { m_height = height; }

private:
    float m_height = 0.f;
};

// The floating-point remainder of the engine generator's next value by
// `divisor`, below the divisor in magnitude (0 for a divisor of 0).
float RandomRemainder(float divisor);
