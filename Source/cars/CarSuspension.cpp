// The wheels under the car: ground following after the box's ground probe,
// the visual lean offsets, the wheel springs and the body attitude.
#include <cmath>

#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "world/TrackScene.h"
#include "cars/CarMath.h"
#include "cars/CarPhysics.h"
#include "zorvex/core/aabbox3d.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

using carmath::Hold;
using carmath::Sign;

// Moves value towards target by at most step.
float MoveTowards(float value, float target, float step) {
    // A step that would overshoot lands on the target: 0.1 towards 0 by 0.3 gives 0.
    if (value < target) return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}

// Places on one track where a rolled car of the local player may only fall
// slowly: (track, box).
struct SlowFallBox {
    int track;
    zorvex::core::aabbox3df box;
};
const SlowFallBox kSlowFallBoxes[] = {
    {0, zorvex::core::aabbox3df(2343.0f, -15.0f, 566.0f, 2377.0f, -10.0f, 590.0f)},
};

} // namespace

// The base class probes first, because FollowGround reads the corner heights and materials from
// the box. A far probe also means placement: the wheels are set down instead of falling.
bool CarPhysics::TestCollision(bool farProbe, bool second) {
    const bool found = PhysicObject::TestCollision(farProbe, second);
    FollowGround(farProbe);
    return found;
}

