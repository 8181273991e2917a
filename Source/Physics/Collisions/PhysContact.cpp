/*
 * Keeps a small set of contact points alive between steps and turns them into velocity changes.
 * BodyVsBody refreshes the old points, then runs the shape test, whose points are merged in by
 * AddPoint. Setup must run before Solve, because it computes the arms, tangents and effective
 * masses that Solve reads. Both work on local copies of the two entities' velocities and write
 * them back once at the end, so contacts sharing an entity see each other's results only between
 * calls.
 */
#include "Physics/Collisions/PhysContact.h"

#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysIsland.h"
#include "Physics/Collisions/PhysShape.h"
#include "Physics/Collisions/PhysWorld.h"

namespace {

// The working copy of an entity's velocities and mass. The inverse inertia
// is not copied: the entity's own tensor (or the zero tensor) is read in
// place, since nothing changes it during the solver.
struct BodyState
{
    PhysVec3 v;
    PhysVec3 w;
    const PhysMat4* invInertia;
    f32 invMass;
    // Impulses gather here while v and w stay as read, so each point in a pass is solved against
    // the same velocities, whatever the order of the points.
    PhysVec3 dv;
    PhysVec3 dw;
};

const PhysMat4& ZeroTensor()
{
    static const PhysMat4 zero = physmath::Zero();
    return zero;
}

// An entity that is not dynamic is treated as motionless and infinitely heavy, whatever velocities
// it has stored.
void ReadState(const PhysEntity* e, BodyState& s)
{
    if (e->IsDynamic())
    {
        s.v = e->m_linearVelocity;
        s.w = e->m_angularVelocity;
        s.invInertia = &e->m_invInertiaWorld;
        s.invMass = e->m_invMass;
    }
    else
    {
        s.v = PhysVec3(0, 0, 0);
        s.w = PhysVec3(0, 0, 0);
        s.invInertia = &ZeroTensor();
        s.invMass = 0.0f;
    }
    s.dv = PhysVec3(0, 0, 0);
    s.dw = PhysVec3(0, 0, 0);
}

// Dividing by the point count k averages the summed changes: four points that each add 1 to the
// speed raise it by 1, not 4. k must not be zero. An entity that is not dynamic gets zero
// velocities written.
void WriteState(PhysEntity* e, const BodyState& s, f32 k)
{
    e->m_linearVelocity = s.v + s.dv / k;
    e->m_angularVelocity = s.w + s.dw / k;
}

// Returns the impulse along dir that changes the relative speed along dir by one. Two bodies of
// inverse mass 1 pushed through their centres give 1 / (1 + 1) = 0.5. One body must have a
// non-zero inverse mass, which is why BodyVsBody turns away pairs without a dynamic entity.
f32 InvEffectiveMass(const BodyState& a, const BodyState& b, const PhysVec3& armA, const PhysVec3& armB, const PhysVec3& dir)
{
    const PhysVec3 ta = physmath::Rotate(*a.invInertia, armA.crossProduct(dir)).crossProduct(armA);
    const PhysVec3 tb = physmath::Rotate(*b.invInertia, armB.crossProduct(dir)).crossProduct(armB);
    return 1.0f / (a.invMass + b.invMass + dir.dotProduct(ta + tb));
}

// A receives p and B its opposite, which matches a normal that points from B towards A.
void ApplyImpulse(BodyState& a, BodyState& b, const PhysVec3& armA, const PhysVec3& armB, const PhysVec3& p)
{
    a.dv += p * a.invMass;
    a.dw += physmath::Rotate(*a.invInertia, armA.crossProduct(p));
    b.dv -= p * b.invMass;
    b.dw -= physmath::Rotate(*b.invInertia, armB.crossProduct(p));
}

// Multiplies the push that separates overlapping shapes. It is 1 when neither entity is driven, 10
// when one is driven and they are not both cars, and for two cars 30, 10 or 2.
f32 BiasScale(const PhysEntity* a, const PhysEntity* b)
{
    const u16 fa = a->m_flags;
    const u16 fb = b->m_flags;
    if (!((fa | fb) & PHYS_ENTITY_DRIVEN))
        return 1.0f;
    const bool bothCars = (fa & PHYS_ENTITY_CAR) && (fb & PHYS_ENTITY_CAR);
    if (!bothCars)
        return 10.0f;
    // Tested before the player case, so a driven player car against a traffic car gets 30 rather
    // than 10.
    if ((fa | fb) & PHYS_ENTITY_TRAFFIC_CAR)
        return 30.0f;
    const u16 drivenPlayer = PHYS_ENTITY_DRIVEN | PHYS_ENTITY_PLAYER_CAR;
    if ((fa & drivenPlayer) == drivenPlayer || (fb & drivenPlayer) == drivenPlayer)
        return 10.0f;
    return 2.0f;
}

} // namespace

