// The car-versus-wall push-out and the car-versus-car response.
#include "Physics/CollisionManager.h"

#include <algorithm>
#include <cmath>

#include "Network/MpManager.h"
#include "cars/CarPhysics.h"

using zorvex::core::line3d;
using zorvex::core::triangle3d;

namespace {

PhysVec3 UnitNormal(const triangle3d<f32>& t)
{
    PhysVec3 n = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
    return n.normalize();
}

f32 Dot2(const PhysVec3& a, const PhysVec3& b)
{
    return a.X * b.X + a.Z * b.Z;
}

} // namespace

bool CollisionManager::TriangleVsBoxDiagonals(const OrientedBox& box, const triangle3d<f32>& triangle, PhysVec3* hit,
                                              PhysVec3* push)
{
    const f32 right = box.GetRight(), left = box.GetLeft(), front = box.GetFront(), rear = box.GetRear();
    const f32 height = box.GetHeight();
    const PhysBox span(-right, 0, -rear, left, height, front);
    if (!triangle.getBoundingBox().intersectsWithBox(span))
        return false;

    *push = PhysVec3(0, 0, 0);
    const f32 mid = height * 0.5f;
    const line3d<f32> diagonals[2] = {line3d<f32>(-right, mid, -rear, left, mid, front),
                                      line3d<f32>(left, mid, -rear, -right, mid, front)};
    const PhysVec3 n = UnitNormal(triangle);
    bool contact = false;
    for (const line3d<f32>& diagonal : diagonals)
    {
        PhysVec3 x;
        if (!triangle.getIntersectionWithLimitedLine(diagonal, x))
            continue;
        const PhysVec3 d = x - diagonal.start;
        if (d.getLength() <= 0.01f)
            continue;
        contact = true;
        const PhysVec3 anchor = n.dotProduct(d) <= 0.0f ? diagonal.end : diagonal.start;
        // The part of the anchor-to-crossing vector along the normal, taken
        // as its length times the cosine of its angle to the normal.
        const PhysVec3 along = x - anchor;
        PhysVec3 alongUnit = along;
        alongUnit.normalize();
        const PhysVec3 p = n * (along.getLength() * alongUnit.dotProduct(n));
        if (push->getLengthSQ() < p.getLengthSQ())
        {
            *push = p;
            *hit = x;
        }
    }
    return contact;
}

bool CollisionManager::PushCarOutOfWalls(OrientedBox* box, CollisionInfo* info, bool widenSides, bool widenEnds)
{
    const f32 front = box->GetFront(), rear = box->GetRear(), right = box->GetRight(), left = box->GetLeft();
    const f32 height = box->GetHeight();
    const f32 sides = (widenSides || widenEnds) ? 0.5f : 0.0f;
    const f32 ends = widenEnds ? 0.5f : 0.0f;
    box->SetExtents(front + ends, rear + ends, right + sides, left + sides, height);
    box->Update();

    PhysMat4 toYaw;
    toYaw.setRotationRadians(PhysVec3(0, -box->GetRotation().Y, 0));
    PhysVec3 origin = box->GetPosition();

    int count = 0;
    QueryWallBox(m_wallBuffer, kBufferSize, &count, box->GetBoundingBox());
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        const triangle3d<f32>& world = m_wallBuffer[i];
        triangle3d<f32> local;
        toYaw.rotateVect(local.pointA, world.pointA - origin);
        toYaw.rotateVect(local.pointB, world.pointB - origin);
        toYaw.rotateVect(local.pointC, world.pointC - origin);
        PhysVec3 hit, push;
        if (!TriangleVsBoxDiagonals(*box, local, &hit, &push))
            continue;
        PhysVec3 hitWorld = hit, pushWorld = push;
        toYaw.inverseRotateVect(hitWorld);
        hitWorld += origin;
        toYaw.inverseRotateVect(pushWorld);
        const PhysVec3 normal = UnitNormal(world) * push.getLength();
        if (!any)
        {
            info->point = hitWorld;
            info->normal = normal;
        }
        else
        {
            info->point = (info->point + hitWorld) * 0.5f;
            info->normal += normal;
        }
        any = true;
        box->SetPosition(box->GetPosition() + pushWorld);
        box->Update();
        origin = box->GetPosition();
    }
    box->SetExtents(front, rear, right, left, height);
    return any;
}

