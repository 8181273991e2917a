// The car against the track walls: corner probes for steps longer than the
// car, the box push-out with its sliding response (yaw along the wall, speed
// loss), and the impact rating (camera shake, drift end, crash, scrape meter,
// spring knocks, push, spin and body damage). Also the ground ray below a point.
#include <cmath>

#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysRayHit.h"
#include "Physics/Collisions/PhysWorld.h"
#include "Physics/CollisionManager.h"
#include "application/Game.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/CarMath.h"
#include "cars/CarPhysics.h"
#include "zorvex/core/CMatrix4.h"

using carmath::FlatUnit;
using carmath::Hold;
using carmath::kPi;
using zorvex::core::vector3df;

namespace {

constexpr float kHalfPi = kPi / 2.0f;
// Measured between the car's axis and the wall's line; from here on ResolveWallContact uses its
// fixed speed loss.
constexpr float kSteepWallAngle = 1.308997f;  // 75 degrees
constexpr float kSpringKnock = 10.0f;
// Wheel springs: front left, front right, rear left, rear right.
constexpr int FL = 0, FR = 1, RL = 2, RR = 3;

// x1 z2 - z1 x2 of two horizontal vectors.
float Cross2D(const vector3df& a, const vector3df& b) { return a.X * b.Z - a.Z * b.X; }

// Shifts by half a turn so that the axis is treated as a line without a sense: 2.0 becomes about
// -1.14. The input comes from atan2, so one shift is enough.
float FoldToHalfTurn(float angle) {
    if (angle < -kHalfPi) return angle + kPi;
    if (angle > kHalfPi) return angle - kPi;
    return angle;
}

// 0 when the wall's push points along the car's backward axis (a square hit
// on the front), pi for a square hit on the rear.
float ImpactAngle(const vector3df& push, const vector3df& back) {
    // The hold keeps rounding from pushing the dot product outside the domain of acos, which would
    // yield NaN.
    return kPi - std::acos(-Hold(push.dotProduct(back), -1.0f, 1.0f));
}

// Limits the yaw the wall gives in one frame to +-limit radians.
float HoldYawStep(float yawRate, float frameTime, float limit) {
    // Guards the division below when no time has passed.
    if (frameTime <= 0.0f) return yawRate;
    return Hold(yawRate * frameTime, -limit, limit) / frameTime;
}

} // namespace

// The height is ground minus point, so ground below the point gives a negative number. When
// nothing is met within 20 units the previous m_airHeight stays.
bool CarPhysics::ProbeGroundBelow(const vector3df& point) {
    PhysWorld* world = PhysWorld::GetInstance();
    PhysRayHit hit;
    hit.Reset();
    if (world && world->RayCast(point, PhysVec3(0.0f, -1.0f, 0.0f), 20.0f, hit, PHYS_ENTITY_FLOOR))
        m_airHeight = hit.point.Y - point.Y;
    return true;
}

// Sweeps the four box corners along the frame's movement, so a step longer than the car cannot
// jump over a wall unnoticed. Among the corners that hit, the contact with the longest push is
// left in the box for the response.
bool CarPhysics::ProbeCorners(const vector3df& displacement) {
    m_box.Update();
    const float front = m_box.GetFront(), rear = m_box.GetRear();
    const float plusX = m_box.GetRight(), minusX = m_box.GetLeft();
    const float middle = m_box.GetHeight() / 2.0f;
    // The order matters: indices 0 and 1 are the front, 2 and 3 the rear, and the index becomes a
    // bit in m_damageFlags.
    const vector3df corners[4] = {
        {-minusX, middle, front}, {plusX, middle, front}, {plusX, middle, -rear}, {-minusX, middle, -rear}};
    zorvex::core::CMatrix4<float> yaw;
    yaw.setRotationRadians(vector3df(0.0f, m_box.GetRotation().Y, 0.0f));

    CollisionManager* walls = CollisionManager::GetInstance();
    bool any = false;
    int best = -1;
    float bestPush = 0.0f;
    for (int i = 0; i < 4; ++i) {
        vector3df start = corners[i];
        yaw.rotateVect(start);
        start += m_box.GetPosition();
        m_cornerProbes[i] = zorvex::core::line3df(start, start + displacement);
        CollisionInfo contact;
        if (!walls || !walls->IntersectSegment(m_cornerProbes[i], &contact, false)) continue;
        any = true;
        const float push = contact.push.getLengthSQ();
        if (push > bestPush) {
            bestPush = push;
            best = i;
            m_box.GetWallContact() = contact;
        }
    }
    // Bits 4 and 8 mark rear corners; ResolveWallContact tests them together as 0xC to recognise a
    // rear contact.
    if (any && best >= 0) m_damageFlags |= 1u << best;
    return any;
}

