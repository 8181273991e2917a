#pragma once
// PhysShape: the abstract collision shape. Pure geometry in its own frame;
// the entity supplies the pose. Every sphere, box and triangle is treated as
// PHYS_MARGIN larger than stored when boxes, contacts and inertia are computed.
#include "Physics/Collisions/PhysMath.h"

struct PhysRayHit;

enum PhysShapeType : u8
{
    PHYS_SHAPE_SPHERE = 0,
    PHYS_SHAPE_BOX = 1,
    PHYS_SHAPE_TRIANGLE = 3,
    PHYS_SHAPE_COMPOUND = 7,
    PHYS_SHAPE_TRIANGLE_MESH = 8,
};

// Number of shape kinds the dispatch tables are sized for.
constexpr int PHYS_SHAPE_TYPE_COUNT = 10;

class PhysShape
{
public:
    explicit PhysShape(u8 type) : m_type(type) {}
    virtual ~PhysShape() = default;
    PhysShape(const PhysShape&) = delete;
    PhysShape& operator=(const PhysShape&) = delete;

    virtual void Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour) = 0;
    virtual void GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation) = 0;
    virtual void GetInvInertiaTensor(f32 invMass, PhysMat4& tensor) = 0;
    virtual bool RayCast(const PhysVec3& start, const PhysVec3& direction, PhysRayHit& hit,
                         const PhysVec3& position, const PhysMat4& rotation);
    // Only the triangle mesh builds anything here; other kinds leave the box.
    virtual void GetAABB2(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation);

    u8 GetType() const { return m_type; }

protected:
    // Hands a line to the debug line hook (which may be absent).
    static void DrawLine(const PhysVec3& a, const PhysVec3& b, u32 colour);

private:
    u8 m_type;
};
