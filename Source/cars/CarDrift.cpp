// The local player's drift: the drift angle's swing, counter-steering, the
// hold at the angle limit and oil that make the drift fail, the failed-drift
// spin played by the track scene, and the drift's exit and end.
#include <cmath>

#include "application/Game.h"
#include "application/GameUtils.h"
#include "world/TrackScene.h"
#include "cars/CarMath.h"
#include "cars/CarPhysics.h"
#include "world/AnimationEvents.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

constexpr float kDriftAngleLimit = 30.0f;

} // namespace

// Moves the drift angle, in degrees, by one step. A failed drift takes precedence over an exit,
// and an exit over normal steering. A drift opens against m_driftDirection, so an angle with the
// direction's own sign means it has swung back through zero.
float CarPhysics::UpdateDriftAngle(int dtMs) {
    const float s = static_cast<float>(dtMs) / 1000.0f;
    TrackScene* track = CurrentTrackScene();
    if (m_failedDrift) {
        zorvex::collada::ISceneNodeAnimator* animator = track ? track->GetFailedDriftAnimator() : nullptr;
        if (AnimatedObject::IsAnimationFinished(animator)) {
            m_stateFlags &= ~0x40000u;
            // The direction picks one side of the car: wheels 0 and 2, or 1 and 3.
            const int first = m_driftDirection >= 0.0f ? 0 : 1;
            m_wheels[first].spring.AddVelocity(-0.9f);
            m_wheels[first + 2].spring.AddVelocity(-0.9f);
            m_failedDrift = false;
            if (track) track->ShowFailedDrift(false);
            m_failedDriftCameraFlag = true;
            m_failedDriftShiftFlag = true;
        } else {
            zorvex::scene::ISceneNode* parent = track ? track->GetFailedDriftNode() : nullptr;
            zorvex::scene::ISceneNode* node = parent ? parent->getSceneNodeFromName("FailedDrift") : nullptr;
            if (node) {
                vector3df axis(-1.0f, 0.0f, 0.0f);
                node->getRotation().getMatrix().rotateVect(axis);
                // The clip drives the angle: the node's heading is taken relative to the angle at
                // which the drift failed. Without the node the last angle stays.
                m_driftAngle = (GetAngleDegrees2D(axis.X, axis.Z) - m_failedDriftAngle) * m_driftDirection;
            }
        }
        return m_driftAngle;
    }
    if (m_driftExit) {
        // Closes at 60 degrees a second, so 20 degrees take a third of a second. EndClosedDrift
        // then sees the sign change.
        m_driftAngle += m_driftDirection * 60.0f * s;
        return m_driftAngle;
    }

    float rate;
    if (IsCounterSteering() && !m_driftKick) {
        // The timer's sign tells which way the wheel is held: negative for counter-steering,
        // positive otherwise. A change of side restarts it from zero.
        if (m_driftSteerTimer > 0) m_driftSteerTimer = 0;
        m_driftSteerTimer -= dtMs;
        if (m_driftSteerTimer < -1000) m_driftSteerTimer = -1000;
        const float held = static_cast<float>(-m_driftSteerTimer) / 1000.0f;
        const float e = held * held;
        const float f = 1.0f - m_throttle / 100.0f;
        // The square makes the return start gently. After half a second at full throttle it is 25
        // degrees a second, and with the throttle released 42.5.
        rate = (e * (60.0f + 30.0f * f) + (10.0f + 10.0f * f)) * s * m_driftDirection;
    } else if (m_driftKick) {
        rate = -35.0f * s * m_driftDirection;
    } else {
        if (m_driftSteerTimer < 0) m_driftSteerTimer = 0;
        m_driftSteerTimer += dtMs;
        if (m_driftSteerTimer > 1000) m_driftSteerTimer = 1000;
        const float t = static_cast<float>(m_driftSteerTimer) / 1000.0f;
        // Opens at 10 degrees a second, rising to 35 after a full second; half a second gives
        // 16.25. Steering towards the drift direction cuts this to a third.
        rate = -(10.0f + 25.0f * t * t) * s * m_driftDirection;
        if (m_wheelSteerAngle != 0.0f && carmath::Sign(m_wheelSteerAngle) == carmath::Sign(m_driftDirection)) rate /= 3.0f;
    }

    bool oilTrigger = false;
    // UpdateSurfaces raises 0x2000 while at least three wheels are on oil and drops the latch when
    // fewer are, so one patch triggers one spin.
    if ((m_stateFlags & 0x2000) && !m_oilSpinLatch) {
        m_oilSpinLatch = true;
        oilTrigger = true;
    }

    m_driftAngle = Clamp(m_driftAngle + rate, -kDriftAngleLimit, kDriftAngleLimit);

    const int holdLimit = m_activeBonus == 5 ? 3000 : 1500;
    // The exact comparison works because Clamp returns the limit itself. Any angle inside the
    // limit restarts the hold.
    if (!oilTrigger && std::fabs(m_driftAngle) != kDriftAngleLimit) {
        m_driftHoldTime = 0;
    } else {
        const bool wasHeld = m_driftHoldTime > 0;
        m_driftHoldTime += dtMs;
        if (!wasHeld && m_driftHoldTime > 0) m_driftBonus = 1;
        if (oilTrigger || m_driftHoldTime > holdLimit) {
            m_failedDrift = true;
            m_driftBonus = 0;
            if (track) track->ShowFailedDrift(true);
            // Speed and angle are frozen here: ApplyFailedDriftSpeed scales this velocity, and the
            // clip's angle is measured from the saved one.
            m_failedDriftVelocity = m_localVelocity;
            m_driftHoldTime = 0;
            m_failedDriftAngle = std::fabs(m_driftAngle);
        }
    }

    m_driftSteerFactor = InterpolateInRange(0.0f, 0.2f, 0.0f, std::fabs(m_driftAngle), kDriftAngleLimit);

    // A kick ends past 16 degrees. The full timer then lets the normal branch go on at the same 35
    // degrees a second, without a jump in rate.
    if (m_driftKick && m_driftAngle != 0.0f && carmath::Sign(m_driftAngle) == -carmath::Sign(m_driftDirection) &&
        std::fabs(m_driftAngle) > 16.0f) {
        m_driftKick = false;
        m_driftSteerTimer = 1000;
    }
    return m_driftAngle;
}