// Takes the result of the corner sweep. A miss ends the wall yaw and arms the next camera shake; a
// hit moves the box out, resolves the contact and rates it.
bool CarPhysics::OnCornerHit(bool hit, CollisionInfo& contact) {
    const float step = static_cast<float>(m_frameTimeMs) * m_wallYawRate * 0.005f;
    // The yaw fades with time: a 16 ms frame removes 8 percent. Beyond 200 ms the step would
    // exceed the rate and flip its sign, so it is set to zero.
    m_wallYawRate = std::fabs(step) > std::fabs(m_wallYawRate) ? 0.0f : m_wallYawRate - step;
    if (!hit) {
        m_wallYawRate = 0.0f;
        m_impactArmed = true;
        return true;
    }
    const vector3df n = FlatUnit(contact.normal);
    const vector3df displacement = GetFrameDisplacement();
    const vector3df closing(-displacement.X, 0.0f, -displacement.Z);
    const vector3df back = FlatUnit(RotateVector(vector3df(0.0f, 0.0f, -1.0f)));
    const float angle = ImpactAngle(n, back);
    contact.speed = n.dotProduct(closing);
    SetPosition(m_box.GetPosition() + contact.push);
    // False because the impact is rated below from the probe's own speed and angle; rating it here
    // as well would count the hit twice.
    ResolveWallContact(false);
    // Pushed back to the wall the box may no longer touch it: the probe's
    // contact is then the one to rate, not whatever the record held before.
    if (!(m_damageFlags & 0x10000)) m_wallContact = contact;
    OnWallImpact(contact.speed, angle);
    return true;
}

