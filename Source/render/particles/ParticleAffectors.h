#pragma once
// Affectors change the particles of one emitter while they live: attraction
// toward (or away from) a point, a force on the velocity, an orbit about a
// centre and a spin of the quad. The emitter calls OnEmit for a particle
// born at the start of its life, OnEmitAtEnd for one born at its end (time
// running backwards) and Affect once per particle update.
#include <cstdint>

#include "render/particles/Particle.h"
#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/vector3d.h"

class ByteStreamReader;
class ParticleEffectSceneNode;

class ParticleAffector : public zorvex::io::IAttributeExchangingObject {
public:
    enum Kind : std::int32_t { kAttraction = 1, kForce = 2, kOrbit = 3, kRotation = 4 };

    ~ParticleAffector() override = default;
    virtual std::int32_t GetKind() const = 0;
    virtual void OnEmit(Particle& particle) = 0;
    virtual void OnEmitAtEnd(Particle& particle) = 0;
    // dt in seconds (negative while time runs backwards); lifeFraction is
    // the particle's age over its life.
    virtual void Affect(float dt, float lifeFraction, Particle& particle) = 0;
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool IsEnabled() const { return m_enabled; }
    virtual float GetLifeStart() const { return 0.f; }
    virtual float GetLifeEnd() const { return 1.f; }
    virtual void Read(ByteStreamReader& reader) = 0;

protected:
    bool m_enabled = true;
};

// A window of the life, both ends included, shared by the force, orbit and
// rotation affectors.
class WindowedAffector : public ParticleAffector {
public:
    float GetLifeStart() const override { return m_lifeStart; }
    float GetLifeEnd() const override { return m_lifeEnd; }
    virtual void SetLifeStart(float start) { m_lifeStart = start; }
    virtual void SetLifeEnd(float end) { m_lifeEnd = end; }

protected:
    WindowedAffector(float lifeStart, float lifeEnd) : m_lifeStart(lifeStart), m_lifeEnd(lifeEnd) {}
    bool InWindow(float fraction) const { return m_lifeStart <= fraction && fraction <= m_lifeEnd; }
    // Two percents (signed 32-bit, divided by 100).
    void ReadWindow(ByteStreamReader& reader);

    float m_lifeStart;
    float m_lifeEnd;
};

class AttractionAffector : public ParticleAffector {
public:
    AttractionAffector(const zorvex::core::vector3df& point, float speed, bool attract, bool axisX, bool axisY,
                       bool axisZ)
        : m_point(point), m_speed(speed), m_axisX(axisX), m_axisY(axisY), m_axisZ(axisZ), m_attract(attract) {}
    std::int32_t GetKind() const override { return kAttraction; }
    void OnEmit(Particle&) override {}
    void OnEmitAtEnd(Particle&) override {}
    void Affect(float dt, float lifeFraction, Particle& particle) override;
    void Read(ByteStreamReader& reader) override;

    virtual void SetPoint(const zorvex::core::vector3df& point) { m_point = point; }
    virtual void SetSpeed(float speed) { m_speed = speed; }
    virtual void SetAttract(bool attract) { m_attract = attract; }
    virtual void SetAxisX(bool on) { m_axisX = on; }
    virtual void SetAxisY(bool on) { m_axisY = on; }
    virtual void SetAxisZ(bool on) { m_axisZ = on; }
    virtual const zorvex::core::vector3df& GetPoint() const { return m_point; }
    virtual float GetSpeed() const { return m_speed; }
    virtual bool GetAttract() const { return m_attract; }
    virtual bool GetAxisX() const { return m_axisX; }
    virtual bool GetAxisY() const { return m_axisY; }
    virtual bool GetAxisZ() const { return m_axisZ; }

private:
    zorvex::core::vector3df m_point;
    float m_speed;
    bool m_axisX, m_axisY, m_axisZ;
    bool m_attract;
};

