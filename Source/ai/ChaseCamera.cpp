// The chase camera: places the camera node behind and above the followed
// car from the camera parameter record in use, blends between records,
// widens the view with speed, lags with the car's turning, keeps off walls
// and above the floor, and adds the impact jolt and the shake.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "ai/CameraManager.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "Physics/PhysicObject.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "profile/Settings.h"
#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysWorld.h"
#include "world/RaceWorld.h"
#include "world/SceneUtils.h"
#include "zorvex/scene/CCameraSceneNode.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.1415927f;
const vector3df kWorldUp(0.0f, 1.0f, 0.0f);
constexpr std::uint32_t kWallMask = 1024;
constexpr std::uint32_t kTightMask = 48;

// The arguments run value at the low end, value at the high end, low, position, high. Mix(0, 10,
// 0.25) gives 2.5.
float Mix(float a, float b, float t) { return InterpolateInRange(a, b, 0.0f, t, 1.0f); }
vector3df Mix(const vector3df& a, const vector3df& b, float t) {
    return {Mix(a.X, b.X, t), Mix(a.Y, b.Y, t), Mix(a.Z, b.Z, t)};
}
vector3df Normalized(vector3df v) {
    v.normalize();
    return v;
}
quaternion AngleAxis(float angle, const vector3df& axis) {
    quaternion q;
    q.fromAngleAxis(angle, axis);
    return q;
}
// Takes v by value because rotateVect works in place; the caller's vector stays as it was.
vector3df Rotated(const quaternion& q, vector3df v) {
    q.getMatrix().rotateVect(v);
    return v;
}
// Takes degrees, unlike AngleAxis, which is given radians. A positive angle turns +X towards +Z:
// (1, 0, 0) by 90 degrees becomes (0, 0, 1).
vector3df YawRotated(const vector3df& v, float degrees) {
    const float a = degrees * kDegToRad;
    const float c = std::cos(a);
    const float s = std::sin(a);
    return {v.X * c - v.Z * s, v.Y, v.X * s + v.Z * c};
}
float RandomIn(float m) { return RandomFloat(-m, m); }

// A wall ray; true with the hit when it met something.
bool Ray(const vector3df& from, const vector3df& direction, float length, std::uint32_t mask, PhysRayHit& hit) {
    // On an early return the hit keeps its old contents, so callers may read it only after a true
    // result. The reset matters because UpdateChase reuses one hit for all its rays.
    PhysWorld* world = PhysWorld::GetInstance();
    if (!world || length <= 0.0f) return false;
    hit.Reset();
    return world->RayCast(from, direction, length, hit, mask);
}

// The angle between two unit vectors, degrees.
float AngleDegrees(const vector3df& a, const vector3df& b) {
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
    // return NaN; the clamp prevents that.
    return std::acos(std::clamp(a.dotProduct(b), -1.0f, 1.0f)) / kDegToRad;
}

// The car's own share of the chase offset, from its parameter block: its
// camera distance and height for records 3 and 4, its interior offset for
// record 6.
constexpr int kCarCameraDistance = 140;
constexpr int kCarCameraHeight = 141;
constexpr int kCarInteriorCameraOffset = 142;
vector3df CarCameraAddend(const Car& car, int index) {
    // The distance is negated because z points forward: a value of 0.5 moves record 3 from z -6 to
    // -6.5. Other records get no addend.
    if (index == 3 || index == 4) return {0.0f, car.Param(kCarCameraHeight), -car.Param(kCarCameraDistance)};
    if (index == 6) return {0.0f, 0.0f, car.Param(kCarInteriorCameraOffset)};
    return {};
}

int CurrentScreenId() {
    StateManager* states = StateManager::Peek();
    return states ? states->GetCurrentScreenId() : -1;
}

} // namespace

