#pragma once
// Short names for the engine value types the physics engine uses, and the
// few rotation helpers it needs. A rotation is a CMatrix4 whose row i
// (elements 4i, 4i+1, 4i+2) is the image of the local axis i.
#include "Physics/Collisions/PhysDefines.h"

#include <algorithm>
#include <cmath>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/triangle3d.h"
#include "zorvex/core/vector3d.h"

using PhysVec3 = zorvex::core::vector3d<f32>;
using PhysMat4 = zorvex::core::CMatrix4<f32>;
using PhysBox = zorvex::core::aabbox3d<f32>;
using PhysQuat = zorvex::core::quaternion;

namespace physmath {

inline PhysMat4 Identity()
{
    PhysMat4 m;
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return m;
}

inline PhysMat4 Zero()
{
    PhysMat4 m;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    return m;
}

// Image of local axis i (row i).
inline PhysVec3 Axis(const PhysMat4& r, int i)
{
    return PhysVec3(r[4 * i], r[4 * i + 1], r[4 * i + 2]);
}

// Local to world: the rotation part applied to v.
inline PhysVec3 Rotate(const PhysMat4& r, const PhysVec3& v)
{
    return PhysVec3(v.X * r[0] + v.Y * r[4] + v.Z * r[8],
                    v.X * r[1] + v.Y * r[5] + v.Z * r[9],
                    v.X * r[2] + v.Y * r[6] + v.Z * r[10]);
}

// World to local: the transposed rotation part applied to v.
inline PhysVec3 RotateInv(const PhysMat4& r, const PhysVec3& v)
{
    return PhysVec3(v.X * r[0] + v.Y * r[1] + v.Z * r[2],
                    v.X * r[4] + v.Y * r[5] + v.Z * r[6],
                    v.X * r[8] + v.Y * r[9] + v.Z * r[10]);
}

// Rotation of a child: the parent's rotation first, then the child's.
inline PhysMat4 Combine(const PhysMat4& parent, const PhysMat4& child)
{
    PhysMat4 m = Identity();
    for (int i = 0; i < 3; ++i)
    {
        const PhysVec3 a = Rotate(parent, Axis(child, i));
        m[4 * i] = a.X;
        m[4 * i + 1] = a.Y;
        m[4 * i + 2] = a.Z;
    }
    return m;
}

// R * I * R^T for a 3x3 tensor I held in a CMatrix4 (translation zero,
// element 15 kept from I).
inline PhysMat4 Conjugate(const PhysMat4& r, const PhysMat4& inertia)
{
    PhysMat4 m = inertia;
    for (int i = 0; i < 3; ++i)
    {
        const PhysVec3 e(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
        const PhysVec3 col = Rotate(r, Rotate(inertia, RotateInv(r, e)));
        m[4 * i] = col.X;
        m[4 * i + 1] = col.Y;
        m[4 * i + 2] = col.Z;
    }
    return m;
}

inline bool NearlyEqual(const PhysVec3& a, const PhysVec3& b, f32 tolerance = 0.00005f)
{
    return std::fabs(a.X - b.X) <= tolerance && std::fabs(a.Y - b.Y) <= tolerance && std::fabs(a.Z - b.Z) <= tolerance;
}

// The three axis vectors agree within 0.00005 per component.
inline bool SameRotation(const PhysMat4& a, const PhysMat4& b)
{
    for (int i = 0; i < 3; ++i)
        if (!NearlyEqual(Axis(a, i), Axis(b, i)))
            return false;
    return true;
}

inline bool IsOrthoNormal(const PhysMat4& rot)
{
    for (int i = 0; i < 3; ++i)
    {
        const f32 len = Axis(rot, i).getLengthSQ();
        if (std::fabs(len - 1.0f) > 0.1f)
            return false;
    }
    return NearlyEqual(Axis(rot, 0).crossProduct(Axis(rot, 1)), Axis(rot, 2));
}

inline PhysVec3 Abs(const PhysVec3& v) { return PhysVec3(std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z)); }

// An empty box: minimum +huge, maximum -huge.
inline PhysBox EmptyBox()
{
    PhysBox box;
    box.MinEdge = PhysVec3(3.4028235e38f);
    box.MaxEdge = PhysVec3(-3.4028235e38f);
    return box;
}

inline void Merge(PhysBox& box, const PhysVec3& p)
{
    box.MinEdge.X = std::min(box.MinEdge.X, p.X);
    box.MinEdge.Y = std::min(box.MinEdge.Y, p.Y);
    box.MinEdge.Z = std::min(box.MinEdge.Z, p.Z);
    box.MaxEdge.X = std::max(box.MaxEdge.X, p.X);
    box.MaxEdge.Y = std::max(box.MaxEdge.Y, p.Y);
    box.MaxEdge.Z = std::max(box.MaxEdge.Z, p.Z);
}

inline void Merge(PhysBox& box, const PhysBox& other)
{
    Merge(box, other.MinEdge);
    Merge(box, other.MaxEdge);
}

inline PhysBox Union(const PhysBox& a, const PhysBox& b)
{
    PhysBox box = a;
    Merge(box, b);
    return box;
}

inline bool IsValid(const PhysBox& b)
{
    return b.MinEdge.X <= b.MaxEdge.X && b.MinEdge.Y <= b.MaxEdge.Y && b.MinEdge.Z <= b.MaxEdge.Z;
}

// Inclusive on every axis: touching boxes overlap.
inline bool Overlap(const PhysBox& a, const PhysBox& b)
{
    return a.MinEdge.X <= b.MaxEdge.X && a.MinEdge.Y <= b.MaxEdge.Y && a.MinEdge.Z <= b.MaxEdge.Z &&
           a.MaxEdge.X >= b.MinEdge.X && a.MaxEdge.Y >= b.MinEdge.Y && a.MaxEdge.Z >= b.MinEdge.Z;
}

// a contains b.
inline bool Contains(const PhysBox& a, const PhysBox& b)
{
    return a.MinEdge.X <= b.MinEdge.X && a.MinEdge.Y <= b.MinEdge.Y && a.MinEdge.Z <= b.MinEdge.Z &&
           b.MaxEdge.X <= a.MaxEdge.X && b.MaxEdge.Y <= a.MaxEdge.Y && b.MaxEdge.Z <= a.MaxEdge.Z;
}

inline bool BoxEquals(const PhysBox& a, const PhysBox& b)
{
    return NearlyEqual(a.MinEdge, b.MinEdge) && NearlyEqual(a.MaxEdge, b.MaxEdge);
}

inline PhysBox Grow(const PhysBox& b, f32 by)
{
    PhysBox box;
    box.MinEdge = b.MinEdge - PhysVec3(by);
    box.MaxEdge = b.MaxEdge + PhysVec3(by);
    return box;
}

} // namespace physmath

// Slab test of a ray (unit direction) against a box: true with the entry
// distance (0 when the start lies inside).
bool RayIntersectsBox(const PhysVec3& start, const PhysVec3& direction, const PhysBox& box, f32& t);
