/*
 * Moves a rigid object through one time step and keeps its collision box at the same pose. Callers
 * add linear and angular velocities, then Integrate or IntegrateDamped turns them into a
 * displacement and a turn, writes the new pose through SetPosition and SetPhysicRotation, clears
 * the one-step velocities and weakens the lasting ones. SetTimeStep has to come before the first
 * step, because both time factors start at zero and the object would otherwise stay put.
 * TestCollision changes no velocity; it only hands the box to the collision manager for a ground
 * probe.
 */
#include "Physics/PhysicObject.h"

#include <cassert>
#include <cmath>

#include "Physics/CollisionManager.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// Into [0, 2*pi), one whole turn at a time. An angle of ten turns or more (a
// fault of its caller) is brought back with one remainder instead of stopping
// the game, a value that is not a number keeps `previous`, and a tiny negative
// angle that rounds up to a whole turn becomes 0.
float WrapAngle(float value, float previous) {
    // The stored angle is used instead, so one bad component cannot spoil the other two or the
    // matrix.
    if (!std::isfinite(value)) return previous;
    if (std::fabs(value) < kTwoPi * 10) {
        while (value >= kTwoPi) value -= kTwoPi;
        while (value < 0.0f) value += kTwoPi;
    } else {
        value = std::fmod(value, kTwoPi);
        if (value < 0.0f) value += kTwoPi;
    }
    // For example -1e-8 plus a whole turn rounds to exactly kTwoPi, which lies outside the
    // half-open range.
    if (value >= kTwoPi) value -= kTwoPi;
    return value;
}

// Shortens v by `amount` of length, stopping exactly at zero.
void ShrinkTowardsZero(zorvex::core::vector3df& v, float amount) {
    if (IsZeroVector(v)) return;
    zorvex::core::vector3df step = v;
    step.normalize();
    step *= amount;
    // Squared lengths suffice for the comparison. A vector of length 50 shortened by 33 keeps 17;
    // one of length 20 would turn round, so it is cleared.
    if (step.getLengthSQ() < v.getLengthSQ())
        v -= step;
    else
        v.set(0, 0, 0);
}

} // namespace

void ApproachZero(float& value, float amount) {
    if (value == 0.0f) return;
    if (value >= 0.0f) {
        value -= amount;
        if (value <= 0.001f) value = 0.0f;
    } else {
        value += amount;
        if (value >= -0.001f) value = 0.0f;
    }
}

PhysicObject::PhysicObject() {
    PhysicObject::Reset();
    m_timeScale = 0.0f;
    m_timeStep = 0.0f;
    m_useCollisionTransform = false;
    m_collisionTransform.makeIdentity();
    m_auxTransform.makeIdentity();
}

int PhysicObject::Reset() {
    m_velocity.set(0, 0, 0);
    m_impulseVelocity.set(0, 0, 0);
    m_angularVelocity.set(0, 0, 0);
    m_frameVelocity.set(0, 0, 0);
    m_frameAngularVelocity.set(0, 0, 0);
    // Setting the pose again from the stored values brings box and matrix back in line with them.
    // The time step is left as it was.
    SetPosition(m_position);
    // At rest the object stands level: the rotation keeps its heading, while
    // the box keeps the full rotation until it is next turned.
    SetPhysicRotation(m_rotation, true);
    return 0;
}

void PhysicObject::SetTimeStep(int ms) {
    m_timeStep = static_cast<float>(ms) / 1000.0f;
    // At 33 ms the scale is 1, so a persistent angular velocity of 0.1 turns the object by 0.1 in
    // that step.
    m_timeScale = 30.30303f * static_cast<float>(ms) / 1000.0f;
}

void PhysicObject::Integrate() {
    // Taken before the one-step velocity is cleared below, since it is part of the sum.
    const vector3df displacement = GetFrameDisplacement();
    // The step's turn is summed first, then added to the rotation.
    const vector3df turn = m_angularVelocity * m_timeScale + m_frameAngularVelocity * m_timeStep;
    vector3df rotation = m_rotation + turn;
    SetPosition(m_position + displacement);
    SetPhysicRotation(rotation, true);
    m_frameAngularVelocity.set(0, 0, 0);
    ShrinkTowardsZero(m_angularVelocity, 100.0f * m_timeStep);
    m_frameVelocity.set(0, 0, 0);
    ShrinkTowardsZero(m_impulseVelocity, 1000.0f * m_timeStep);
}