// Swings the X angle back and forth between plus and minus an amplitude that shrinks in step with
// the remaining time, and returns it in degrees. Each call uses up time, so it must run once per
// frame.
vector3df CameraManager::UpdateShake(int dtMs) {
    if (m_nShakeMs == 0) {
        m_vShakeAngles = vector3df();
        return m_vShakeAngles;
    }
    // Taken wide: a shake started with the most negative duration ends here.
    m_nShakeMs = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{m_nShakeMs} - dtMs, 0, INT32_MAX));
    // With intensity 4 and 500 of 1000 ms left, the limit is 2 degrees; it is capped at 10. The
    // test on the total avoids a division by zero.
    const float amplitude =
        m_nShakeTotalMs > 0
            ? std::min(m_fShakeIntensity * static_cast<float>(m_nShakeMs) / static_cast<float>(m_nShakeTotalMs), 10.0f)
            : 0.0f;
    m_vShakeAngles.X += m_fShakeSpeed * static_cast<float>(dtMs) / 1000.0f;
    // At the limit the angle is held there and the speed changes sign, which sends the swing back
    // the other way on the next call.
    if (std::fabs(m_vShakeAngles.X) > amplitude) {
        m_vShakeAngles.X = m_vShakeAngles.X < 0.0f ? -amplitude : amplitude;
        m_fShakeSpeed = -m_fShakeSpeed;
    }
    if (m_nShakeMs == 0) m_vShakeAngles = vector3df();
    return m_vShakeAngles;
}

// Starts an impact response that UpdateChase plays out. A hit that arrives while one is still
// running is dropped, so a series of contacts can't keep restarting the jolt.
void CameraManager::OnImpact(vector3df impact, int kind) {
    impact *= kind == 1 ? 7.0f : 0.05f;
    if (m_nImpactMs != 0) return;
    m_vImpactApplied = m_vImpact;
    m_vImpact = impact;
    // UpdateChase works out elapsed time as 1100 minus this counter, so the two numbers must be
    // changed together.
    m_nImpactMs = 1100;
    m_nImpactKind = kind;
}

