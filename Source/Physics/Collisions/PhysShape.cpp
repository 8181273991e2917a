/*
 * Supplies the defaults for shapes without their own ray cast or second box, a guarded path to the
 * debug line hook, and the ray-box test that the mesh tree walk uses.
 */
#include "Physics/Collisions/PhysShape.h"

bool PhysShape::RayCast(const PhysVec3&, const PhysVec3&, PhysRayHit&, const PhysVec3&, const PhysMat4&)
{
    return false;
}

void PhysShape::GetAABB2(PhysBox&, const PhysVec3&, const PhysMat4&)
{
}

void PhysShape::DrawLine(const PhysVec3& a, const PhysVec3& b, u32 colour)
{
    if (GetPhysHooks().drawLine)
        GetPhysHooks().drawLine(a, b, colour);
}

// Slab test: narrows the range of t in which the ray lies between both planes of each axis. On a
// hit t is the entry, or 0 for a start inside the box, in multiples of direction's length.
bool RayIntersectsBox(const PhysVec3& start, const PhysVec3& direction, const PhysBox& box, f32& t)
{
    f32 tMin = 0.0f;
    f32 tMax = PHYS_FAR;
    for (u32 i = 0; i < 3; ++i)
    {
        const f32 s = start[i];
        const f32 d = direction[i];
        const f32 lo = box.MinEdge[i];
        const f32 hi = box.MaxEdge[i];
        // A ray parallel to this pair of planes never crosses them, so it only has to start
        // between them; this also avoids dividing by nearly zero.
        if (std::fabs(d) < 0.00001f)
        {
            if (s < lo || s > hi)
                return false;
            continue;
        }
        f32 t1 = (lo - s) / d;
        f32 t2 = (hi - s) / d;
        if (t1 > t2)
            std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        // An empty range is a miss, which also rejects boxes behind the start: s = 0, d = -1, lo =
        // 2, hi = 4 gives -4 to -2, so tMax falls below the initial tMin of 0.
        if (tMin > tMax)
            return false;
    }
    t = tMin;
    return true;
}