// Pushes the box out of the wall, turns the car along it and takes speed off. The timers run
// whether or not there is a hit, so this has to be called on free frames too.
void CarPhysics::ResolveWallContact(bool rateImpact) {
    if (rateImpact) m_wallYawRate = 0.0f;
    m_scrapeRecovery -= m_frameTimeMs;
    m_scrapeTime += m_frameTimeMs;
    m_wallContactTime += m_frameTimeMs;
    // m_scrapeTime restarts at each wall response, so after more than 600 ms without one the speed
    // loss is back at full strength.
    if (m_scrapeTime > 600) m_scrapeRecovery = 700;

    CollisionManager* walls = CollisionManager::GetInstance();
    const bool hit = walls && walls->PushCarOutOfWalls(&m_box, &m_wallContact, IsPlayerDrifting(), false);
    if (hit) {
        // The push-out vector is the record's normal.
        const vector3df n = FlatUnit(m_wallContact.normal);
        const vector3df t(n.Z, 0.0f, -n.X);
        const vector3df v = RotateVector(vector3df(m_localVelocity.X, 0.0f, m_localVelocity.Z));
        const vector3df b = FlatUnit(RotateVector(vector3df(0.0f, 0.0f, -1.0f)));
        // The normal points out of the wall, so the minus makes the speed positive when driving
        // into it.
        m_wallContact.speed = -n.dotProduct(vector3df(v.X, 0.0f, v.Z));
        const float angle = ImpactAngle(n, b);
        SetPosition(m_box.GetPosition());

        // Tangent and normal are a quarter turn apart, so after folding the two angles have
        // opposite signs and their sizes add up to 90 degrees. A car 30 degrees off the wall's
        // line has 30 for the tangent and 60 for the normal.
        m_wallTangentAngle = FoldToHalfTurn(std::atan2(Cross2D(b, t), b.dotProduct(t)));
        m_wallNormalAngle = FoldToHalfTurn(std::atan2(Cross2D(b, n), b.dotProduct(n)));
        m_wallHeadingAngle = carmath::AngleBetween(b, n);

        if (carmath::Sign(m_wallTangentAngle) != carmath::Sign(m_wallNormalAngle)) {
            if (m_wallHeadingAngle > kHalfPi || (m_damageFlags & 0xC)) m_damageFlags |= 0x20;
            // The turn grows with speed only up to 200 km/h.
            const float u = std::fmin(m_speedKmh, 200.0f);
            const float ms = static_cast<float>(m_frameTimeMs);
            float loss = 0.0f;
            if ((m_damageFlags & 0x20) && m_gear == 0) {
                m_wallHeadingAngle -= kHalfPi;
                m_wallYawRate += ms * (-m_wallHeadingAngle * u * 0.0001f);
                loss = 0.15f * m_frameTime;
            } else {
                const float phi = m_wallTangentAngle, psi = m_wallNormalAngle;
                // Less than 45 degrees off the wall's line. The yaw turns the car parallel to the
                // wall, and the hold at 0.8 of the remaining angle keeps one frame from swinging
                // it past.
                if (std::fabs(psi) > std::fabs(phi)) {
                    m_wallYawRate += ms * (-phi * u * 0.0001f);
                    m_wallYawRate = HoldYawStep(m_wallYawRate, m_frameTime, 0.8f * std::fabs(phi));
                    loss = 0.25f * m_frameTime;
                } else if (std::fabs(phi) < kSteepWallAngle) {
                    m_wallYawRate += ms * (-phi * u * 0.00008f);
                    m_wallYawRate = HoldYawStep(m_wallYawRate, m_frameTime, std::fabs(phi));
                    loss = 0.35f * m_frameTime;
                } else {
                    // Nearly square into the wall: a fixed share per call.
                    m_wallYawRate += ms * (-psi * u * 0.00008f);
                    m_wallYawRate = HoldYawStep(m_wallYawRate, m_frameTime, std::fabs(psi));
                    loss = 0.4f;
                }
            }
            if (IsPlayerDrifting()) m_wallYawRate = 0.0f;
            m_scrapeTime = 0;
            if (m_scrapeRecovery < 0) m_scrapeRecovery = 0;
            // Long scraping costs less and less speed: the share falls from 1 at 700 ms of
            // recovery to 0.525 at 350 and stays at 0.05 when used up, so a car can slide along a
            // wall without being stopped.
            const float scale = static_cast<float>(m_scrapeRecovery) / 700.0f * 0.95f + 0.05f;
            // The floor at zero keeps a large loss from reversing the velocity.
            m_localVelocity *= std::fmax(1.0f - loss * scale, 0.0f);
            if (rateImpact) OnWallImpact(m_wallContact.speed, angle);
        }
        m_prevWallContact = m_wallContact;
        m_damageFlags |= 0x10000;
    } else {
        // Clears the touch bit that OnCornerHit reads and the impact bit set by OnWallImpact, so
        // neither outlives the contact.
        m_damageFlags &= ~(0x10000u | 0x1000u);
        m_wallYawRate = 0.0f;
        m_wallContactTime = 0;
        m_impactArmed = true;
    }

    if (std::fabs(m_wallYawRate) > 0.001f) {
        AddAngularVelocity(0.0f, m_wallYawRate, 0.0f, false);
        // Turning can swing a corner back into the wall, so the box is pushed out once more. The
        // separate record keeps m_wallContact as it was resolved.
        CollisionInfo again;
        if (hit && walls->PushCarOutOfWalls(&m_box, &again, false, false)) SetPosition(m_box.GetPosition());
    }
}