bool CollisionManager::SpheresOverlap(const OrientedRect& rectA, f32 radiusA, const OrientedRect& rectB, f32 radiusB)
{
    const f32 r = radiusA + radiusB;
    const PhysVec3 d = rectB.centre - rectA.centre;
    if (std::fabs(d.X) > r || std::fabs(d.Z) > r)
        return false;
    if (d.X * d.X + d.Z * d.Z > r * r)
        return false;
    if (std::fabs(d.Y) > r)
        return false;
    return d.X * d.X + d.Y * d.Y + d.Z * d.Z <= r * r;
}

f32 SweptIntervalOverlap(f32 lo, f32 hi, f32 c, f32 d, f32 e, f32 f, f32* depth)
{
    const f32 p = (f > d ? f : d) - lo;
    if (p < 0.0f)
        return 0.0f;
    const f32 q = (e < c ? e : c) - hi;
    if (q > 0.0f)
        return 0.0f;
    const f32 pen1 = f - lo;
    const f32 pen2 = hi - e;
    if (pen2 > pen1)
    {
        *depth = pen1;
        return p + 0.08f;
    }
    *depth = pen2;
    return q - 0.08f;
}

bool CollisionManager::RectsCollide(const OrientedRect& a, const PhysVec3& dispA, f32 weightA, const OrientedRect& b,
                                    const PhysVec3& dispB, f32 weightB, PhysVec3* pushA, PhysVec3* pushB,
                                    PhysVec3* contact, u32* sidesA, u32* sidesB, PhysVec3* axis)
{
    const PhysVec3 rel0 = b.centre - a.centre;
    const PhysVec3 rel1 = rel0 - dispB + dispA;
    const bool moving = dispA.getLength() > 0.0f && dispB.getLength() > 0.0f;
    const PhysVec3 relVel = moving ? dispB - dispA : PhysVec3(0, 0, 0);

    const PhysVec3 axes[4] = {a.u, a.v, b.u, b.v};
    const f32 halves[4] = {a.a, a.b, b.a, b.b};
    int best = -1;
    f32 bestDepth = 0.0f, bestS = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const PhysVec3& e = axes[k];
        const f32 h = halves[k];
        const f32 r = k < 2 ? std::fabs(b.a * Dot2(e, b.u)) + std::fabs(b.b * Dot2(e, b.v))
                            : std::fabs(a.a * Dot2(a.u, e)) + std::fabs(a.b * Dot2(a.v, e));
        const f32 c0 = Dot2(e, rel0), c1 = Dot2(e, rel1);
        f32 depth = 0.0f;
        const f32 s = SweptIntervalOverlap(-h, h, c0 - r, c0 + r, c1 - r, c1 + r, &depth);
        if (std::fabs(s) <= 0.000001f)
            return false;
        if (moving)
            depth *= (e * s - relVel).getLengthSQ();
        if (best < 0 || depth < bestDepth)
        {
            best = k;
            bestDepth = depth;
            bestS = s;
        }
    }

    const f32 s = bestS;
    const PhysVec3& e = axes[best];
    u32 sa = 0, sb = 0;
    switch (best)
    {
    case 0:
        sa = s < 0 ? 0x10 : 0x20;
        sb = (s * Dot2(a.u, b.u) > 0 ? 0x10 : 0x20) | (s * Dot2(a.u, b.v) > 0 ? 0x80 : 0x40);
        break;
    case 1:
        sa = s < 0 ? 0x80 : 0x40;
        sb = (s * Dot2(a.v, b.u) > 0 ? 0x10 : 0x20) | (s * Dot2(a.v, b.v) > 0 ? 0x80 : 0x40);
        break;
    case 2:
        sa = (s * Dot2(a.u, b.u) < 0 ? 0x10 : 0x20) | (s * Dot2(a.v, b.u) < 0 ? 0x80 : 0x40);
        sb = s > 0 ? 0x10 : 0x20;
        break;
    default:
        sa = (s * Dot2(a.u, b.v) < 0 ? 0x10 : 0x20) | (s * Dot2(a.v, b.v) < 0 ? 0x80 : 0x40);
        sb = s > 0 ? 0x80 : 0x40;
        break;
    }
    *sidesA = sa;
    *sidesB = sb;
    *pushA = e * (s * weightA);
    *pushB = -(e * (s * weightB));
    *axis = s < 0 ? -e : e;

    // The contact is the corner of the other rectangle on the hit sides.
    const OrientedRect& r = best >= 2 ? a : b;
    const u32 bits = best >= 2 ? sa : sb;
    *contact = r.centre + r.u * ((bits & 0x10) ? r.a : -r.a) + r.v * ((bits & 0x80) ? r.b : -r.b);
    return true;
}