void CarPhysics::FollowGround(bool placement) {
    m_box.Update();
    // vmax bounds the speed an axle takes from the ground when both its wheels touch, not the
    // speed of free fall. It drops to 10 near standstill and to 1 for a roll above 5 degrees
    // inside a listed box.
    float vmax = 300.0f;
    if (m_localVelocity.Z > -10.0f && m_localVelocity.Z < 10.0f) vmax = 10.0f;
    if (IsLocalPlayer()) {
        Game* game = Game::GetInstance();
        const int track = game ? game->GetSelectedTrack() : -1;
        if (std::fabs(m_roll) > 0.08726646f) {
            for (const SlowFallBox& slow : kSlowFallBoxes)
                if (slow.track == track && slow.box.isPointInside(m_position)) vmax = 1.0f;
        }
    }

    float cornerHeights = 0.0f;
    for (int i = 0; i < 4; ++i) cornerHeights += m_box.GetCorner(i).Y;

    // Placement puts the wheels straight on the probed corners and clears the fall, so no speed
    // from the old place carries over. The box's corners hold X and Z with the opposite sign.
    if (placement) {
        for (int i = 0; i < 4; ++i) {
            const vector3df& corner = m_box.GetCorner(i);
            m_wheels[i].contact.set(-corner.X, corner.Y, -corner.Z);
            m_wheels[i].surface = static_cast<std::int32_t>(m_box.GetCornerMaterial(i));
        }
        m_frontGravity.Y = 0.0f;
        m_rearGravity.Y = 0.0f;
        m_axleFallSpeed[0] = m_axleFallSpeed[1] = 0.0f;
        m_stateFlags &= ~(0x800000u | 0x1000000u);
    } else {
        // Fall speeds count downwards, so a downward, negative a is subtracted. With a at -10 and
        // t at 0.03 an axle gains 0.3, or 0.6 if it was already off the ground.
        const float a = (m_frontGravity.Y + m_rearGravity.Y) / Param(carparam::Mass);
        const float t = Hold(m_frameTime2, 0.03f, 0.05f);
        float dF = a * t, dR = a * t;
        if (m_stateFlags & 0x10000) dF *= 2.0f;
        if (m_stateFlags & 0x20000) dR *= 2.0f;
        // 0x800000 marks a flight in which the front drops faster than the rear. Once the nose
        // points more than 15 degrees down, the front takes over the rear's speed and the tilt
        // stops growing. 0x1000000 does the same for a dropping tail.
        if ((m_stateFlags & 0x800000) && m_pitch > 0.2617994f) {
            dF = dR;
            m_axleFallSpeed[0] = m_axleFallSpeed[1];
        } else if ((m_stateFlags & 0x1000000) && m_pitch < -0.2617994f) {
            dR = dF;
            m_axleFallSpeed[1] = m_axleFallSpeed[0];
        }
        m_axleFallSpeed[0] -= dF;
        m_axleFallSpeed[1] -= dR;
        const float fall[2] = {m_axleFallSpeed[0] * t, m_axleFallSpeed[1] * t};
        // This equals 0.8 times the clamped t, so the reach grows with the step.
        const float tolerance = m_frameTime2 > 0.05f ? 0.04f : m_frameTime2 < 0.03f ? 0.024f : m_frameTime2 * 0.8f;

        float gap[4];
        bool touched[2] = {false, false};
        for (int i = 0; i < 4; ++i) {
            WheelState& wheel = m_wheels[i];
            const vector3df& corner = m_box.GetCorner(i);
            const float f = fall[i / 2];
            wheel.wasOnGround = wheel.onGround;
            wheel.contact.X = -corner.X;
            wheel.contact.Z = -corner.Z;
            gap[i] = wheel.contact.Y - corner.Y;
            // gap is the wheel's height above the ground and f its fall in this step. A wheel
            // touches if it would pass the ground or end just short of it: gap 0.05 with f 0.03
            // leaves 0.02, inside a tolerance of 0.024, while gap 0.1 stays in the air.
            const bool touches = f > gap[i] || (Sign(gap[i]) == Sign(f) && std::fabs(gap[i] - f) < tolerance);
            if (touches) {
                wheel.contact.Y = corner.Y;
                wheel.surface = static_cast<std::int32_t>(m_box.GetCornerMaterial(i));
                wheel.onGround = true;
                touched[i / 2] = true;
            } else {
                wheel.contact.Y -= f;
                wheel.surface = 11;
                wheel.onGround = false;
            }
        }

        for (int axle = 0; axle < 2; ++axle) {
            WheelState& left = m_wheels[2 * axle];
            WheelState& right = m_wheels[2 * axle + 1];
            if (!left.onGround || !right.onGround) continue;
            const float old = m_axleFallSpeed[axle];
            // With both wheels down, the axle's speed becomes the one at which the ground itself
            // drops or rises: gaps of 0.03 over t 0.03 give 1. Keeping the old speed would let the
            // fall build up while driving.
            m_axleFallSpeed[axle] = Hold((gap[2 * axle] + gap[2 * axle + 1]) / 2.0f / t, -vmax, vmax);
            const float change = m_axleFallSpeed[axle] - old;
            if (std::fabs(change) > 1.0f) {
                // As the change is above 1 in size here, the knock comes out as 0.3 with the sign
                // of the change.
                const float knock = Hold(10.0f * change, -0.3f, 0.3f);
                left.spring.AddVelocity(knock);
                right.spring.AddVelocity(knock);
            }
        }

        if (touched[0]) {
            m_stateFlags &= ~(0x10000u | 0x800000u | 0x1000000u);
        } else if (!(m_stateFlags & 0x10000)) {
            if (m_stateFlags & 0x20000) {
                m_axleFallSpeed[0] = m_axleFallSpeed[1] - 2.0f;
                m_stateFlags |= 0x1000000;
            }
            m_stateFlags |= 0x10000;
        }
        if (touched[1]) {
            m_stateFlags &= ~(0x20000u | 0x800000u | 0x1000000u);
        } else if (!(m_stateFlags & 0x20000)) {
            if (m_stateFlags & 0x10000) {
                m_axleFallSpeed[1] = m_axleFallSpeed[0] - 2.0f;
                m_stateFlags |= 0x800000;
            }
            m_stateFlags |= 0x20000;
        }

        for (WheelState& wheel : m_wheels) {
            // Only a touchdown after a long flight counts. The timer then keeps pedals and
            // steering from pushing the springs for 2000 ms while the bump plays out.
            if (wheel.onGround && !wheel.wasOnGround && m_airTime > 500) {
                wheel.spring.SetVelocity(-0.3f);
                wheel.spring.SetPosition(-Param(carparam::LandingBump));
                m_landingTimer = 2000;
            }
        }
    }

    float wheelHeights = 0.0f;
    for (const WheelState& wheel : m_wheels) wheelHeights += wheel.contact.Y;
    m_avgWheelHeight = wheelHeights / 4.0f;
    m_avgCornerHeight = cornerHeights / 4.0f;
    // Ground minus wheels, so it is negative while the wheels are above the ground, and zero
    // unless both axles are off it.
    m_airHeight = (m_stateFlags & 0x10000) && (m_stateFlags & 0x20000) ? m_avgCornerHeight - m_avgWheelHeight : 0.0f;
}

