// Car-versus-car contacts: the footprint the collision manager tests, the
// heading queries and a car's reaction to a touch (body damage by the bearing
// of the hit, the yaw kick, the car-hit score that can crash the car, wheel
// bumps and the push along the car, take-downs between race cars and traffic
// cars, the camera shake of the local player and the end of a clean drift).
#include <cmath>

#include "Network/MpManager.h"
#include "Physics/CollisionManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/CarMath.h"
#include "cars/CarPhysics.h"

using carmath::FlatUnit;
using carmath::Hold;
using carmath::kPi;
using zorvex::core::vector3df;

namespace {

constexpr float kTwoPi = 2.0f * kPi;
constexpr float kHeadOnAngle = 2.3561945f;  // 135 degrees
// Wheel springs: front left, front right, rear left, rear right.
constexpr int FL = 0, FR = 1, RL = 2, RR = 3;

bool IsMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

// The body-damage level of a contact that closed `travel` metres this step.
float DamageLevelForTravel(float travel) {
    // The two ramps meet at 0.25 for one metre, so the level doesn't jump there; 0.55 metres lies
    // halfway along the first ramp and gives 0.175.
    if (travel < 1.0f) return InterpolateInRange(0.1f, 0.25f, 0.1f, travel, 1.0f);
    return InterpolateInRange(0.25f, 0.4f, 1.0f, travel, 1.3f);
}

// The yaw kick's band for a bearing of d degrees: +1 side A, -1 side B, 0
// none; `doubled` for the bands that kick twice as hard.
float KickSide(float d, bool& doubled) {
    // `doubled` is written before the side is chosen, so it is set on each return. The sides swap
    // at 130 and 230 degrees: 60 gives side A, 150 gives side B doubled, 200 gives side A doubled.
    // Bearings under 25, above 335 and between 170 and 190 give no kick.
    doubled = (d >= 130.0f && d <= 170.0f) || (d >= 190.0f && d < 230.0f);
    if ((d >= 25.0f && d < 130.0f) || (d >= 190.0f && d < 230.0f)) return 1.0f;
    if ((d >= 130.0f && d <= 170.0f) || (d >= 230.0f && d <= 335.0f)) return -1.0f;
    return 0.0f;
}

} // namespace

void CarPhysics::UpdateFootprint() {
    const vector3df f = RotateVector(vector3df(0, 0, -1));
    const vector3df r = GetRightVector();
    const float front = m_bodyBoxExtents[0], rear = m_bodyBoxExtents[1], halfWidth = m_bodyBoxExtents[2];
    m_footprint.Set(GetPositionFlippedXZ() + f * (front - rear), f, r, (front + rear) * 0.5f, halfWidth);
}

float CarPhysics::GetHeadingAngleTo(const CarPhysics& other) const {
    const vector3df a = FlatUnit(GetForwardVector());
    const vector3df b = FlatUnit(other.GetForwardVector());
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN, hence the hold. The angle is unsigned, from 0 to pi.
    return std::acos(Hold(a.dotProduct(b), -1.0f, 1.0f));
}

bool CarPhysics::IsHeadOnWith(const CarPhysics& other) const {
    // Both cars need this frame's 0x10 hit bit. UpdateCrashState clears these bits, so the
    // question has to be asked before that runs.
    return (m_damageFlags & 0x10) && (other.m_damageFlags & 0x10) && GetHeadingAngleTo(other) > kHeadOnAngle;
}

bool CarPhysics::TestCarContact(CarPhysics* other) {
    CollisionManager* manager = CollisionManager::GetInstance();
    return manager && other && manager->CollideCars(this, other);
}