PhysContact::PhysContact(PhysEntity* a, PhysEntity* b)
{
    const PhysMaterialPair defaults;
    m_restitution = defaults.restitution;
    m_friction = defaults.friction;
    m_bias = defaults.bias;
    m_angularDamping = defaults.angularDamping;
    m_entityA = a;
    m_entityB = b;
    m_pointCount = 0;
    m_prevPointCount = 0;
    // Bit 0 enables Setup, Solve and ApplyAngularDamping. With it cleared, BodyVsBody still
    // detects the contact and runs the callbacks, but nothing is pushed.
    m_contactFlags = 1;
}

// The material values are left as they were; Setup reloads them before Solve uses them.
void PhysContact::Reset(PhysEntity* a, PhysEntity* b)
{
    m_entityA = a;
    m_entityB = b;
    m_pointCount = 0;
    m_prevPointCount = 0;
    m_contactFlags = 1;
}

void PhysContact::Clear()
{
    m_prevPointCount = m_pointCount;
    m_pointCount = 0;
}

// Carries each stored point along with its entity, measures the depth again and drops points that
// no longer hold.
void PhysContact::UpdatePoints()
{
    m_prevPointCount = m_pointCount;
    if (m_pointCount == 0)
        return;
    const PhysEntity* a = m_entityA;
    const PhysEntity* b = m_entityB;
    int i = 0;
    while (i < m_pointCount)
    {
        PhysContactPoint& p = m_points[(unsigned)i];
        const PhysVec3 pA = a->m_position + physmath::Rotate(a->m_rotation, p.localA);
        const PhysVec3 pB = b->m_position + physmath::Rotate(b->m_rotation, p.localB);
        const PhysVec3 d = pB - pA;
        const f32 depth = p.normal.dotProduct(d);
        const f32 drift = (p.normal * depth - d).getLengthSQ();
        // depth is a distance but drift is a squared one, so the sideways limit is about 0.032.
        // With normal (0,1,0) and d = (0.04,0.02,0), depth is 0.02 and drift 0.0016, so the point
        // goes.
        if (depth < -0.001f || drift > 0.001f)
        {
            const PhysContactPoint& last = m_points[(unsigned)(m_pointCount - 1)];
            p.normal = last.normal;
            p.depth = last.depth;
            p.localA = last.localA;
            p.localB = last.localB;
            p.normalImpulse = last.normalImpulse;
            p.tangentImpulse = last.tangentImpulse;
            --m_pointCount;
            // The last point now sits at index i and has not been checked, so i must not advance.
            // Arms, tangent and masses were not copied because Setup recomputes them.
            continue;
        }
        p.depth = depth;
        ++i;
    }
}

void PhysContact::AddContact(const PhysVec3& normal, f32 depth, const PhysVec3& point1, const PhysVec3& point2, bool swap)
{
    PhysContactPoint point;
    point.depth = depth;
    if (swap)
    {
        point.normal = -normal;
        point.localA = point2;
        point.localB = point1;
    }
    else
    {
        point.normal = normal;
        point.localA = point1;
        point.localB = point2;
    }
    AddPoint(point);
}