// Computes the view in a fixed order: field of view, smoothed orientation, offset in the car's
// frame, world position corrected for walls and floor, then target, up vector and shake. Most
// filters here close a fixed share of their gap per call, whatever dtMs is, so the method should
// run once per frame. Without a target car or camera node it returns with all state untouched.
void CameraManager::UpdateChase(int dtMs) {
    Car* car = m_bTargetIsTraffic ? static_cast<Car*>(GetTrafficCar(m_nTargetCarId))
                                  : static_cast<Car*>(GetRacer(m_nTargetCarId));
    if (!car || !m_pCameraNode) return;
    Game* game = Game::GetInstance();
    const float speed = car->GetSpeedKmh();
    RaceCar* local = GetRacer(-1);
    // Damage is read from GetRacer(-1), which need not be the followed car. While it is set the
    // node keeps its position, but its target is still updated.
    const bool damaged = local && local->IsDamaged();
    const bool transition = IsTransitionActive();
    // The clamp keeps the table access in range; kNoCameraIndex (21) ends up on record 20.
    const int index = std::clamp(m_nCameraIndex, 0, kCameraParamsCount - 1);
    const CameraParams& params = kCameraParams[index];
    const CameraParams& from = m_transition.m_from;

    // 2. Speed widening.
    if (game && game->IsRaceHalted()) {
        m_fSpeedFov = 0.0f;
    } else {
        // No widening up to 100 km/h, 5 degrees at 160, and the full 10 from 220 upwards. The
        // value moves at most 0.2 degrees per call, so the full range takes about 50 calls, while
        // a halted race drops it to zero at once.
        const float goal = speed <= 100.0f ? 0.0f : std::min((speed - 100.0f) * 10.0f / 120.0f, 10.0f);
        const float d = goal - m_fSpeedFov;
        const float step = std::fabs(d) < 0.2f ? std::fabs(d) : 0.2f;
        m_fSpeedFov += d < 0.0f ? -step : step;
    }
    // 3. Field of view.
    float f = params.m_fFov;
    // Both values are still in degrees here, so the blend has to come before the conversion to
    // radians.
    if (transition) f = TransitionLerp(from.m_fFov, f);
    f *= kDegToRad;
    // The override is in radians and closes a quarter of the gap per call: from 1.0 towards 0.6
    // the first step gives 0.9. On restore half the gap is closed each time, until it is within
    // 0.1 radians and the record's own value takes over.
    if (m_fFovOverride > 0.0f) {
        m_fFovCurrent = (m_fFovCurrent * 48.0f + m_fFovOverride * 16.0f) / 64.0f;
        f = m_fFovCurrent;
    } else if (m_bFovRestore && std::fabs(m_fFovCurrent - f) > 0.1f) {
        m_fFovCurrent = (m_fFovCurrent * 32.0f + f * 32.0f) / 64.0f;
        f = m_fFovCurrent;
    }
    m_pCameraNode->setFovy(m_fSpeedFov * kDegToRad + f);

    // 4. Blend factor.
    const int screen = CurrentScreenId();
    float b = 0.35f;
    // b is the share of the remaining turn made in this call; 1 puts the view straight onto the
    // new orientation with no lag.
    if (m_bSnap || screen == screenid::kResetCountdown || screen == screenid::kCountdown) b = 1.0f;
    else if (car->IsPlayerDrifting()) b = 0.5f;

    // 5. Car values.
    vector3df P = car->GetPosition();
    // B points out of the car's back in world space, so -B is its forward direction in the steps
    // below.
    const vector3df B = car->RotateVector(vector3df(0.0f, 0.0f, -1.0f));
    const vector3df A = car->GetFrameDisplacement();
    quaternion Q = car->GetBodyRotation();
    // The interior view turns with the drawn body, drift turn included.
    if (index == 6) {
        if (const zorvex::scene::ISceneNode* node = car->GetSceneNode()) Q = node->getRotation();
    }
    if (m_bRotationOffset) Q = m_qRotationOffset * Q;
    // 6. While the failed-drift effect runs the view takes the drawn body's
    // rotation less the drift's share of a 30 degree turn.
    if (car->IsPlayerInFailedDrift()) {
        if (const zorvex::scene::ISceneNode* node = car->GetSceneNode()) {
            // A drift amount of 0.5 takes out a turn of -15 degrees. Q is replaced here rather
            // than multiplied, so the rotation offset applied above has no effect while this runs.
            quaternion turn = AngleAxis(-30.0f * car->GetDriftAmount() * kDegToRad, kWorldUp);
            turn.makeInverse();
            Q = node->getRotation() * turn;
        }
    }

    // 7. Look-at.
    const bool lookAt = !IsZeroVector(m_vLookAtPoint);
    if (lookAt) {
        const float a = SignedAngle2D(P.X - m_vLookAtPoint.X, P.Z - m_vLookAtPoint.Z, B.X, B.Z);
        Q *= AngleAxis(a, kWorldUp);
        b = 0.6f;
    }
    // Tested last so that a running smoothing override wins over the snap, drift and look-at
    // factors.
    if (m_nSmoothingMs > 0) b = m_fSmoothingOverride;

    // 8. Yaw lag.
    if (A.getLengthSQ() > 0.01f && speed != 0.0f) {
        float w = SignedAngle2D(A.X, A.Z, -B.X, -B.Z);
        if (speed > 0.0f) {
            // The limit narrows with speed: 25.6 degrees near standstill, 16.8 at 115 km/h and 8
            // from 230. In reverse the angle is used as it is, neither multiplied by 6 nor
            // limited.
            const float limit = 8.0f * (1.0f + 2.2f * (1.0f - std::min(speed / 230.0f, 1.0f))) * kDegToRad;
            w = std::clamp(6.0f * w, -limit, limit);
        }
        m_qYawLag.slerp(m_qYawLag, AngleAxis(w, kWorldUp), 0.13f);
    } else {
        m_qYawLag.makeIdentity();
    }
    // 9. Impact yaw.
    if (m_nImpactMs > 0 && !IsZeroVector(m_vImpact) && m_nImpactKind == 1) {
        const float h = GetHeadingAngle(car->InverseRotateVector(m_vImpactApplied), true);
        Q *= AngleAxis(0.15f * h, kWorldUp);
    }
    // 10. Orientation: after a failed drift the view blends back from the
    // orientation it held during the effect, then clears the car's flag.
    if (car->IsDriftEffectEnded()) {
        m_fDriftBlend = std::min(m_fDriftBlend + 0.025f, 1.0f);
        m_qOrientation.slerp(m_qSavedOrientation, Q, m_fDriftBlend);
        if (std::fabs(m_fDriftBlend - 1.0f) <= 0.000001f) {
            m_fDriftBlend = 0.0f;
            car->SetDriftEffectEnded(false);
        }
    } else {
        m_qOrientation.slerp(m_qOrientation, Q, b);
    }
    // Saved after the smoothing step, so the later blend starts exactly where the effect's last
    // frame left the view.
    if (car->IsPlayerInFailedDrift()) m_qSavedOrientation = m_qOrientation;

    // 11.
    quaternion V = m_qOrientation;
    // The half turn goes onto the copy V, not onto m_qOrientation. The smoothed state keeps facing
    // forward, and letting go of look-back returns the view at once. A look-at point takes
    // precedence over look-back.
    if (m_bLookBack && !lookAt) {
        vector3df Rt = car->GetRightVector();
        Rt.normalize();
        V *= AngleAxis(car->GetTiltAngle(true), Rt);
        V *= AngleAxis(kPi, kWorldUp);
    }

    // 12. Offset.
    vector3df O = params.m_vPosition + CarCameraAddend(*car, index);
    if (m_bLookBack && !lookAt) O += index == 6 ? vector3df(0.0f, 0.0f, 0.5f) : vector3df(0.0f, 0.0f, -1.5f);
    // Added before the transition blend, so the pull-back fades in with the new record. The
    // blend's source uses the car addend of the record named by from.m_nSpare, not the current
    // one.
    O += vector3df(0.0f, 0.0f, -m_fPullBack);
    // 13.
    if (transition) O = TransitionLerp(from.m_vPosition + CarCameraAddend(*car, from.m_nSpare), O);
    // 14.
    O.Z += 0.044f * m_fSpeedFov;
    // This offset and the speed term above come after the transition blend, so they apply in full
    // while one runs. At the full 10 degrees of widening the speed term moves the camera 0.44
    // forward.
    O += m_vOffsetPosition;
    // 15. Sideways shift from the driver's pending yaw correction (degrees),
    // held while the failed-drift effect runs.
    if (!car->IsPlayerInFailedDrift()) {
        // The sign is turned round in reverse. A steady angle of 10 degrees settles the shift at
        // -0.4, which the subtraction below turns into 0.4 to the right.
        const float y = speed < 0.0f ? -car->GetDriftAngle() : car->GetDriftAngle();
        m_fYawShift = Mix(m_fYawShift, -0.04f * y, 0.2f);
    }
    // Outside the test above, so a shift that is being held still applies.
    O.X -= m_fYawShift;
    // 16. Spin lift from the body's pitch and roll changes.
    if (speed > 0.0f) {
        // This is 0.4 degrees in radians. Two changes at the limit add up to 0.8, which brings the
        // lift to 0.48 at most; it is used later to raise the target of record 6.
        constexpr float kMaxChange = 0.0069813174f;
        float sum = 0.0f;
        for (const float change : {-car->GetAngleChangeA(), -car->GetAngleChangeB()}) {
            if (change != 0.0f) sum += std::clamp(change, -kMaxChange, kMaxChange) / kDegToRad;
        }
        m_fSpinLift = Mix(m_fSpinLift, 0.6f * sum, 0.2f);
    }
    // 17. Lag shift.
    if (speed > 0.0f) {
        // Alpha is the size of the lag turn and gives the strength, reaching full at 8 degrees;
        // yaw serves just to choose the side. The clamp keeps rounding errors out of acos.
        const float w = std::clamp(m_qYawLag.W, -1.0f, 1.0f);
        const float alpha = 2.0f * std::acos(w) / kDegToRad;
        float yaw = std::atan2(2.0f * (m_qYawLag.W * m_qYawLag.Y + m_qYawLag.X * m_qYawLag.Z),
                               1.0f - 2.0f * (m_qYawLag.Y * m_qYawLag.Y + m_qYawLag.X * m_qYawLag.X)) /
                    kDegToRad;
        // Wrapping to 0 to 360 lets one comparison with 180 tell the two sides apart: -4 degrees
        // becomes 356.
        if (yaw < 0.0f) yaw += 360.0f;
        const float dir = yaw > 180.0f ? 1.0f : -1.0f;
        const float s = std::min(speed / 230.0f, 1.0f);
        const float r = InterpolateInRange(0.0f, 1.0f, 0.0f, std::fabs(alpha), 8.0f);
        m_fLagShift = Mix(m_fLagShift, -dir * r, 0.17f);
        // Speed scales what is applied, not what is stored. A lag of 4 degrees settles at a shift
        // of 0.5, which at 115 km/h moves the camera 0.25.
        O.X += m_fLagShift * s;
    }
    // 18. Speed jitter.
    const vector3df gap = m_vJitterGoal - m_vJitter;
    // A new random goal is drawn once all three axes are within 0.01 of the old one. The jitter
    // starts above 200 km/h and is full at 230; at 215 the height goal lies within 0.01 either
    // way.
    if (std::fabs(gap.X) < 0.01f && std::fabs(gap.Y) < 0.01f && std::fabs(gap.Z) < 0.01f) {
        const float m = InterpolateInRange(0.0f, 1.0f, 200.0f, speed, 230.0f);
        const vector3df amplitude = kCameraJitterAmplitude * m;
        m_vJitterGoal.Z = RandomIn(amplitude.Z);
        m_vJitterGoal.Y = RandomIn(amplitude.Y);
        m_vJitterGoal.X = RandomIn(amplitude.X);
    }
    // The step is held at the goal: past it, a long frame (over 83 ms) would
    // throw the jitter ever further out and never draw a new goal.
    m_vJitter = Mix(m_vJitter, m_vJitterGoal, 24.0f * static_cast<float>(dtMs) / 1000.0f);
    // The last term added in the car's frame. The next step turns the sum into world space, so
    // later corrections must be world vectors.
    O += m_vJitter;
    // 19.
    O = YawRotated(Rotated(V, O), m_fOrbitYaw);

    // 20. Brake pull.
    P = car->GetPosition();
    // The pull runs along the level line from car to camera, so it lengthens the distance without
    // changing the height. It approaches 0.4 by a tenth of the gap per call and eases off during a
    // drift.
    const vector3df H = Normalized(vector3df(O.X, 0.0f, O.Z));
    const PlayerCarControls* controls = car->GetControls();
    const float k = controls && (controls->GetRequests() & 0x2u) != 0 && !car->IsPlayerDrifting() ? 0.4f : 0.0f;
    m_fBrakePull += (k - m_fBrakePull) / 10.0f;
    vector3df F = P + O + H * m_fBrakePull;

    // 21. Impact response.
    if (m_nImpactMs > 0) {
        if (!IsZeroVector(m_vImpact)) {
            const float elapsed = static_cast<float>(1100 - m_nImpactMs);
            vector3df p;
            // In the last 350 ms m_vImpact is left alone and its effect scaled down to zero: with
            // 175 ms left, half of it applies.
            if (m_nImpactMs < 350) {
                const float remaining = static_cast<float>(m_nImpactMs);
                p = {InterpolateInRange(0.0f, m_vImpact.X, 0.0f, remaining, 350.0f),
                     InterpolateInRange(0.0f, m_vImpact.Y, 0.0f, remaining, 350.0f),
                     InterpolateInRange(0.0f, m_vImpact.Z, 0.0f, remaining, 350.0f)};
            } else {
                // Before that the stored vector is itself eased towards the car's forward
                // direction. Each call starts from the previous result, so the approach is quicker
                // than a single straight blend would be.
                m_vImpact = {InterpolateInRange(m_vImpact.X, -B.X, 350.0f, elapsed, 1100.0f),
                             InterpolateInRange(m_vImpact.Y, -B.Y, 350.0f, elapsed, 1100.0f),
                             InterpolateInRange(m_vImpact.Z, -B.Z, 350.0f, elapsed, 1100.0f)};
                p = m_vImpact;
            }
            // Kept for the impact yaw of step 9 in the next call.
            m_vImpactApplied = p;
            F -= p * 0.5f;
        }
        // Outside the zero test, so an impact without a direction also runs out and lets OnImpact
        // accept the next one.
        m_nImpactMs = std::max(0, m_nImpactMs - dtMs);
    }

    // 22-24. Walls.
    vector3df C = F;
    if (index == 6) C += Normalized(C - P);
    PhysRayHit hit;
    const vector3df toCamera = C - P;
    const float length = toCamera.getLength();
    if (length > 0.0f) {
        const vector3df D = toCamera / length;
        // The ray runs from the car out to the camera. A hit counts if the surface faces back
        // towards the car; the camera then moves 0.6 off the wall in X and Z and keeps its height.
        if (Ray(P, D, length, kWallMask, hit) && AngleDegrees(hit.normal, -D) < 95.0f) {
            const vector3df moved = hit.point + hit.normal * 0.6f;
            C.X = moved.X;
            C.Z = moved.Z;
        }
    }
    // The second test looks half a unit to each side, across the line to the car. The first side
    // that meets something ends the loop, even when its surface is turned too far from the probe
    // to move the camera.
    if (index != 6) {
        const vector3df X = Normalized(P - C);
        const vector3df s = Normalized(kWorldUp.crossProduct(X));
        for (const vector3df& side : {s, -s}) {
            if (Ray(C, side, 0.5f, kWallMask, hit)) {
                if (AngleDegrees(hit.normal, -side) < 40.0f) {
                    const vector3df moved = hit.point + hit.normal * 0.5f;
                    C.X = moved.X;
                    C.Z = moved.Z;
                }
                break;
            }
        }
    }
    // 25.
    m_vWallOffset = Mix(m_vWallOffset, C - F, 0.3f);
    // The correction is smoothed, so a wall that calls for a 1 unit shift moves the camera 0.3,
    // then 0.51, then 0.657. Height is left to the floor step.
    F.X += m_vWallOffset.X;
    F.Z += m_vWallOffset.Z;

    // 26. Narrow-space pass.
    if (screen == screenid::kBonusShot) {
        // Starts from the position already corrected for walls, and collects its own changes in G
        // so that they can be smoothed separately.
        vector3df G = F;
        const auto moveTo = [&G](const PhysRayHit& h) {
            const vector3df moved = h.point + h.normal * 0.4f;
            G.X = moved.X;
            G.Z = moved.Z;
        };
        // The second ray is cast only if the first misses, so hit holds the one that struck. The
        // sideways pair below works the same way, from the moved position.
        if (Ray(G, Normalized(G - P), 0.6f, kTightMask, hit) || Ray(G, Normalized(P - G), 0.6f, kTightMask, hit))
            moveTo(hit);
        const vector3df X = Normalized(P - G);
        const vector3df s = Normalized(kWorldUp.crossProduct(X));
        if (Ray(G, s, 0.6f, kTightMask, hit) || Ray(G, -s, 0.6f, kTightMask, hit)) moveTo(hit);
        m_vTightOffset = Mix(m_vTightOffset, G - F, 0.3f);
        F.X += m_vTightOffset.X;
        F.Z += m_vTightOffset.Z;
    } else {
        // Cleared on other screens so that an old shift doesn't carry over into the next bonus
        // shot.
        m_vTightOffset = vector3df();
    }

    // 27. Floor and dip.
    vector3df G = F;
    CollisionManager* collision = CollisionManager::GetInstance();
    if (collision && collision->ProbeFloor(&G, 0.0f, 100000.0f, true, nullptr, nullptr, true)) {
        const std::uint32_t flags = car->GetStateFlags();
        const float v = std::fabs(car->GetWheelAverageDifference());
        // The wheel difference must exceed 1 to start a dip. Once the timer is running, either
        // state flag is enough to keep it going.
        const bool dip = (flags & (0x800000u | 0x1000000u)) != 0 && (v > 1.0f || m_nDipMs != 0);
        if (dip) {
            m_nDipMs += dtMs;
            // Sinks at 0.5 units a second for 2 seconds, which just reaches the cap of 1; after
            // that the depth is held.
            if (m_nDipMs <= 2000) m_fDip = std::min(m_fDip + 0.5f * static_cast<float>(dtMs) / 1000.0f, 1.0f);
        } else {
            // Leaving the dip first deepens it at 7 units a second while the 140 ms timer lasts,
            // then brings the camera back up at 11 a second. Clearing m_nDipMs makes this start
            // once per dip.
            if (m_nDipMs != 0) {
                m_nDipMs = 0;
                m_nDipRecoverMs = 140;
            }
            m_nDipRecoverMs = std::max(0, m_nDipRecoverMs - dtMs);
            if (m_nDipRecoverMs != 0)
                m_fDip += 7.0f * static_cast<float>(dtMs) / 1000.0f;
            else if (m_fDip > 0.0f)
                m_fDip = std::max(0.0f, m_fDip - 11.0f * static_cast<float>(dtMs) / 1000.0f);
        }
        F.Y -= m_fDip;
        // Applied after the dip, so the camera can't sink below the height found by the probe.
        F.Y = std::max(F.Y, G.Y);
    }
    // 28.
    if (!damaged) m_pCameraNode->setPosition(F);

    // 29. Target.
    vector3df T = params.m_vTarget;
    if (transition) T = TransitionLerp(from.m_vTarget, T);
    T += m_vOffsetTarget;
    if (index == 6) T.Y += m_fSpinLift;
    // Uses V like the offset does, so looking back turns the target together with the camera.
    T = Rotated(V, T);
    if (!damaged) {
        if (zorvex::scene::ISceneNode* parent = m_pCameraNode->getParent()) {
            T = Rotated(parent->getRotation(), T);
        }
    }
    T = YawRotated(T, m_fOrbitYaw);
    // The target is relative to the car, not to the camera, so wall and floor corrections move the
    // camera without moving the point it looks at.
    T += car->GetPosition();
    m_vTarget = T;
    // 30. Look-aside.
    const vector3df Rh = Normalized(vector3df(car->GetRightVector().X, 0.0f, car->GetRightVector().Z));
    if (lookAt) {
        // m_vTarget was set afresh just above, so this goes a fifth of the way to the point on
        // each call and doesn't build up.
        m_vTarget = Mix(m_vTarget, m_vLookAtPoint, 0.2f);
    } else if (!damaged && !car->IsPlayerDrifting()) {
        // Follows the yaw rate by a tenth of the gap per call. A steady rate of 10 moves the
        // target 0.6 along the car's right; in a drift the filter pauses and nothing is added.
        m_fSideSpeed += (car->GetYawRate() - m_fSideSpeed) / 10.0f;
        m_fLookAside = 0.06f * m_fSideSpeed;
        m_vTarget += Rh * m_fLookAside;
    }
    m_pCameraNode->setTarget(m_vTarget);

    // 31. Up vector.
    vector3df U = kWorldUp;
    quaternion W;
    Settings* settings = game ? game->GetSettings() : nullptr;
    if (settings && settings->GetInt(0) == 1) {
        // Reads the node's position and target, so it has to come after both have been set. The
        // tilt turns about the level direction of view.
        const vector3df Hd =
            Normalized(vector3df(m_pCameraNode->getTarget().X - m_pCameraNode->getPosition().X, 0.0f,
                                 m_pCameraNode->getTarget().Z - m_pCameraNode->getPosition().Z));
        W = AngleAxis(-m_fTiltRoll, Hd);
    }
    float roll = params.m_fRoll;
    if (transition) roll = TransitionLerp(from.m_fRoll, roll);
    const float r = roll * kDegToRad;
    // Leans world up in the X-Y plane: a roll of 15 degrees gives about (-0.26, 0.97, 0).
    U = vector3df(U.X * std::cos(r) - U.Y * std::sin(r), U.X * std::sin(r) + U.Y * std::cos(r), U.Z);
    U = Rotated(W, U);
    m_pCameraNode->setUpVector(U);

    // 32. Shake.
    const vector3df a = UpdateShake(dtMs);
    if (a.X != 0.0f) {
        const vector3df origin = m_pCameraNode->getPosition();
        const float yaw = car->GetRotation().Y / kDegToRad;
        // Turning by the car's yaw, pitching about X and turning back makes the shake a nod
        // relative to the car's heading. It changes the node's target and leaves m_vTarget alone.
        vector3df v = YawRotated(m_pCameraNode->getTarget() - origin, yaw);
        const float pitch = a.X * kDegToRad;
        v = vector3df(v.X, v.Y * std::cos(pitch) - v.Z * std::sin(pitch), v.Y * std::sin(pitch) + v.Z * std::cos(pitch));
        v = YawRotated(v, -yaw);
        m_pCameraNode->setTarget(origin + v);
    }

    // 33.
    m_pCameraNode->updateAbsolutePosition(false);
    // A frame of zero length keeps the snap for the next one. The transition advances last, so
    // every blend above used the same progress.
    if (m_bSnap && dtMs != 0) m_bSnap = false;
    if (transition) AdvanceTransition(GetGameFrameTime());
}
