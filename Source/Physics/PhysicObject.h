#pragma once
// PhysicObject: the game-side rigid object. A world position, an Euler
// rotation (radians, each component kept in [0, 2*pi)), layered velocities
// (a persistent base velocity, a decaying impulse velocity and a one-step
// velocity; a persistent angular velocity per 33-ms frame and a one-step one
// per second), the step length, and a collision box that follows position and
// rotation. Local/world conversions use the heading alone.
#include "Physics/OrientedBox.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

class PhysicObject {
public:
    using vector3df = zorvex::core::vector3df;
    using matrix4 = zorvex::core::CMatrix4<float>;

    PhysicObject();
    PhysicObject(const PhysicObject&) = default;
    PhysicObject& operator=(const PhysicObject&) = default;

    // Back to rest at the current position and rotation; returns 0.
    virtual int Reset();
    // ms / 1000 seconds; the time scale is the number of 33-ms frames.
    virtual void SetTimeStep(int ms);
    // Adds the step's displacement and rotation, then lets the persistent
    // angular and impulse velocities decay (100 and 1000 units per second).
    virtual void Integrate();
    // The step with roll settling and fixed friction presets.
    virtual void IntegrateDamped(bool heavy, bool medium, bool stop);
    // Probes the floor under the box's four corners; true when one found it.
    virtual bool TestCollision(bool farProbe, bool second);

    void SetPosition(const vector3df& position);
    vector3df GetPosition() const { return m_position; }
    // Wraps each component of `rotation` into [0, 2*pi) in place, hands the
    // box the full rotation and keeps it; with headingOnly the caller's pitch
    // and roll become 0 and the rotation matrix carries the heading only.
    void SetPhysicRotation(vector3df& rotation, bool headingOnly);
    const vector3df& GetRotation() const { return m_rotation; }
    void SetVelocity(const vector3df& velocity) { m_velocity = velocity; }
    void SetOrientation(const zorvex::core::quaternion& orientation) { m_orientation = orientation; }
    vector3df GetTotalVelocity() const { return m_velocity + m_impulseVelocity + m_frameVelocity; }
    // The position change of this step.
    vector3df GetFrameDisplacement() const { return GetTotalVelocity() * m_timeStep; }
    vector3df GetFrameDisplacementFlippedXZ() const;
    // To the impulse (persistent) or the one-step velocity; keepLarger keeps
    // the longer of the two instead of adding.
    void AddLinearVelocity(const vector3df& velocity, bool persistent, bool keepLarger);
    void AddAngularVelocity(const vector3df& velocity, bool persistent);
    void AddAngularVelocity(float x, float y, float z, bool persistent) {
        AddAngularVelocity(vector3df(x, y, z), persistent);
    }
    vector3df RotateVector(const vector3df& v) const;
    vector3df InverseRotateVector(const vector3df& v) const;
    vector3df GetRightVector() const { return RotateVector(vector3df(1, 0, 0)); }
    vector3df GetForwardVector() const { return RotateVector(vector3df(0, 0, 1)); }
    // Optionally resets, places the object and probes the ground from far above.
    bool PlaceAt(const vector3df& position, const vector3df& rotation, bool second, bool reset);

    OrientedBox& GetBox() { return m_box; }
    const OrientedBox& GetBox() const { return m_box; }
    const zorvex::core::quaternion& GetOrientation() const { return m_orientation; }

protected:
    OrientedBox m_box;
    OrientedRect m_footprint;
    bool m_useCollisionTransform = false;
    matrix4 m_collisionTransform;
    matrix4 m_auxTransform;
    vector3df m_position;
    matrix4 m_rotationMatrix;
    vector3df m_velocity;
    vector3df m_rotation;
    zorvex::core::quaternion m_orientation;
    vector3df m_impulseVelocity;
    vector3df m_angularVelocity;
    vector3df m_frameVelocity;
    vector3df m_frameAngularVelocity;
    float m_timeStep = 0.0f;
    float m_timeScale = 0.0f;
};

// Moves value towards 0 by amount; a result within 0.001 of 0 becomes 0.
void ApproachZero(float& value, float amount);
inline bool IsZeroVector(const zorvex::core::vector3df& v) { return v.X * v.X + v.Y * v.Y + v.Z * v.Z == 0.0f; }