// On input localA and localB hold world positions; they are moved into each entity's frame here,
// so that the point follows later movement.
void PhysContact::AddPoint(const PhysContactPoint& world)
{
    PhysContactPoint n = world;
    n.localA = physmath::RotateInv(m_entityA->m_rotation, world.localA - m_entityA->m_position);
    n.localB = physmath::RotateInv(m_entityB->m_rotation, world.localB - m_entityB->m_position);
    n.normalImpulse = 0.0f;
    n.tangentImpulse = 0.0f;

    int match = -1;
    // Limit on the sum of both squared distances. A point that moved 0.05 on each body gives
    // 0.0025 + 0.0025 = 0.005 and counts as the same point.
    f32 best = 0.01f;
    for (int i = 0; i < m_pointCount; ++i)
    {
        const PhysContactPoint& p = m_points[(unsigned)i];
        const f32 d = (p.localA - n.localA).getLengthSQ() + (p.localB - n.localB).getLengthSQ();
        if (d < best)
        {
            best = d;
            match = i;
        }
    }
    if (match >= 0)
    {
        // The accumulated impulses are kept, so Setup can start from the last result.
        PhysContactPoint& p = m_points[(unsigned)match];
        p.normal = n.normal;
        p.depth = n.depth;
        p.localA = n.localA;
        p.localB = n.localB;
        return;
    }
    if (m_pointCount < PHYS_CONTACT_MAX_POINTS)
    {
        m_points[(unsigned)m_pointCount++] = n;
        return;
    }

    const PhysVec3& p0 = m_points[0].localA;
    const PhysVec3& p1 = m_points[1].localA;
    const PhysVec3& p2 = m_points[2].localA;
    const PhysVec3& p3 = m_points[3].localA;
    const PhysVec3& q = n.localA;
    // area[i] measures the quadrilateral with the new point in place of point i, as the sum of the
    // squared cross products of its two triangles. It serves only for comparison: a unit square
    // gives 1 + 1 = 2.
    f32 area[4];
    area[0] = (p1 - q).crossProduct(p3 - q).getLengthSQ() + (p1 - p2).crossProduct(p3 - p2).getLengthSQ();
    area[1] = (p0 - q).crossProduct(p2 - q).getLengthSQ() + (p0 - p3).crossProduct(p2 - p3).getLengthSQ();
    area[2] = (p1 - q).crossProduct(p3 - q).getLengthSQ() + (p1 - p0).crossProduct(p3 - p0).getLengthSQ();
    area[3] = (p0 - q).crossProduct(p2 - q).getLengthSQ() + (p0 - p1).crossProduct(p2 - p1).getLengthSQ();

    int deepest = 0;
    for (int i = 1; i < 4; ++i)
        if (m_points[(unsigned)i].depth > m_points[(unsigned)deepest].depth)
            deepest = i;
    // A zero can never exceed current, so the deepest point stays unless the new one is at least
    // as deep.
    if (m_points[(unsigned)deepest].depth > n.depth)
        area[deepest] = 0.0f;

    const f32 current = (p1 - p0).crossProduct(p3 - p0).getLengthSQ() + (p1 - p2).crossProduct(p3 - p2).getLengthSQ();
    int replace = 0;
    for (int i = 1; i < 4; ++i)
        if (area[i] > area[replace])
            replace = i;
    // A tie keeps the old point and its accumulated impulses.
    if (area[replace] > current)
        m_points[(unsigned)replace] = n;
}

static const PhysMaterialPair& MaterialFor(const PhysEntity* a, const PhysEntity* b)
{
    static const PhysMaterialPair defaults;
    PhysWorld* world = PhysWorld::GetInstance();
    if (!world)
        return defaults;
    return world->m_materials[(u8)a->m_material][(u8)b->m_material];
}

void PhysContact::Setup()
{
    if (!(m_contactFlags & 1))
        return;
    BodyState a, b;
    ReadState(m_entityA, a);
    ReadState(m_entityB, b);
    const PhysMaterialPair& material = MaterialFor(m_entityA, m_entityB);
    m_restitution = material.restitution;
    m_friction = material.friction;
    m_bias = material.bias;
    m_angularDamping = material.angularDamping;
    PHYS_ASSERT(m_pointCount);

    for (int i = 0; i < m_pointCount; ++i)
    {
        PhysContactPoint& p = m_points[(unsigned)i];
        p.armA = physmath::Rotate(m_entityA->m_rotation, p.localA);
        p.armB = physmath::Rotate(m_entityB->m_rotation, p.localB);
        const PhysVec3 u = a.v + a.w.crossProduct(p.armA) - b.v - b.w.crossProduct(p.armB);
        p.tangent = u - p.normal * u.dotProduct(p.normal);
        // Below a sliding speed of about 0.003 there is no reliable direction, and the zero
        // tangent turns friction off for this point.
        if (p.tangent.getLengthSQ() > 0.00001f)
            p.tangent.normalize();
        else
            p.tangent = PhysVec3(0, 0, 0);
        p.normalMass = InvEffectiveMass(a, b, p.armA, p.armB, p.normal);
        p.tangentMass = InvEffectiveMass(a, b, p.armA, p.armB, p.tangent);
        // A tenth of the previous impulse is applied as a head start, so 5 becomes 0.5; Solve
        // continues from that total.
        p.normalImpulse *= 0.1f;
        p.tangentImpulse *= 0.1f;
        ApplyImpulse(a, b, p.armA, p.armB, p.normal * p.normalImpulse + p.tangent * p.tangentImpulse);
    }
    const f32 k = (f32)m_pointCount;
    WriteState(m_entityA, a, k);
    WriteState(m_entityB, b, k);
}