// Rates one contact and spreads its effects: shake, drift, crash, scrape meter, springs and
// damage. It reads m_wallContact, which must be filled before the call.
void CarPhysics::OnWallImpact(float impactSpeed, float impactAngle) {
    const float w = impactSpeed;
    const float a = impactAngle > kHalfPi ? kPi - impactAngle : impactAngle;
    // Speed share times squareness, from 0 to 1. A speed of 40 at 60 degrees gives 0.5 * 0.5 =
    // 0.25: enough to crash another car at its 0.2 limit, but not the local player at 0.3.
    const float severity = std::fabs(Hold(w / 80.0f, 0.0f, 1.0f) * std::sin(kHalfPi - a));
    m_lastImpactSeverity = severity;
    const vector3df push = m_wallContact.normal;
    vector3df pushDirection = push;
    pushDirection.normalize();
    Game* game = Game::GetInstance();

    // Disarmed after one shake and armed again when the wall is left, so a long scrape does not
    // shake the camera in each frame.
    if (IsLocalPlayer() && m_damageState == 0 && m_impactArmed && w > 6.0f) {
        m_impactArmed = false;
        if (CameraManager* camera = game ? game->GetCameraManager() : nullptr)
            camera->OnImpact(pushDirection * severity, 1);
    }

    const bool rear = (m_damageFlags & 0x20) != 0;
    if (IsPlayerDrifting()) {
        m_cleanDrift = false;
        // A drift survives brief contact: under half a second in general, under a tenth with the
        // rear.
        if (m_wallContactTime > (rear ? 99 : 499) && !m_failedDrift) m_driftExit = true;
    }

    const bool suppressed = (m_damageFlags & 0x8000) != 0;
    auto crash = [&](int state) {
        SetDamageState(state, false);
        m_crashKind = 1;
        m_crashPoint = m_wallContact.point;
        m_crashDirection = pushDirection;
        m_crashSeverity = severity;
        m_crashSpeed = m_localVelocity.Z;
    };
    // A rear contact does not crash the car by severity, though the scrape meter below can still
    // do so.
    if (!rear) {
        const bool late = m_hitTime > 1199;
        const float limit = IsLocalPlayer() ? (late ? 0.35f : 0.3f) : (late ? 0.25f : 0.2f);
        if (severity > limit && IsRewindGraceOver() && !suppressed) crash(1);
    }
    // Grows by 0.03 per millisecond, so from empty the local player has about a second of contact
    // and other cars about 370 ms. The suppress flag empties it.
    m_scrapeMeter = suppressed ? 0.0f : m_scrapeMeter + 0.03f * static_cast<float>(m_frameTimeMs);
    if (m_scrapeMeter > (IsLocalPlayer() ? 30.0f : 11.0f) && IsRewindGraceOver() && impactAngle * 180.0f / kPi < 90.0f)
        crash(2);

    m_contactEvents |= 0x1000;

    // The box corner nearest the contact takes the damage; its side the rest.
    const int corner = m_box.GetNearestCorner(m_wallContact.point);
    const float bounce = w > 1.0f ? kSpringKnock : 0.0f;
    // Springs and spin are kicked only when no contact event was recorded before, so a lasting
    // contact does not pump them up.
    const bool knock = m_prevContactEvents == 0;
    auto knockSprings = [&](int up1, int up2, int down1, int down2) {
        if (!knock) return;
        m_wheels[up1].spring.AddVelocity(bounce);
        m_wheels[up2].spring.AddVelocity(bounce);
        m_wheels[down1].spring.AddVelocity(-bounce);
        m_wheels[down2].spring.AddVelocity(-bounce);
    };
    auto spin = [&](float direction) {
        m_spinRate += 0.005f * direction;
        if (knock) AddAngularVelocity(0.0f, 0.4f * severity * direction, 0.0f, false);
    };
    int side;
    // Within 45 degrees of the car's long axis the hit counts as front or rear and changes the
    // forward speed; beyond that it is a side hit and spins the car.
    if (a < kPi / 4.0f) {
        const float v = m_localVelocity.Z;
        if (corner >= 2) {
            side = 2;
            float along = 40.0f * severity;
            // The push may stop a car that is reversing but not throw it forward: at -5 with
            // severity 0.3 the 12 units are cut to 5, leaving zero. The front case below works the
            // same way.
            if (v < 0.0f) along = std::fmin(along, -v);
            m_localVelocity.Z += along;
            knockSprings(RL, RR, FL, FR);
        } else {
            side = 0;
            float along = 10.0f * severity;
            if (v > 0.0f) along = std::fmin(along, v);
            m_localVelocity.Z -= along;
            knockSprings(FL, FR, RL, RR);
        }
    } else if (corner == 1 || corner == 3) {
        side = 1;
        knockSprings(RR, FR, RL, FL);
        spin(corner == 1 ? 1.0f : -1.0f);
    } else {
        side = 3;
        knockSprings(RL, FL, RR, FR);
        spin(corner == 0 ? -1.0f : 1.0f);
    }

    // A halted race leaves the damage levels untouched.
    if (!(game && game->IsRaceHalted())) {
        // Level 0.1 up to speed 20.5, then a straight rise reaching 0.5 at 35: a speed of 27.75
        // gives 0.3. The sum is capped at 1 below.
        const float level = w > 20.5f ? 0.1f + 0.4f * (w - 20.5f) / (35.0f - 20.5f) : 0.1f;
        m_damageLevels[corner] = std::fmin(std::fmax(m_damageLevels[corner], level), 1.0f);
        if (m_damageLevels[side] < level) m_damageLevels[side] = std::fmin(level / 2.0f, 1.0f);
    }
    m_damageFlags |= 0x1000;
}
