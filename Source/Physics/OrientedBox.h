#pragma once
// OrientedBox: a car's footprint as the collision manager and the car
// dynamics see it. The outer box is given by five extents from the bottom
// centre (front, rear, right, left, height), the inner rectangle by four.
// Derived values (axes, corners, bounding box, radius) are recomputed by
// Update() from what the dirty mask says changed; setters recompute nothing.
//
// Corner order everywhere: 0 front-right, 1 front-left, 2 rear-right,
// 3 rear-left.
//
// OrientedRect: a flat oriented rectangle (centre, axes u and v, half extents
// a and b, bounding radius).
#include "Physics/CollisionInfo.h"
#include "zorvex/video/SColor.h"

class OrientedBox
{
public:
    enum DirtyBits : u32
    {
        DIRTY_EXTENTS = 1,
        DIRTY_INNER_EXTENTS = 2,
        DIRTY_POSITION = 4,
        DIRTY_ROTATION = 8,
        DIRTY_ALL = 0xffff,
    };

    OrientedBox();
    virtual ~OrientedBox() = default;
    OrientedBox(const OrientedBox&) = default;
    OrientedBox& operator=(const OrientedBox&) = default;

    void Update();

    void SetExtents(f32 front, f32 rear, f32 right, f32 left, f32 height);
    void SetInnerExtents(f32 front, f32 rear, f32 right, f32 left);
    void SetPosition(const PhysVec3& position);
    // Stores the base rotation (radians) and clears the extra rotation.
    void SetRotation(const PhysVec3& rotation);
    void SetExtraRotation(const PhysVec3& rotation);
    // Marks derived values stale (for example after copying a box's members).
    void MarkDirty(u32 bits = DIRTY_ALL) { m_dirty |= bits; }
    u32 GetDirtyMask() const { return m_dirty; }

    const PhysVec3& GetPosition() const { return m_position; }
    const PhysBox& GetBoundingBox() const { return m_boundingBox; }
    // Base rotation plus extra rotation.
    PhysVec3 GetRotation() const { return m_rotation + m_extraRotation; }
    const PhysVec3& GetBaseRotation() const { return m_rotation; }
    const PhysVec3& GetExtraRotation() const { return m_extraRotation; }
    // Index of the ground corner nearest to the point; the lower index on ties.
    int GetNearestCorner(const PhysVec3& point) const;

    const PhysVec3& GetForwardAxis() const { return m_forward; }
    const PhysVec3& GetRightAxis() const { return m_right; }
    const PhysVec3& GetUpAxis() const { return m_up; }
    f32 GetRadius() const { return m_radius; }

    f32 GetFront() const { return m_front; }
    f32 GetRear() const { return m_rear; }
    f32 GetRight() const { return m_rightExtent; }
    f32 GetLeft() const { return m_leftExtent; }
    f32 GetHeight() const { return m_height; }
    f32 GetInnerFront() const { return m_innerFront; }
    f32 GetInnerRear() const { return m_innerRear; }
    f32 GetInnerRight() const { return m_innerRight; }
    f32 GetInnerLeft() const { return m_innerLeft; }

    // Outer corners at the position's height.
    const PhysVec3& GetGroundCorner(int i) const { return m_groundCorners[i]; }
    const PhysVec3& GetPreviousGroundCorner(int i) const { return m_previousGroundCorners[i]; }
    // Inner rectangle corners (the car's wheels); the ground probe may set
    // their heights.
    const PhysVec3& GetCorner(int i) const { return m_innerCorners[i]; }
    // The four bottom corner points in world space, in corner order.
    const PhysVec3& GetCorner0() const { return m_innerCorners[0]; }
    const PhysVec3& GetCorner1() const { return m_innerCorners[1]; }
    const PhysVec3& GetCorner2() const { return m_innerCorners[2]; }
    const PhysVec3& GetCorner3() const { return m_innerCorners[3]; }
    void SetCornerHeight(int i, f32 y) { m_innerCorners[i].Y = y; }

    // What the floor under each inner corner is made of: surface material
    // index, vertex colour and zone tag.
    u32 GetCornerMaterial(int i) const { return m_cornerMaterial[i]; }
    const zorvex::video::SColorf& GetCornerColour(int i) const { return m_cornerColour[i]; }
    u32 GetCornerTag(int i) const { return m_cornerTag[i]; }
    void SetCornerSurface(int i, u32 material, const zorvex::video::SColorf& colour, u32 tag)
    {
        m_cornerMaterial[i] = material;
        m_cornerColour[i] = colour;
        m_cornerTag[i] = tag;
    }

    // The deepest wall contact kept by the owner.
    CollisionInfo& GetWallContact() { return m_wallContact; }
    const CollisionInfo& GetWallContact() const { return m_wallContact; }

private:
    u32 m_dirty;
    PhysBox m_boundingBox;
    f32 m_radius;
    f32 m_front, m_rear, m_rightExtent, m_leftExtent, m_height;
    f32 m_innerFront, m_innerRear, m_innerRight, m_innerLeft;
    PhysVec3 m_groundCorners[4];
    PhysVec3 m_previousGroundCorners[4];
    PhysVec3 m_innerCorners[4];
    u32 m_cornerMaterial[4];
    zorvex::video::SColorf m_cornerColour[4];
    u32 m_cornerTag[4];
    CollisionInfo m_wallContact;
    PhysVec3 m_forward, m_right, m_up;
    PhysVec3 m_position;
    PhysVec3 m_rotation, m_extraRotation;
};

struct OrientedRect
{
    PhysVec3 centre{0, 0, 0};
    PhysVec3 u{0, 0, 0};
    PhysVec3 v{0, 0, 0};
    f32 a = 0.0f;
    f32 b = 0.0f;
    f32 radius = 0.0f;

    // Axes are taken as given (expected unit length).
    void Set(const PhysVec3& centre, const PhysVec3& u, const PhysVec3& v, f32 a, f32 b);
};