namespace {

PhysVec3 Mirror(const PhysVec3& v)
{
    return PhysVec3(-v.X, v.Y, -v.Z);
}

PhysVec3 Flat(const PhysVec3& v)
{
    return PhysVec3(v.X, 0.0f, v.Z);
}

PhysVec3 FlatUnit(const PhysVec3& v)
{
    PhysVec3 flat = Flat(v);
    const f32 length = flat.getLength();
    return length > 0.0f ? flat / length : flat;
}

// Bearing of the contact seen from the car: from its forward axis towards its
// side axis (-l.z, 0, l.x).
f32 ContactBearing(CarPhysics* car, const PhysVec3& contact)
{
    const PhysVec3 l = FlatUnit(car->GetBox().GetForwardAxis());
    const PhysVec3 u = FlatUnit(contact - car->GetPositionFlippedXZ());
    const PhysVec3 o(-l.Z, 0.0f, l.X);
    return std::atan2(o.dotProduct(u), l.dotProduct(u));
}

// The most steps of the wall test one push is followed in, so that a
// contact costs a bounded number of wall tests whatever it asks: a push
// longer than this many steps is cut short. A contact's push, the wall
// correction included, stays within the two cars' lengths.
constexpr int kMaxPushSteps = 16;

// Moves the box from `from` by `push` and out of the walls it meets there,
// and returns how far across the ground it went; `wall` tells whether it met
// one. The wall test sees only walls that cross the box where it stands, so
// a push longer than the box is wide (a car drawn over the network can jump
// into another by metres) would carry it clean across a wall: the box
// follows the push in steps of at most half its width, and the first wall
// met stops it there. Pushes within that length take the one test at their
// end. `push` comes back as the push that was followed, cut to the longest
// one followed.
PhysVec3 PushAlongOutOfWalls(CollisionManager& walls, OrientedBox& box, const PhysVec3& from, PhysVec3& push,
                             bool* wall)
{
    const f32 width = std::min(box.GetRight() + box.GetLeft(), box.GetFront() + box.GetRear());
    const f32 step = 0.5f * width;
    const f32 length = Flat(push).getLength();
    if (!std::isfinite(length))
        push = PhysVec3(0, 0, 0);
    int steps = 1;
    if (std::isfinite(length) && step > 0.0f && length > step)
    {
        if (length > step * (f32)kMaxPushSteps)
            push *= step * (f32)kMaxPushSteps / length;
        steps = std::min((int)std::ceil(length / step), kMaxPushSteps);
    }
    *wall = false;
    CollisionInfo info;
    for (int k = 1; k <= steps && !*wall; ++k)
    {
        box.SetPosition(from + push * ((f32)k / (f32)steps));
        box.Update();
        *wall = walls.PushCarOutOfWalls(&box, &info, false, false);
    }
    return Flat(box.GetPosition() - from);
}

// Whether this machine makes the car react to a contact: every car in a
// race of one machine; in a multiplayer race only the local player's car,
// and the computer's cars on the host. A car held by the race's own script
// or shown from a recording reacts on no machine.
bool ReactsHere(const CarPhysics* car)
{
    const MpManager* mp = MpManager::GetInstance();
    if (!mp || !mp->IsMultiplayer())
        return true;
    return car->IsPlayerControlled() || (mp->IsServer() && car->IsAIControlled());
}

} // namespace