class ForceAffector : public WindowedAffector {
public:
    ForceAffector(const zorvex::core::vector3df& force, float lifeStart, float lifeEnd)
        : WindowedAffector(lifeStart, lifeEnd), m_force(force) {}
    std::int32_t GetKind() const override { return kForce; }
    void OnEmit(Particle&) override {}
    // Replaces the straight flight to the end of the life by 30 ms steps
    // under the force.
    void OnEmitAtEnd(Particle& particle) override;
    void Affect(float dt, float lifeFraction, Particle& particle) override;
    void Read(ByteStreamReader& reader) override;
    virtual void SetForce(const zorvex::core::vector3df& force) { m_force = force; }
    virtual const zorvex::core::vector3df& GetForce() const { return m_force; }

private:
    zorvex::core::vector3df m_force;
};

class OrbitAffector : public WindowedAffector {
public:
    OrbitAffector(ParticleEffectSceneNode* node, const zorvex::core::vector3df& minSpeed,
                  const zorvex::core::vector3df& maxSpeed, const zorvex::core::vector3df& centre, float lifeStart,
                  float lifeEnd)
        : WindowedAffector(lifeStart, lifeEnd), m_node(node), m_centre(centre), m_minSpeed(minSpeed),
          m_maxSpeed(maxSpeed) {}
    std::int32_t GetKind() const override { return kOrbit; }
    // Draws the particle's speeds: whole degrees from the minimum toward the
    // maximum (the minimum when the range is below one degree).
    void OnEmit(Particle& particle) override;
    void OnEmitAtEnd(Particle& particle) override { OnEmit(particle); }
    void Affect(float dt, float lifeFraction, Particle& particle) override;
    void Read(ByteStreamReader& reader) override;
    virtual void SetCentre(const zorvex::core::vector3df& centre) { m_centre = centre; }
    virtual void SetMinSpeed(const zorvex::core::vector3df& speed) { m_minSpeed = speed; }
    virtual void SetMaxSpeed(const zorvex::core::vector3df& speed) { m_maxSpeed = speed; }
    virtual const zorvex::core::vector3df& GetCentre() const { return m_centre; }
    virtual const zorvex::core::vector3df& GetMinSpeed() const { return m_minSpeed; }
    virtual const zorvex::core::vector3df& GetMaxSpeed() const { return m_maxSpeed; }

private:
    ParticleEffectSceneNode* m_node;
    zorvex::core::vector3df m_centre;
    zorvex::core::vector3df m_minSpeed;
    zorvex::core::vector3df m_maxSpeed;
};

class RotationAffector : public WindowedAffector {
public:
    RotationAffector(std::int32_t minSpeed, std::int32_t maxSpeed, float lifeStart, float lifeEnd)
        : WindowedAffector(lifeStart, lifeEnd), m_minSpeed(minSpeed), m_maxSpeed(maxSpeed) {}
    std::int32_t GetKind() const override { return kRotation; }
    void OnEmit(Particle& particle) override;
    void OnEmitAtEnd(Particle& particle) override;
    void Affect(float dt, float lifeFraction, Particle& particle) override;
    void Read(ByteStreamReader& reader) override;
    virtual void SetMinSpeed(std::int32_t speed) { m_minSpeed = speed; }
    virtual void SetMaxSpeed(std::int32_t speed) { m_maxSpeed = speed; }
    virtual std::int32_t GetMinSpeed() const { return m_minSpeed; }
    virtual std::int32_t GetMaxSpeed() const { return m_maxSpeed; }

private:
    // Whole degrees per second from the minimum toward the maximum, in radians.
    float DrawSpinSpeed() const;

    std::int32_t m_minSpeed;
    std::int32_t m_maxSpeed;
};

// min + (next random value mod (max - min)) in signed 64-bit arithmetic, the
// remainder taking the generator's (non-negative) sign; min itself when the
// two are equal. The generator is drawn only when they differ.
std::int64_t RandomBetween(std::int64_t min, std::int64_t max);