void PhysicObject::IntegrateDamped(bool heavy, bool medium, bool stop) {
    const vector3df displacement = GetFrameDisplacement();
    constexpr float kPi = 3.1415927f;
    const float roll = m_rotation.Z;
    // Roll settles only while the object hardly spins in Z and Y. Near upright it is driven to 0
    // the shorter way round, otherwise to pi, resting on its back. The rate is ten times the
    // remaining angle per second: a roll of 0.2 gives -2, about -0.066 over 33 ms. The assignment
    // replaces any one-step Z spin added before.
    if (std::fabs(m_angularVelocity.Z) < 0.01f && roll != 0.0f && std::fabs(m_angularVelocity.Y) < 0.09f) {
        if (roll < kPi / 2 || roll > 3 * kPi / 2)
            m_frameAngularVelocity.Z = roll <= kPi ? -10.0f * roll : 10.0f * (kTwoPi - roll);
        else
            m_frameAngularVelocity.Z = 10.0f * (kPi - roll);
    }
    // The step's turn is summed first, then added to the rotation.
    const vector3df turn = m_angularVelocity * m_timeScale + m_frameAngularVelocity * m_timeStep;
    vector3df rotation = m_rotation + turn;
    SetPosition(m_position + displacement);
    SetPhysicRotation(rotation, true);
    m_frameAngularVelocity.set(0, 0, 0);

    const float base = 0.003f * m_timeStep;
    ApproachZero(m_angularVelocity.X, base * (heavy ? 50.0f : 1.0f));
    ApproachZero(m_angularVelocity.Y, base * (heavy ? 50.0f : medium ? 5.0f : 1.0f));
    ApproachZero(m_angularVelocity.Z, base * (heavy || medium ? 25.0f : 5.0f));
    if (stop) m_angularVelocity.set(0, 0, 0);
    m_frameVelocity.set(0, 0, 0);

    // This friction is taken per call and does not scale with the step length.
    const float g = heavy ? 25.0f : medium ? 5.0f : 1.0f;
    float* components[3] = {&m_impulseVelocity.X, &m_impulseVelocity.Y, &m_impulseVelocity.Z};
    for (float* c : components)
        if (std::fabs(*c) <= g) *c = 0.0f;
    // X and Z lose g, while Y is only cleared when small. A component just cleared becomes -g
    // here, and the last loop turns it back to 0. With g 25, an X of 60 becomes 35 and an X of 20
    // ends at 0.
    m_impulseVelocity.X -= (m_impulseVelocity.X >= 0.0f ? 1.0f : -1.0f) * g;
    m_impulseVelocity.Z -= (m_impulseVelocity.Z >= 0.0f ? 1.0f : -1.0f) * g;
    if (stop) m_impulseVelocity.set(0, 0, 0);
    for (float* c : components)
        if (std::fabs(*c) == g) *c = 0.0f;
}

bool PhysicObject::TestCollision(bool farProbe, bool /*second*/) {
    CollisionManager* collisions = CollisionManager::GetInstance();
    if (!collisions) return false;
    return collisions->ProbeGroundCorners(&m_box, m_useCollisionTransform ? &m_collisionTransform : nullptr, true,
                                          farProbe);
}

void PhysicObject::SetPosition(const vector3df& position) {
    m_position = position;
    m_box.SetPosition(position);
}

// The argument is written to, so what is passed matters. Reset passes m_rotation itself and
// thereby loses the stored pitch and roll; the integrators pass a local, so m_rotation keeps all
// three angles.
void PhysicObject::SetPhysicRotation(vector3df& rotation, bool headingOnly) {
    assert(std::fabs(rotation.X) < kTwoPi * 10 && "abs( rotation.X ) < GX_PI2*10");
    assert(std::fabs(rotation.Y) < kTwoPi * 10 && "abs( rotation.Y ) < GX_PI2*10");
    assert(std::fabs(rotation.Z) < kTwoPi * 10 && "abs( rotation.Z ) < GX_PI2*10");
    rotation.X = WrapAngle(rotation.X, m_rotation.X);
    rotation.Y = WrapAngle(rotation.Y, m_rotation.Y);
    rotation.Z = WrapAngle(rotation.Z, m_rotation.Z);
    m_box.SetRotation(rotation);
    m_rotation = rotation;
    if (headingOnly) {
        rotation.X = 0.0f;
        rotation.Z = 0.0f;
    }
    m_rotationMatrix.makeIdentity();
    m_rotationMatrix.setRotationRadians(rotation);
}

PhysicObject::vector3df PhysicObject::GetFrameDisplacementFlippedXZ() const {
    const vector3df d = GetFrameDisplacement();
    return vector3df(-d.X, d.Y, -d.Z);
}

// With keepLarger, repeated pushes do not pile up: 40 against a stored 30 leaves 40, not 70, and
// on equal lengths the stored one stays.
void PhysicObject::AddLinearVelocity(const vector3df& velocity, bool persistent, bool keepLarger) {
    vector3df& target = persistent ? m_impulseVelocity : m_frameVelocity;
    if (keepLarger) {
        if (target.getLengthSQ() < velocity.getLengthSQ()) target = velocity;
    } else {
        target += velocity;
    }
}

void PhysicObject::AddAngularVelocity(const vector3df& velocity, bool persistent) {
    (persistent ? m_angularVelocity : m_frameAngularVelocity) += velocity;
}

PhysicObject::vector3df PhysicObject::RotateVector(const vector3df& v) const {
    vector3df out = v;
    m_rotationMatrix.rotateVect(out);
    return out;
}

PhysicObject::vector3df PhysicObject::InverseRotateVector(const vector3df& v) const {
    vector3df out = v;
    m_rotationMatrix.inverseRotateVect(out);
    return out;
}

bool PhysicObject::PlaceAt(const vector3df& position, const vector3df& rotation, bool second, bool reset) {
    if (reset) Reset();
    SetPosition(position);
    // SetPhysicRotation changes its argument, so the caller's rotation is copied. The probe comes
    // last because it reads the box at its new pose.
    vector3df copy = rotation;
    SetPhysicRotation(copy, true);
    return TestCollision(true, second);
}