void CarPhysics::UpdateBodyPitchLean() {
    const float s = m_rearAxleForce.X + m_rearAxleForce.Z;
    if (m_shiftTimer > 0) m_pitchLeanTimer = 0;
    m_pitchLeanTimer += m_frameTimeMs;
    // A hundredth of a degree per millisecond, so the limit of 2 degrees below is reached from
    // level in 200 ms.
    const float step = 0.00017453294f * static_cast<float>(m_frameTimeMs);
    constexpr float kMost = 0.034906585f;
    const bool throttle = (m_inputFlags & INPUT_THROTTLE) && !(m_inputFlags & INPUT_REVERSE);
    const bool brake = (m_inputFlags & INPUT_BRAKE) != 0;
    if (throttle || brake) {
        // m_pitchLeanRef still holds the force of the previous frame, so a sudden drop under
        // braking tips the body before the force itself turns negative.
        if (s <= 0.0f || (s - m_pitchLeanRef <= -0.2f && brake))
            m_pitchLean = m_pitchLean - step > -kMost ? m_pitchLean - step : -kMost;
        else
            m_pitchLean = m_pitchLean + step < kMost ? m_pitchLean + step : kMost;
    } else {
        m_pitchLean = MoveTowards(m_pitchLean, 0.0f, step);
    }
    m_pitchLeanRef = s;
}

void CarPhysics::UpdateBodyRollLean() {
    const float step = 0.00069813174f * static_cast<float>(m_frameTimeMs);
    if (std::fabs(m_bodyRollTarget) > 1.0f) {
        // A target of 200 leans the body by about -1.2 degrees; from 500 on, the limit of 3
        // degrees holds it.
        const float target = -0.000104719766f * m_bodyRollTarget;
        m_rollLean = Hold(MoveTowards(m_rollLean, target, step), -0.05235988f, 0.05235988f);
    } else {
        m_rollLean = MoveTowards(m_rollLean, 0.0f, step);
    }
}

void CarPhysics::UpdateBodyAttitude() {
    const vector3df up(0.0f, 1.0f, 0.0f);
    const vector3df* p[4] = {&m_wheels[0].contact, &m_wheels[1].contact, &m_wheels[2].contact, &m_wheels[3].contact};
    vector3df l = (*p[0] + *p[1]) - (*p[2] + *p[3]);
    vector3df r = (*p[1] + *p[3]) - (*p[0] + *p[2]);
    // Height differences this small count as level, so tiny differences between the wheels do not
    // tilt the car.
    if (std::fabs(l.Y) < 0.01f) l.Y = 0.0f;
    if (std::fabs(r.Y) < 0.01f) r.Y = 0.0f;
    m_prevPitch = m_pitch;
    m_prevRoll = m_roll;
    // Pitch is positive with the rear wheels higher, roll with wheels 1 and 3 higher. The old
    // pitch is saved first because RunDrivingModel uses the change to scale the speed.
    m_pitch = kHalfPi - carmath::AngleBetween(-l, up);
    m_roll = kHalfPi - carmath::AngleBetween(r, up);
    // Traffic cars get only the two simple leans, other cars the springs. m_pitchLeanRef and
    // m_pitchLeanTimer serve both methods, so only one of them may run for a car in a frame.
    if (m_menuFlags & 1) {
        UpdateWheelSprings();
        UpdateBodyRollLean();
    } else if (!IsTrafficCar()) {
        UpdateWheelSprings();
    } else {
        UpdateBodyPitchLean();
        UpdateBodyRollLean();
    }
}