bool CollisionManager::CollideCars(CarPhysics* a, CarPhysics* b)
{
    a->UpdateFootprint();
    b->UpdateFootprint();
    const OrientedRect& rectA = a->GetFootprint();
    const OrientedRect& rectB = b->GetFootprint();
    if (!SpheresOverlap(rectA, rectA.radius, rectB, rectB.radius))
        return false;

    const f32 massA = a->GetMass(), massB = b->GetMass();
    const f32 weightA = massA / (massA + massB);
    const f32 weightB = 1.0f - weightA;
    const PhysVec3 dispA = a->GetPositionFlippedXZ() - Mirror(a->GetPreviousPosition());
    const PhysVec3 dispB = b->GetPositionFlippedXZ() - Mirror(b->GetPreviousPosition());
    PhysVec3 pushA, pushB, contact, axis;
    u32 sidesA = 0, sidesB = 0;
    if (!RectsCollide(rectA, dispA, weightA, rectB, dispB, weightB, &pushA, &pushB, &contact, &sidesA, &sidesB,
                      &axis))
        return false;
    pushA = Mirror(Flat(pushA));
    pushB = Mirror(Flat(pushB));

    a->AddCollisionSides(sidesA | (sidesB << 4));
    b->AddCollisionSides(sidesB | (sidesA << 4));
    const f32 factor = (a->IsLocalPlayer() || b->IsLocalPlayer()) ? 0.9f : 1.2f;
    pushA *= factor;
    pushB *= factor;

    // Neither push may carry its car into or through a wall, whichever car
    // of the pair meets it. Each push is followed through the walls; when a
    // wall stops either car, both cars take the part of the pushes the walls
    // stopped, so that they stay apart, and those pushes are followed
    // through the walls again: each car moves only as far as its own walls
    // let it.
    OrientedBox& boxA = a->GetBox();
    OrientedBox& boxB = b->GetBox();
    const PhysVec3 gA = boxA.GetPosition(), gB = boxB.GetPosition();
    bool wallA = false, wallB = false;
    PhysVec3 moveA = PushAlongOutOfWalls(*this, boxA, gA, pushA, &wallA);
    PhysVec3 moveB = PushAlongOutOfWalls(*this, boxB, gB, pushB, &wallB);
    if (wallA || wallB)
    {
        const PhysVec3 correction = (moveA - Flat(pushA)) + (moveB - Flat(pushB));
        pushA += correction;
        pushB += correction;
        moveA = PushAlongOutOfWalls(*this, boxA, gA, pushA, &wallA);
        moveB = PushAlongOutOfWalls(*this, boxB, gB, pushB, &wallB);
    }
    boxA.SetPosition(gA);
    boxA.Update();
    boxB.SetPosition(gB);
    boxB.Update();

    a->SetPosition(a->GetPosition() + moveA);
    b->SetPosition(b->GetPosition() + moveB);
    a->m_carContactPoint = Mirror(contact);
    b->m_carContactPoint = Mirror(contact);

    const f32 angleA = ContactBearing(a, contact);
    const f32 angleB = ContactBearing(b, contact);
    const PhysVec3 lA = FlatUnit(a->GetBox().GetForwardAxis());
    const PhysVec3 lB = FlatUnit(b->GetBox().GetForwardAxis());
    // Clamped: rounding can take the product of two unit vectors past 1.
    const f32 headingAngle = std::acos(std::clamp(lA.dotProduct(lB), -1.0f, 1.0f));

    const PhysVec3 vA = Flat(a->GetTotalVelocity()), vB = Flat(b->GetTotalVelocity());
    PhysVec3 relA = vB - vA;
    PhysVec3 e = relA;
    e.normalize();
    const f32 sA = std::fabs(vA.dotProduct(e)), sB = std::fabs(vB.dotProduct(e));
    f32 splitA = 0.5f;
    if (sA + sB > 0.1f)
        splitA = std::clamp(sA / (sA + sB), 0.2f, 0.8f);
    const f32 splitB = 1.0f - splitA;

    // Only a machine that drives one of the cars makes them react.
    const bool respond = ReactsHere(a) || ReactsHere(b);
    const bool ignoresA = a->IgnoresContactWith(b);
    const bool ignoresB = b->IgnoresContactWith(a);
    if (respond && !ignoresA)
        a->OnCarContact(splitA, relA, angleA, headingAngle, b, axis);
    if (respond && !ignoresB)
    {
        PhysVec3 relB = -(vB - vA);
        b->OnCarContact(splitB, relB, angleB, headingAngle, a, axis);
    }
    return respond;
}