void CarPhysics::CheckDriftExit() {
    if (!(m_stateFlags & 0x40000) || m_driftTime <= 185 || m_failedDrift) return;
    // Counter-steering ends the drift only after the angle has crossed zero; low speed ends it at
    // any angle.
    if (m_speedKmh < 50.0f ||
        (IsCounterSteering() && carmath::Sign(m_driftAngle) == m_driftDirection && !m_driftKick))
        m_driftExit = true;
}

void CarPhysics::EndClosedDrift() {
    if (!m_driftExit || carmath::Sign(m_driftAngle) != carmath::Sign(m_driftDirection)) return;
    m_stateFlags &= ~0x40000u;
    const float kick = m_speedKmh < 50.0f ? -0.1f : -0.6f;
    const int first = m_driftDirection >= 0.0f ? 0 : 1;
    m_wheels[first].spring.AddVelocity(kick);
    m_wheels[first + 2].spring.AddVelocity(kick);
}

void CarPhysics::ApplyFailedDriftSpeed() {
    if (!m_failedDrift) return;
    TrackScene* track = CurrentTrackScene();
    zorvex::collada::ISceneNodeAnimator* animator = track ? track->GetFailedDriftAnimator() : nullptr;
    const float end = static_cast<float>(AnimationController::GetEndFrame(animator));
    // A clip without length counts as played out.
    float p = 1.0f;
    if (end > 0.0f) p = static_cast<float>(AnimationController::GetCurrentFrame(animator)) / end;
    // Stays near 1 for most of the clip and falls at its end: 0.999 halfway, 0.65 at nine tenths,
    // then the floor of 0.2. Scaling the saved velocity keeps the loss from compounding over
    // frames.
    const float k = 1.0f - std::pow(p, 10.0f);
    m_localVelocity = m_failedDriftVelocity * (k > 0.2f ? k : 0.2f);
}