void CarPhysics::UpdateWheelSprings() {
    using namespace carparam;
    const bool throttle = (m_inputFlags & INPUT_THROTTLE) && !(m_inputFlags & INPUT_REVERSE);
    const bool brake = (m_inputFlags & INPUT_BRAKE) && !(m_inputFlags & INPUT_AI_BRAKE);
    const float z = 2.0f * m_rearAxleForce.Z;
    if (m_landingTimer > 0) m_landingTimer -= m_frameTimeMs;

    if (!(m_stateFlags & (0x10000 | 0x20000)) && m_landingTimer <= 0) {
        bool overRev = false;
        if (IsLocalPlayer() && GetCurrentStateId() == screenid::kRaceDrive) {
            Game* game = Game::GetInstance();
            if (auto* track = game ? dynamic_cast<TrackScene*>(game->GetScene()) : nullptr)
                overRev = track->GetOverRevFlag() != 0;
        }
        // The timer restarts when a gear change begins, seen as the shift timer leaving zero, and
        // stays at zero while the over-rev flag is set.
        if ((m_shiftTimer > 0 && m_prevShiftTimer == 0) || overRev)
            m_pitchLeanTimer = 0;
        else
            m_pitchLeanTimer += m_frameTimeMs;
        m_prevShiftTimer = m_shiftTimer;

        const float delta = z - m_pitchLeanRef;
        if ((throttle && m_shiftTimer <= 0) || brake) {
            // The push is full from a z of 0.2 and halved at 0.1. The rear and front springs get
            // opposite amounts, so the body tips without rising. Under plain acceleration it waits
            // until the timer passes 500.
            const float a = 0.1f * Hold(z / 0.2f, -1.0f, 1.0f);
            if (z <= 0.0f || (delta <= -0.2f && brake) || m_pitchLeanTimer > 500) {
                m_wheels[2].spring.AddVelocity(a);
                m_wheels[3].spring.AddVelocity(a);
                m_wheels[0].spring.AddVelocity(-a);
                m_wheels[1].spring.AddVelocity(-a);
            }
        }
        if (IsLocalPlayer() && !(m_menuFlags & 1)) {
            const float s = GetSteerRatio();
            if (s > 0.1f) {
                // A car without a roll speed that stands still would take
                // 0 / 0 here: it takes no roll, as a slow car does.
                float r = m_speedKmh / (0.5f * Param(SteerRollSpeed));
                if (std::isnan(r)) r = 0.0f;
                if (r > 1.0f) r = 1.0f;
                // At a steering ratio of 0.5 and half the full roll, q is 0.0625. Reversing gives
                // a negative product, which is held at zero.
                const float q = Hold(s * r * 0.25f, 0.0f, 0.25f);
                const int first = GetSteerAngle() >= 0.0f ? 0 : 1;
                m_wheels[first].spring.AddVelocity(q);
                m_wheels[first + 2].spring.AddVelocity(q);
            }
        }
    }

    const float mass = Param(Mass);
    const float g = (Param(HeaveMin) + Param(HeaveMax)) / mass / 3.0f;
    // Each wheel's partner on the same axle. A load above rest on one wheel lowers the heave of
    // the other: with a g of 0.0001, 500 extra on wheel 1 takes 0.05 from wheel 0.
    static const int kOther[4] = {1, 0, 3, 2};
    for (int i = 0; i < 4; ++i) m_wheels[i].spring.heave += g * (m_wheels[i].spring.restLoad - m_wheelLoad[kOther[i]]);
    const float stiffness = (IsLocalPlayer() ? 2000.0f : 200.0f) * Param(HeaveStiffness);
    const float damping = 0.1f * Param(HeaveDamping);
    for (WheelState& wheel : m_wheels) {
        // A wheel in the air keeps its spring as it is until it lands.
        if (!wheel.onGround) continue;
        wheel.spring.IntegrateBump(m_frameTime);
        wheel.spring.IntegrateHeave(m_frameTime, stiffness, damping);
    }
    float offsets = 0.0f;
    for (WheelState& wheel : m_wheels) {
        // Held to its travel before it is averaged, so the body offset and the angles below see
        // only reachable positions.
        wheel.spring.heave = Hold(wheel.spring.heave, -Param(HeaveMin), Param(HeaveMax));
        offsets += wheel.spring.heave + wheel.spring.GetBodyOffset();
    }
    m_springAvgOffset = offsets / 4.0f;

    vector3df raised[4];
    for (int i = 0; i < 4; ++i) {
        raised[i] = m_wheels[i].contact;
        raised[i].Y += m_wheels[i].spring.heave + m_wheels[i].spring.GetBodyOffset();
    }
    const vector3df lf = (raised[0] + raised[1]) / 2.0f - (raised[2] + raised[3]) / 2.0f;
    const vector3df rf = (raised[1] + raised[3]) / 2.0f - (raised[0] + raised[2]) / 2.0f;
    const vector3df up(0.0f, 1.0f, 0.0f);
    const float oldPitch = m_springPitch;
    const float oldRoll = m_springRoll;
    m_springPitch = kHalfPi - carmath::AngleBetween(-lf, up);
    // With this menu bit set the spring roll stays put, and UpdateBodyRollLean supplies the roll
    // instead.
    if (!(m_menuFlags & 1)) m_springRoll = kHalfPi - carmath::AngleBetween(rf, up);
    // Stored last, since the braking test above compares against the previous frame's value.
    m_pitchLeanRef = z;
    m_springPitchChange = oldPitch - m_springPitch;
    m_springRollChange = oldRoll - m_springRoll;
}