void PhysContact::Solve()
{
    if (!(m_contactFlags & 1))
        return;
    BodyState a, b;
    ReadState(m_entityA, a);
    ReadState(m_entityB, b);
    const f32 restitution = m_restitution;
    PHYS_ASSERT(restitution >= 0 && restitution <= 1);
    const f32 friction = m_friction;
    PHYS_ASSERT(friction >= 0);
    const f32 biasScale = BiasScale(m_entityA, m_entityB);

    for (int i = 0; i < m_pointCount; ++i)
    {
        PhysContactPoint& p = m_points[(unsigned)i];
        const PhysVec3 u = a.v + a.w.crossProduct(p.armA) - b.v - b.w.crossProduct(p.armB);
        const f32 vn = u.dotProduct(p.normal);
        // At default bias 10 and scale 1, a depth of 0.1 asks for a separating speed of (0.1 -
        // 0.08) * 10 = 0.2.
        const f32 bias = (p.depth - PHYS_CONTACT_SLOP) * m_bias * biasScale;

        // The running total is clamped, not the single step, so a later pass can take back an
        // earlier push without the contact ever pulling. A total of 3 with a step of -5 becomes 0,
        // and dn is -3.
        const f32 newNormal = std::max(p.normalImpulse + p.normalMass * ((restitution - 1.0f) * vn + bias), 0.0f);
        const f32 dn = newNormal - p.normalImpulse;
        p.normalImpulse = newNormal;

        const f32 vt = u.dotProduct(p.tangent);
        // Uses the normal impulse just updated: friction 0.8 and impulse 5 allow -4 to 4. Neither
        // factor is negative, so the clamp bounds stay in order.
        const f32 limit = friction * p.normalImpulse;
        const f32 newTangent = std::clamp(p.tangentImpulse + p.tangentMass * (vt * (restitution - 1.0f)), -limit, limit);
        const f32 dt = newTangent - p.tangentImpulse;
        p.tangentImpulse = newTangent;

        ApplyImpulse(a, b, p.armA, p.armB, p.normal * dn + p.tangent * dt);
    }
    const f32 k = (f32)m_pointCount;
    WriteState(m_entityA, a, k);
    WriteState(m_entityB, b, k);
}

void PhysContact::ApplyAngularDamping(f32 dt)
{
    if (!(m_contactFlags & 1))
        return;
    // The power makes the loss independent of the step length: damping 0.5 halves the spin over dt
    // = 1, whether taken in one step or several.
    const f32 factor = std::pow(1.0f - m_angularDamping, dt);
    if (m_entityA->IsDynamic())
        m_entityA->m_angularVelocity *= factor;
    if (m_entityB->IsDynamic())
        m_entityB->m_angularVelocity *= factor;
}

// The result is that of B's callback alone; A's is ignored. False therefore does not mean that the
// shapes missed each other.
bool BodyVsBody(PhysIsland* island, PhysContact* colldata)
{
    PHYS_ASSERT(island && colldata);
    PhysEntity* b1 = colldata->m_entityA;
    PhysEntity* b2 = colldata->m_entityB;
    if (!b1->IsDynamic() && !b2->IsDynamic())
        return false;
    PHYS_ASSERT(b1->GetShape() && b2->GetShape());
    PhysWorld* world = PhysWorld::GetInstance();
    if (!world)
        return false;
    const PhysShapeCollideFn fn = world->m_shapeCollide[b1->GetShape()->GetType()][b2->GetShape()->GetType()];
    if (!fn)
        return false;
    // Must come before the shape test, so that new points are matched against refreshed ones.
    colldata->UpdatePoints();
    if (!fn(*colldata))
        return false;
    island->AddContact(colldata);
    if (b1->m_collisionCallback)
        b1->m_collisionCallback(b1, b2, colldata);
    // The entities are passed in reverse, but the contact is not: its normal still points from b2
    // towards b1.
    if (b2->m_collisionCallback)
        return b2->m_collisionCallback(b2, b1, colldata);
    return false;
}
