/*
 * Steps two independent damped oscillators for one wheel: a bump one on position and velocity, and
 * a heave one on heave and heaveVelocity. GetBodyOffset limits position as it is read and leaves
 * the stored value alone.
 */
#include "cars/WheelSpring.h"

#include "cars/CarMath.h"

using carmath::Hold;

void WheelSpring::SetVelocity(float x) { velocity = Hold(x, -0.3f, 0.3f); }

void WheelSpring::SetPosition(float x) { position = Hold(x, -lowerLimit, upperLimit); }

float WheelSpring::GetBodyOffset() const { return Hold(position, -lowerLimit, upperLimit); }

void WheelSpring::IntegrateBump(float dt) {
    // Limits what AddVelocity piled up since the last step; the result below is stored unclamped.
    velocity = Hold(velocity, -0.3f, 0.3f);
    const float km = stiffness / mass;
    const float cm = damping / mass;
    auto accel = [&](float x, float v) { return -km * x - cm * v; };
    const float x0 = position, v0 = velocity;
    const float k1x = v0, k1v = accel(x0, v0);
    const float k2x = v0 + 0.5f * dt * k1v, k2v = accel(x0 + 0.5f * dt * k1x, v0 + 0.5f * dt * k1v);
    const float k3x = v0 + 0.5f * dt * k2v, k3v = accel(x0 + 0.5f * dt * k2x, v0 + 0.5f * dt * k2v);
    const float k4x = v0 + dt * k3v, k4v = accel(x0 + dt * k3x, v0 + dt * k3v);
    position = x0 + dt / 6.0f * (k1x + 2 * k2x + 2 * k3x + k4x);
    velocity = v0 + dt / 6.0f * (k1v + 2 * k2v + 2 * k3v + k4v);
}

void WheelSpring::IntegrateHeave(float dt, float stiffnessK, float dampingC) {
    const float spring = restLoad != 0.0f ? stiffnessK * heave / restLoad : 0.0f;
    // Balance is at heave = -0.0980665 * restLoad / stiffnessK, below zero for positive inputs.
    heaveVelocity += (-spring - heaveVelocity * dampingC - 0.0980665f) * dt;
    heave += heaveVelocity * dt;
}
