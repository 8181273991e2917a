// The forces of a car step: engine and gearbox, wheel speeds and drive
// forces, steering and yaw, wheel loads, surfaces, the front traction limit,
// rolling, air and slipstream resistances.
#include <cmath>
#include <cstdint>
#include <limits>

#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/PlayerCarControls.h"
#include "cars/CarMath.h"
#include "cars/CarPhysics.h"

namespace {

using carmath::kPi;
using carmath::Sign;
constexpr float kGravity = 9.80665f;
constexpr float kKmhToMs = 0.2777778f;
constexpr int kDragRace = ERACETYPE_DRAG;

// A gear number as an index of the per-gear tables.
int GearIndex(int gear) { return gear < 0 ? 0 : gear > 7 ? 7 : gear; }

// The integer part of a value, held to the int32 range.
std::int32_t ToInt(double value) {
    // NaN fails its own comparison. Both this and the range checks are needed because casting such
    // a value to an integer is undefined.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

} // namespace

bool CarPhysics::IsDragRace() {
    Game* game = Game::GetInstance();
    return game && game->GetRaceType() == kDragRace;
}

// ---- engine and drive -----------------------------------------------------------

float CarPhysics::TableTorque(int adjust) const {
    // Entries are 100 rpm apart, starting at 1000. At 3450 rpm the offset is 2450, so entries 24
    // and 25 are mixed half and half. The final 10000 removes the 100 of the mixing weights and
    // the 100 of the throttle percentage.
    if (m_torqueTable.empty()) return 0.0f;
    const int last = static_cast<int>(m_torqueTable.size()) - 1;
    const std::int64_t e = static_cast<std::int64_t>(m_rpm) - 1000;
    std::int64_t i = e / 100;
    const std::int64_t f = e - 100 * i;
    // The two indexes are held separately, so past the end both land on the last entry and the
    // torque stays flat.
    const int i0 = i < 0 ? 0 : i > last ? last : static_cast<int>(i);
    const int i1 = i + 1 < 0 ? 0 : i + 1 > last ? last : static_cast<int>(i + 1);
    const std::int64_t t0 = static_cast<std::int64_t>(m_torqueTable[static_cast<std::size_t>(i0)]) + adjust;
    const std::int64_t t1 = static_cast<std::int64_t>(m_torqueTable[static_cast<std::size_t>(i1)]) + adjust;
    return static_cast<float>(t0 * (100 - f) + t1 * f) * m_throttle / 10000.0f;
}

// Works out rpm first, then the gear and any running shift, and torque last. The table is read
// only with the throttle held and no shift running; nitro and boost torque are added even during a
// shift. UpdateDrive takes the resulting gear, rpm and torque.
void CarPhysics::UpdateEngine() {
    using namespace carparam;
    m_engineTorque = 0.0f;
    const std::int32_t maxRpm = RawParam(MaxRpm);
    if (m_gear == -1) {
        // In gear -1 the rpm follows the throttle alone: half throttle with a maximum of 8000
        // gives 5000.
        m_rpm = ToInt(2000.0 + m_throttle * (static_cast<double>(maxRpm) - 2000.0) / 100.0);
        return;
    }
    const bool dragRace = IsDragRace();
    if (m_shiftTimer > 0) {
        // A negative drop means that none has been drawn for this shift yet; the end of the shift
        // sets it back to -1. The higher the gear, the smaller the drop.
        if (m_shiftRpmDrop < 0) {
            m_shiftRpmDrop = ToInt(static_cast<double>(RawParam(ShiftRpmDrop)) + RandomInt(-100, 99) - 200.0 * m_gear);
            // Judged at the start of the shift, before the rpm falls, and kept until the next one,
            // where it lowers both table torque and nitro.
            if (dragRace) m_dragOverRevShift = m_rpm > RawParam(OverRevRpm) && m_gear < RawParam(GearCount);
        }
        // Spreads the drop over the shift: a drop of 1000 with a shift time of 200 ms loses 100
        // rpm in a 20 ms frame. The product is taken in 64 bits so it can't overflow.
        m_rpm = ToInt(static_cast<double>(m_rpm) -
                      static_cast<double>(static_cast<std::int64_t>(m_shiftRpmDrop) * m_frameTimeMs / RawParam(ShiftTime)));
    } else {
        // Moves a tenth of the way to the rpm that the wheel speed asks for, so 4000 heading for
        // 6000 becomes 4200.
        m_rpm = ToInt(m_gearRpmPerSpeed[GearIndex(m_gear)] * std::fabs(m_wheelSpeed) * 0.1f + m_rpm * 0.9f);
    }
    m_shiftDone = false;
    if (m_rpm > maxRpm) m_rpm = maxRpm;
    if (m_rpm < 2000) m_rpm = 2000;

    // Gear 0 is lifted to 1 first and put back while 0x8000 is set, so the car returns to first
    // gear by itself when the bit goes.
    if (m_gear == 0 || m_gear == -1) m_gear = 1;
    if (m_stateFlags & 0x8000) {
        m_gear = 0;
        m_shiftTimer = 0;
    }

    // A positive timer is an upshift counting down, a negative one a downshift counting up. The
    // gear changes only when the timer reaches zero; -1 as the requested gear means the
    // neighbouring one.
    if (m_shiftTimer > 0) {
        m_shiftTimer -= m_frameTimeMs;
        if (m_shiftTimer <= 0) {
            m_shiftRpmDrop = -1;
            m_shiftTimer = 0;
            if (m_upshiftGear != -1) {
                m_gear = m_upshiftGear;
                m_upshiftGear = -1;
            } else {
                m_gear += 1;
            }
            m_shiftDone = true;
        }
    } else if (m_shiftTimer < 0) {
        m_shiftTimer += m_frameTimeMs;
        if (m_shiftTimer >= 0) {
            m_throttle = 100.0f;
            m_shiftTimer = 0;
            if (m_downshiftGear != -1) {
                m_gear = m_downshiftGear;
                m_downshiftGear = -1;
            } else {
                m_gear -= 1;
            }
        }
    } else if (m_inputFlags & INPUT_THROTTLE) {
        int adjust = 0;
        // The adjustment is added to the table entries before the throttle scales them. In a drag
        // race, upgrade level 3 adds 120 and just cancels the ordinary deduction.
        if (dragRace) adjust -= m_dragOverRevShift ? 220 : 120;
        if (m_upgradeLevel >= 1 && m_upgradeLevel <= 3) adjust += 40 * m_upgradeLevel;
        m_engineTorque = TableTorque(adjust);
    }

    if (IsNitroPushing(false)) {
        float scale = 1.0f;
        if (dragRace) {
            if (m_dragOverRevShift)
                scale = 0.2f;
            else if (m_gear < RawParam(GearCount))
                scale = m_rpm > RawParam(OverRevRpm) ? 0.2f : 0.25f;
            else
                scale = 0.42f;
        }
        m_engineTorque += static_cast<float>(RawParam(NitroTorque)) * scale;
    }

    // Only the strongest boost counts, even if several flags are set.
    if (m_inputFlags & INPUT_BOOST_HIGH)
        m_engineTorque += 300.0f;
    else if (m_inputFlags & INPUT_BOOST_MEDIUM)
        m_engineTorque += 200.0f;
    else if (m_inputFlags & INPUT_BOOST_LOW)
        m_engineTorque += 100.0f;
}

// Integrates the axle wheel speeds from torque, brakes, tyre pull and slope, then turns their
// difference from road speed into drive forces. It needs the gear and torque from UpdateEngine,
// and the steering sine and cosine from SetSteerAngle.
void CarPhysics::UpdateDrive() {
    using namespace carparam;
    const int driveType = RawParam(DriveType);
    const float u0 = m_speedKmh * kKmhToMs;
    if (m_gear == -1) {
        m_frontWheelSpeed = 0.0f;
        m_rearWheelSpeed = 0.0f;
        // The wheel speed comes straight from the rpm through first gear's ratio; a zero ratio
        // would otherwise divide by zero.
        m_wheelSpeed = m_gearRpmPerSpeed[1] != 0.0f ? static_cast<float>(m_rpm) / m_gearRpmPerSpeed[1] : 0.0f;
    } else {
        const int g = GearIndex(m_gear);
        float h = 0.0f, l = 0.0f;
        if (driveType == 1) {
            h = 1.0f;
        } else if (driveType == 2) {
            l = 1.0f;
        } else if (driveType == 0) {
            h = Param(FrontDriveShare);
            // Slip, as ApplyTractionLimit last left it, moves the front share `h`. With front slip
            // alone, a slip of 0.5 puts the share midway between its normal and its front-slip
            // value. `l` takes the rest, so the two sum to 1.
            if (m_frontSlip != 0.0f && m_rearSlip != 0.0f)
                h = InterpolateLinear(Param(FrontDriveShareRearSlip), Param(FrontDriveShareFrontSlip), 0.0f,
                                      m_frontSlip / (m_frontSlip + m_rearSlip), 1.0f);
            else if (m_frontSlip != 0.0f)
                h = InterpolateLinear(Param(FrontDriveShare), Param(FrontDriveShareFrontSlip), 0.0f, m_frontSlip, 1.0f);
            else if (m_rearSlip != 0.0f)
                h = InterpolateLinear(Param(FrontDriveShare), Param(FrontDriveShareRearSlip), 0.0f, m_rearSlip, 1.0f);
            l = 1.0f - h;
        }

        const float r = Param(WheelRadius);
        const float brakeShare = Param(BrakeFrontShare);
        const float brake = m_brake * Param(BrakeTorque) / 100.0f * 2.0f * kPi * r;
        float u = u0;
        if (m_stateFlags & 0x8000) u = -u;
        float engineBraking = 0.0f;
        // Engine braking acts only with the throttle fully released; the small tolerance absorbs
        // rounding.
        if (std::fabs(m_throttle) <= 1e-6f)
            engineBraking = Param(EngineBraking) * static_cast<float>(m_rpm) * m_gearDriveRatio[g] * 2.0f * kPi * r *
                            10.0f / Param(Mass);
        float cF, cR;
        // When moving forward, the tyres pull each axle towards road speed, harder with more grip:
        // at road speed 20, a wheel speed of 22 gives a negative term and one of 18 a positive
        // term.
        if (u >= 0.0f) {
            cF = 2.0f * Param(FrontTyreGrip) * (u - m_frontWheelSpeed) * kGravity;
            cR = 2.0f * Param(RearTyreGrip) * (u - m_rearWheelSpeed) * kGravity;
        } else {
            cF = 2.0f * Param(FrontTyreGrip) * std::fabs(u) * kGravity;
            cR = 2.0f * Param(RearTyreGrip) * std::fabs(u) * kGravity;
        }
        // UpdateWheelLoads left the slope's pull in these Z parts. They are used up here, so the
        // slope isn't counted again until the loads are worked out anew.
        const float slope = (m_frontGravity.Z + m_rearGravity.Z) / Param(Mass);
        m_frontGravity.Z = 0.0f;
        m_rearGravity.Z = 0.0f;

        const float torque = m_gearDriveRatio[g] * m_engineTorque;
        const float front = (torque - engineBraking) * h / m_wheelInertia - brake * brakeShare / m_wheelInertia + cF +
                            0.5f * slope;
        const float rear = (torque - engineBraking) * l / m_wheelInertia -
                           brake * (1.0f - brakeShare) / m_wheelInertia + cR + 0.5f * slope;
        // A long frame is cut to 0.04 seconds; a bigger step could make the tyre pull overshoot
        // road speed and swing back and forth.
        const float step = m_frameTime < 0.04f ? m_frameTime : 0.04f;
        m_frontWheelSpeed += step * front;
        m_rearWheelSpeed += step * rear;

        // Nitro computes its own ceiling with its own final drive, and the boost factors then
        // don't apply. Otherwise a limit of 100 becomes 107 with the medium boost.
        float limit = m_gearSpeedLimit[g];
        if (m_nitroLevel >= 0) {
            limit = Param(MaxRpmF) / (m_gearRpmPerSpeed[g] / Param(FinalDrive) * Param(NitroFinalDrive) / 3.0f);
        } else if (m_inputFlags & INPUT_BOOST_HIGH) {
            limit *= 1.1f;
        } else if (m_inputFlags & INPUT_BOOST_MEDIUM) {
            limit *= 1.07f;
        } else if (m_inputFlags & INPUT_BOOST_LOW) {
            limit *= 1.04f;
        }
        auto hold = [limit](float& speed) {
            if (speed < 0.0f)
                speed = 0.0f;
            else if (speed > limit)
                speed = limit;
        };
        // Only driven axles are held between zero and the limit.
        if (driveType == 1 || driveType == 0) hold(m_frontWheelSpeed);
        if (driveType == 2 || driveType == 0) hold(m_rearWheelSpeed);
        // Braking above 50 at low wheel speed stops both axles outright. The speed tested is still
        // the one from the previous update.
        if (std::fabs(m_wheelSpeed) < 20.0f && m_brake > 50.0f) {
            m_frontWheelSpeed = 0.0f;
            m_rearWheelSpeed = 0.0f;
        }
        // Weighted by the drive shares, so an undriven axle has no say. UpdateEngine derives its
        // next rpm from this.
        m_wheelSpeed = m_frontWheelSpeed * h + m_rearWheelSpeed * l;
    }

    const float sinP = std::sin(m_pitch), cosP = std::cos(m_pitch);
    // Each unit of wheel speed above road speed gives 1400 of force, and wheels slower than the
    // road give a negative, braking force. The front force is turned by the steering angle and
    // both follow the pitch.
    const float dF = m_frontWheelSpeed - std::fabs(u0);
    const float dR = m_rearWheelSpeed - std::fabs(u0);
    m_frontDriveForce = vector3df(m_steerSin * dF * cosP, -sinP * dF, m_steerCos * dF * cosP) * 1400.0f;
    m_rearDriveForce = vector3df(0.0f, -sinP * dR, dR * cosP) * 1400.0f;
    // The sums above treat the wheel speed as positive even with this bit set, so the signs are
    // turned here, once, at the end.
    if (m_stateFlags & 0x8000) {
        m_wheelSpeed = -m_wheelSpeed;
        m_frontDriveForce *= -1.0f;
        m_rearDriveForce *= -1.0f;
    }
    if (m_stateFlags & 0x10000) m_frontDriveForce.set(0, 0, 0);
    if (m_stateFlags & 0x20000) m_rearDriveForce.set(0, 0, 0);
    if (!IsNitroPushing(false)) {
        const float f0 = Param(CoastCurve), f1 = Param(CoastCurve + 1), f2 = Param(CoastCurve + 2);
        const float s1 = Param(CoastCurve + 3), s2 = Param(CoastCurve + 4);
        // The factor runs from f0 at standstill through f1 at speed s1 to f2 at s2. Both ramps
        // share f1, so there is no step at s1.
        const float factor = m_speedKmh < s1 ? InterpolateInRange(f0, f1, 0.0f, m_speedKmh, s1)
                                             : InterpolateInRange(f1, f2, s1, m_speedKmh, s2);
        m_frontDriveForce.Z *= factor;
        m_rearDriveForce.Z *= factor;
    }
}

// ---- steering -------------------------------------------------------------------

float CarPhysics::GetMaxSteeringAngle() const {
    const int index = IsPlayerDrifting() ? carparam::SteerAngle : carparam::DriftSteerAngle;
    return Param(index) * kPi / 180.0f;
}

// Outside a drift this is the plain wheel angle. In a drift, part of the lock is added towards the
// drift direction: a lock of 0.5 with a factor of 0.2 adds 0.1 before the result is held to the
// maximum.
float CarPhysics::GetSteerAngle() const {
    if (m_stateFlags & 0x10000) return 0.0f;
    if (!IsPlayerDrifting()) return m_wheelSteerAngle;
    const float lock = m_controls ? m_controls->GetSpeedSteeringLimit() : 0.0f;
    const float angle = m_driftDirection * (lock * m_driftSteerFactor) + m_wheelSteerAngle;
    const float most = GetMaxSteeringAngle();
    return angle < -most ? -most : angle > most ? most : angle;
}

// Stores the plain angle but takes sine and cosine of the effective one. They aren't refreshed
// when the drift factor or direction changes later, so this must be called again for the new angle
// to reach the forces.
void CarPhysics::SetSteerAngle(float radians) {
    m_wheelSteerAngle = radians;
    const float angle = GetSteerAngle();
    m_steerSin = std::sin(angle);
    m_steerCos = std::cos(angle);
}

float CarPhysics::GetSteerRatio() const {
    if (!m_isLocalHuman || !m_controls) return 0.0f;
    const float lock = m_controls->GetSpeedSteeringLimit();
    // A zero lock leaves no ratio to take.
    if (lock == 0.0f) return 0.0f;
    const float magnitude = std::fabs(GetSteerAngle());
    // Equals magnitude over lock: 0.1 with a lock of 0.5 gives 0.2. It isn't held to 1.
    return 1.0f - (lock - magnitude) / lock;
}

bool CarPhysics::IsCounterSteering() const {
    const float angle = GetSteerAngle();
    if (std::fabs(angle) <= 1e-6f) return false;
    // The direction is compared directly with a sign, so it has to be exactly 1 or -1. A drift
    // angle of exactly zero doesn't count as counter-steering.
    return Sign(angle) != m_driftDirection && m_driftAngle != 0.0f;
}

void CarPhysics::TurnKinematic() {
    m_yawRate = 0.0f;
    m_yawStep = 0.0f;
    m_localVelocity.X = 0.0f;
    m_frontSideForce.set(0, 0, 0);
    m_rearSideForce.set(0, 0, 0);
    // Speed divided by turning radius: 20 metres a second with a wheelbase of 2.5 and a sine of
    // 0.1 gives a radius of 25 and 0.8 radians a second. Going straight leaves the rate at zero
    // and avoids dividing by a zero sine.
    if (GetSteerAngle() != 0.0f) m_yawRate = (m_speedKmh * kKmhToMs) / (Param(carparam::Wheelbase) / m_steerSin);
}

void CarPhysics::TurnDynamic() {
    m_yawRate = 0.0f;
    m_yawStep = 0.0f;
    m_localVelocity.X = 0.0f;
    m_frontSideForce.set(0, 0, 0);
    m_rearSideForce.set(0, 0, 0);
    // A sine near zero would make the radius run off to infinity, so the turn ends here with no
    // yaw and no roll target.
    if (std::fabs(m_steerSin) <= 1e-6f || (m_stateFlags & 0x10000)) {
        m_steerSin = 0.0f;
        m_bodyRollTarget = 0.0f;
        return;
    }
    // The radius carries the sine's sign, which makes yaw rate and roll target point to the side
    // of the turn.
    const float radius = Param(carparam::Wheelbase) / m_steerSin;
    const float b = (m_speedKmh * kKmhToMs) / (kPi * radius);
    // Pi cancels out, leaving speed over radius, the same rate as in TurnKinematic. The sideways
    // speed below is small: radius 25 at 0.8 radians a second over 0.02 seconds gives about
    // -0.0016.
    m_yawRate = kPi * b;
    m_localVelocity.X = -(radius / 2.0f / std::cos(kPi * b * m_frameTime) - radius / 2.0f);
    const float gain = Param(carparam::LatLoadGain);
    // A gain of zero or less is replaced by 0.4, so the body still leans.
    m_bodyRollTarget = 5000.0f * b * (gain > 0.0f ? gain : 0.4f);
}

// ---- loads, surfaces, traction, resistances ---------------------------------------

void CarPhysics::UpdateWheelLoads(bool gravityOnly) {
    using namespace carparam;
    const float mass = Param(Mass);
    float weight = -kGravity * mass;
    // These are the bits under which UpdateResistances counts air time; the local player's car
    // then weighs 1.6 times as much, others stay at normal weight.
    if ((m_stateFlags & (0x800000 | 0x1000000)) && IsLocalPlayer()) weight *= 1.6f;
    vector3df gravity(0.0f, weight, 0.0f);
    const float share = Param(FrontWeightShare);
    if (!gravityOnly) {
        m_pitchSin = std::sin(m_pitch);
        m_pitchCos = std::cos(m_pitch);
        m_rollSin = std::sin(m_roll);
        m_rollCos = std::cos(m_roll);
        // The pull along the slope, which UpdateDrive turns into wheel acceleration. At a pitch of
        // 0.1 radians and a mass of 1000 it is about 979.
        gravity.Z = m_pitchSin * mass * kGravity;
        gravity.X = m_rollSin * std::fabs(mass * m_pitchCos);
    }
    m_frontGravity = gravity * share;
    m_rearGravity = gravity * (1.0f - share);
    // With gravity alone, the wheel loads and downforce keep the values of the last full call.
    if (gravityOnly) return;

    const vector3df a = m_frontAxleForce + m_rearAxleForce;
    m_longLoadShift = mass * a.Z / kGravity * Param(LongLoadGain);
    if (m_inputFlags & INPUT_REVERSE) m_longLoadShift = -m_longLoadShift;
    m_latLoadShift = mass * a.X / kGravity * Param(LatLoadGain);

    // `l` moves load between the axles: what it takes from `mF` it gives to `mR`. `k` moves it
    // between left and right, and since it is subtracted from one wheel and added to the other, it
    // leaves the axle's total unchanged. A zero denominator means no sideways shift.
    const float l = Param(CgHeight) * m_longLoadShift;
    const float denominator = m_trackMoment + l * m_halfTrackDiff;
    const float k = denominator != 0.0f ? Param(CgHeight) * m_latLoadShift / denominator : 0.0f;
    const float mF = (m_rearAxleMoment - l) / 2.0f;
    const float mR = (m_frontAxleMoment + l) / 2.0f;
    m_wheelLoad[0] = (m_invWheelbase - k) * mF;
    m_wheelLoad[1] = (m_invWheelbase + k) * mF;
    m_wheelLoad[2] = (m_invWheelbase - k) * mR;
    m_wheelLoad[3] = (m_invWheelbase + k) * mR;

    const float vz2 = m_localVelocity.Z * m_localVelocity.Z;
    // Downforce grows with the square of speed, so doubling the speed presses four times as hard.
    m_frontGravity.Y -= kGravity * vz2 * Param(FrontDownforce);
    m_rearGravity.Y -= kGravity * vz2 * Param(RearDownforce);
    // UpdateResistances adds this to the air drag, so the loads must be worked out before the
    // resistances.
    m_downforce.set(0.0f, 0.0f, vz2 * (Param(FrontDownforce) + Param(RearDownforce)));
}

void CarPhysics::UpdateSurfaces() {
    using namespace carparam;
    m_surfaceDrag = 0.0f;
    // Clears bits 2 to 14, which the loop and the oil check set anew. Lower bits and those from
    // 0x8000 upwards are left alone.
    m_stateFlags &= ~0x7FFCu;
    float grip[4] = {};
    int oilWheels = 0;
    for (int i = 0; i < 4; ++i) {
        WheelState& wheel = m_wheels[i];
        const bool front = i < 2;
        const int gripTable = front ? FrontSurfaceGrip : RearSurfaceGrip;
        wheel.drag = 0.0f;
        const int surface = wheel.surface;
        // Surface 11 leaves the wheel without grip. The others start from the tyre's own grip,
        // which the surface factor then scales.
        if (surface != 11) grip[i] = Param(front ? FrontTyreGrip : RearTyreGrip);
        int factor = -1, drag = -1;
        switch (surface) {
        case 0: m_stateFlags |= 0x4; break;
        case 1: m_stateFlags |= 0x8; factor = drag = 2; break;
        case 2: m_stateFlags |= 0x20; factor = drag = 0; break;
        case 3: m_stateFlags |= 0x10; factor = drag = 1; break;
        case 4: m_stateFlags |= 0x40; factor = drag = 3; break;
        case 5: m_stateFlags |= 0x100; factor = drag = 4; break;
        case 6: m_stateFlags |= i == 0 ? 0x800 : 0x1000; factor = drag = 2; break;
        case 8: m_stateFlags |= 0x80; factor = 3; drag = 5; break;
        case 9: m_stateFlags |= 0x200; factor = 5; drag = 6; break;
        case 10: m_stateFlags |= 0x400 | 0x4000 | 0x200; factor = 5; drag = 6; break;
        case 12: ++oilWheels; break;
        case 13: m_stateFlags |= 0x4000 | 0x200; factor = 5; drag = 6; break;
        default: break;
        }
        // The two indexes are separate because the grip and drag tables don't run in step: surface
        // 8 uses grip entry 3 but drag entry 5. An index of -1 changes nothing.
        if (factor >= 0) grip[i] *= Param(gripTable + factor);
        if (drag >= 0) wheel.drag = Param(SurfaceDrag + drag);
        m_surfaceDrag += wheel.drag;
    }
    const float frontLoads = m_wheelLoad[0] + m_wheelLoad[1];
    const float rearLoads = m_wheelLoad[2] + m_wheelLoad[3];
    // Equal grip on both wheels comes out as 1.05 times that grip, however the load is split. An
    // axle without load gets zero instead of a division by zero.
    m_frontGrip = frontLoads != 0.0f
                      ? 1.05f * std::fabs((grip[0] * m_wheelLoad[1] + m_wheelLoad[0] * grip[1]) / frontLoads)
                      : 0.0f;
    m_rearGrip = rearLoads != 0.0f ? 1.05f * std::fabs((grip[2] * m_wheelLoad[3] + m_wheelLoad[2] * grip[3]) / rearLoads)
                                   : 0.0f;
    m_surfaceDrag *= 0.25f;
    // Two wheels on oil aren't enough. From three on, the bit is set for UpdateDriftAngle; below
    // that, the latch opens for the next patch.
    if (oilWheels < 3)
        m_oilSpinLatch = false;
    else
        m_stateFlags |= 0x2000;
}

void CarPhysics::ApplyTractionLimit() {
    m_stateFlags &= ~0x3u;
    m_frontSlip = 0.0f;
    m_rearSlip = 0.0f;
    const float axleWeight = (m_wheelLoad[0] + m_wheelLoad[1]) * kGravity;
    const vector3df force = axleWeight != 0.0f ? m_frontAxleForce / axleWeight : vector3df(0, 0, 0);
    const float length = force.getLength();
    // Available grip over demanded force per weight. Below 1 the tyres are asked for more than
    // they hold; no demand counts as full grip.
    const float q = length != 0.0f ? m_frontGrip / length : 1.0f;
    if (q < 1.0f && !(m_stateFlags & 0x10000)) {
        // With different surfaces under the front wheels, the higher number picks the curve.
        int surface = m_wheels[0].surface > m_wheels[1].surface ? m_wheels[0].surface : m_wheels[1].surface;
        if (surface < 0 || surface > 13) surface = 11;
        const float position = q / 0.05f;
        // The curve has 20 steps of 0.05. Grip 0.93 against a demand of 1.2 gives 0.775, a
        // position of 15.5 and so entry 15. The sign test also keeps NaN out of the cast.
        const int entry = position >= 0.0f ? static_cast<int>(position) : 0;
        // Without a curve for the surface the factor is 0, which removes the force entirely and
        // reports full slip.
        const float t = m_surfaceGripCurve[surface] ? m_surfaceGripCurve[surface][entry < 19 ? entry : 19] : 0.0f;
        m_frontAxleForce.X *= t;
        m_frontAxleForce.Z *= t;
        m_frontSlip = 1.0f - t;
        m_stateFlags |= 0x1;
    }
    if (IsPlayerDrifting() || (m_controllerType != kPlayer && m_driftAngle != 0.0f)) {
        // In a drift the skid follows the angle instead of the slip: 15 degrees gives 0.25, and
        // the 30 degree limit 0.5. Both axles get the same value.
        m_frontSkid = m_rearSkid = std::fabs(m_driftAngle) / 60.0f;
    } else {
        m_frontSkid = m_rearSkid = m_frontSlip;
        if (m_frontSlip > 0.0f) m_stateFlags |= 0x2;
    }
}

void CarPhysics::UpdateResistances() {
    using namespace carparam;
    const vector3df v = m_localVelocity;
    m_airDrag = vector3df(v.X * v.X, v.Y * v.Y, v.Z * v.Z) * Param(AirDrag) + m_downforce;
    // Squaring lost the direction, so the sign of the velocity is put back for the sideways and
    // forward parts.
    m_airDrag.X *= Sign(v.X);
    m_airDrag.Z *= Sign(v.Z);
    // Applied after the downforce share has been added, so a slipstream lowers that too.
    m_airDrag *= 1.0f - m_slipstream;
    if (m_stateFlags & (0x800000 | 0x1000000)) {
        m_airTime += m_frameTimeMs;
        return;
    }
    m_stateFlags &= ~0x100000u;
    // Air time is non-zero only on the first grounded call after a flight, so 0x100000 marks the
    // landing for a single call and the length of the flight is saved.
    if (m_airTime != 0) {
        m_stateFlags |= 0x100000;
        m_lastAirTime = m_airTime;
        m_airTime = 0;
    }
    // Half of the rolling drag goes to each axle; the front half is turned with the steered
    // wheels.
    const float b = v.Z * Param(RollingDrag) * 0.5f;
    m_frontRollForce.set(-m_steerSin * b, 0.0f, m_steerCos * b);
    m_rearRollForce.set(0.0f, 0.0f, b);
    m_rollingResistance = v * m_surfaceDrag;
    // Uneven ground under the left and right wheel pulls the axle sideways, growing with speed and
    // load. A drag difference of 150 gives a factor of 0.05, and equal drag no pull.
    const float dF = m_wheels[0].drag - m_wheels[1].drag;
    m_frontTrackForce.set((m_wheelLoad[0] + m_wheelLoad[1]) * v.Z * Sign(dF) *
                              InterpolateInRange(0.0f, 0.1f, 0.0f, std::fabs(dF), 300.0f),
                          0.0f, 0.0f);
    const float dR = m_wheels[2].drag - m_wheels[3].drag;
    m_rearTrackForce.set((m_wheelLoad[2] + m_wheelLoad[3]) * v.Z * Sign(dR) *
                             InterpolateInRange(0.0f, 0.1f, 0.0f, std::fabs(dR), 300.0f),
                         0.0f, 0.0f);
}

void CarPhysics::UpdateSlipstream(const CarPhysics& other) {
    if (m_speedKmh < 100.0f || other.m_speedKmh < 100.0f) return;
    vector3df d = other.m_position - m_position;
    // Only a car more than 4 metres higher is ruled out here; one further down the road still
    // counts.
    if (d.Y > 4.0f) return;
    d.Y = 0.0f;
    const float distanceSq = d.getLengthSQ();
    // Compares squares to spare a root: 900 is 30 metres.
    if (distanceSq >= 900.0f) return;
    vector3df direction = d;
    direction.normalize();
    // The box is brought up to date before its forward axis is read, or the cone would be tested
    // against an older heading.
    m_box.Update();
    const float c = carmath::Hold(m_box.GetForwardAxis().dotProduct(direction), -1.0f, 1.0f);
    // The other car must be within 20 degrees of straight ahead, so a car following behind gives
    // nothing.
    if (std::acos(c) > 0.34906587f) return;
    // At 15 metres the gain is 0.9 times 0.75, or 0.675. Gains from several cars add up, but the
    // cap of 0.9 leaves at least a tenth of the air drag.
    const float gained = m_slipstream + 0.9f * (1.0f - distanceSq / 900.0f);
    m_slipstream = gained < 0.9f ? gained : 0.9f;
}