void CarPhysics::OnCarContact(float share, vector3df& relVel, float bearing, float /*headingAngle*/,
                              CarPhysics* other, const vector3df& normal) {
    Game* game = Game::GetInstance();
    // `relVel` is a reference, so the caller's vector loses its vertical part too.
    relVel.Y = 0.0f;
    const float speed = relVel.getLength();
    m_carHitBearing = bearing;
    // A closing speed of 25 gives an intensity of 1.
    m_carHitIntensity = 0.04f * speed;
    const bool hitter = share >= 0.5f;
    if (!hitter) m_hitTime = 0;
    const bool local = IsLocalPlayer();
    if (local && !IsDamaged())
        if (CameraManager* camera = game ? game->GetCameraManager() : nullptr) camera->OnImpact(relVel, 0);
    m_lastContactTime = 0;

    const float travel = speed * m_timeStep;
    // Turns the bearing by half a circle and lifts negatives into range: pi becomes 0, and pi/2
    // becomes 3pi/2.
    float b = bearing - kPi;
    while (b < 0.0f) b += kTwoPi;
    // Each zone is a quarter turn with both ends included, so exactly pi/2 stays in zone 0. Zone 3
    // takes whatever the first three don't match, which keeps the index within the array.
    int zone = 0;
    while (zone < 3 && !(b >= zone * kPi / 2.0f && b <= (zone + 1) * kPi / 2.0f)) ++zone;

    // Body damage goes to the struck car alone. A level replaces only a lower one, so repeated
    // light touches don't add up. A speed of 20 over a 0.016 second step is 0.32 metres, a level
    // of about 0.14.
    if (!(game && game->IsRaceHalted()) && travel > 0.1f && !hitter) {
        const float level = DamageLevelForTravel(travel);
        if (m_damageLevels[zone] < level) m_damageLevels[zone] = std::fmin(level, 0.5f);
    }

    const bool multiplayer = IsMultiplayerGame();
    // In multiplayer the velocity pushes, the hit score and the yaw kick are left out, while the
    // wheel bumps still play.
    const bool pushes = !multiplayer;
    const bool attacked = other && other->m_aiAttacking;
    if (!multiplayer && !(game && game->GetRaceType() == ERACETYPE_DRAG) && other) {
        const float theta = carmath::AngleBetween(GetForwardVector(), other->GetForwardVector());
        // UpdateCrashState saved the previous flags before clearing the hit bits, so a contact
        // held over several frames counts as first just once.
        const bool first = m_damageFlags != 0 && m_prevDamageFlags == 0;
        if (first) {
            // Cars pointing the same way score nothing, however fast they touch. Speed 10 at 0.5
            // radians scores 5, which adds 25 points; a car heavier than 2100 scores 6 and gets
            // 30.
            float score = speed * theta;
            if (GetMass() > 2100.0f) score *= 1.2f;
            if (other->IsLocalPlayer() && (!hitter || attacked)) {
                m_carHitScore += InterpolateInRange(0.0f, 50.0f, 0.0f, score, 10.0f);
                if (m_carHitScore >= GetCarHitCrashScore() && !IsCrashed() && !IsDamaged() && !IsCrashSuppressed()) {
                    // Only the damage state is set here. StartCrash later launches the body from
                    // the kind, point, direction and speed stored below, so they must be filled
                    // before the next UpdateCrashState.
                    SetDamageState(1, false);
                    m_crashKind = 1;
                    m_crashPoint = m_carContactPoint;
                    m_crashDirection = normal;
                    m_crashSeverity = score;
                    m_crashSpeed = m_localVelocity.Z;
                }
            }
        }
        bool doubled = false;
        const float side = KickSide(b * 180.0f / kPi, doubled);
        if ((!hitter || attacked) && side != 0.0f) {
            // With a frame of 0.02, 0.5 radians and speed 10, the first touch kicks by 0.035 in a
            // single band, and a held contact by 0.007 per frame.
            float kick = m_frameTime * theta * speed * (doubled ? 2.0f : 1.0f) * side * (first ? 0.35f : 0.07f);
            m_spinRate += kick;
            const float low = doubled ? 0.01f : 0.005f, high = doubled ? 0.24f : 0.12f;
            // Holds the size of the spin and keeps its sign, so repeated kicks can't wind it up
            // beyond `high`.
            m_spinRate = carmath::Sign(m_spinRate) * Hold(std::fabs(m_spinRate), low, high);
        }
    }

    const float p = Hold(m_carHitIntensity, 0.0f, 1.0f) * 10.0f;
    auto bump = [&](float fl, float fr, float rl, float rr) {
        m_wheels[FL].spring.AddVelocity(fl * p);
        m_wheels[FR].spring.AddVelocity(fr * p);
        m_wheels[RL].spring.AddVelocity(rl * p);
        m_wheels[RR].spring.AddVelocity(rr * p);
    };
    const float v = m_localVelocity.Z;
    const float push = 10.0f * m_carHitIntensity;
    // One hit bit is handled per contact, 0x10 first. The loss is a tenth of the smaller of push
    // and speed, so it can't reverse a car moving forward: push 10 at speed 5 takes 0.5.
    if (m_damageFlags & 0x10) {
        if (pushes) m_localVelocity.Z -= 0.1f * (v > 0.0f ? std::fmin(push, v) : push);
        bump(1, 1, -1, -1);
    } else if (m_damageFlags & 0x20) {
        // A car rolling backwards is brought to a standstill at most: push 10 at speed -4 adds 4.
        if (pushes) m_localVelocity.Z += v < 0.0f ? std::fmin(push, -v) : push;
        bump(-1, -1, 1, 1);
    } else if (m_damageFlags & 0x80) {
        bump(-1, 1, -1, 1);
    } else if (m_damageFlags & 0x40) {
        bump(1, -1, 1, -1);
    }

    if (other && IsTrafficCar() && !other->IsTrafficCar()) {
        // For a traffic car either condition is enough, whereas the race car's branch below needs
        // a head-on hit and speed together.
        if (IsHeadOnWith(*other) || speed >= 40.0f) {
            OnHitByCar();
            const bool byPlayer = other->IsLocalPlayer();
            m_crashKind = byPlayer ? 3 : 2;
            m_crashPoint = m_carContactPoint;
            m_crashDirection = normal;
            m_crashSeverity = speed;
            m_crashSpeed = m_localVelocity.Z;
            if (byPlayer) other->m_localVelocity.Z *= 0.5f;
        }
    }
    if (other && other->IsTrafficCar() && !IsTrafficCar() && !local) {
        if (IsHeadOnWith(*other) && speed > 50.0f && IsRewindGraceOver() && !IsCrashSuppressed()) {
            SetDamageState(3, false);
            m_crashKind = 2;
            m_crashPoint = m_carContactPoint;
            m_crashDirection = normal;
            m_crashSeverity = speed;
            m_crashSpeed = m_localVelocity.Z;
        }
    }

    // Replaces the raw bearing stored at the start, so calls made in between see the unturned
    // value.
    m_carHitBearing = b;
    if (local && IsPlayerDrifting()) SetCleanDrift(false);
}
