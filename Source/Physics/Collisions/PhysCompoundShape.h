#pragma once
// A compound of up to 16 sphere or box children, each with its own offset and
// rotation in the compound's frame. The compound owns its children.
#include "Physics/Collisions/PhysArray.h"
#include "Physics/Collisions/PhysShape.h"

struct PhysCompoundChild
{
    PhysMat4 matrix = physmath::Identity(); // rotation relative to the compound
    PhysVec3 offset;                         // position in the compound's frame
    PhysShape* m_shape = nullptr;            // owned
};

constexpr int PHYS_COMPOUND_MAX_CHILDREN = 16;

class PhysCompoundShape : public PhysShape
{
public:
    PhysCompoundShape();
    ~PhysCompoundShape() override;

    void Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour) override;
    void GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation) override;
    void GetInvInertiaTensor(f32 invMass, PhysMat4& tensor) override;

    // Takes ownership when stored; a seventeenth child is refused with a
    // warning and stays with the caller.
    void AddChildShape(PhysShape* shape, const PhysVec3& offset, const PhysMat4& matrix);

    PhysCompoundChild& GetChild(int i) { return m_children[(unsigned)i]; }
    const PhysCompoundChild& GetChild(int i) const { return m_children[(unsigned)i]; }

    // World pose of child i for the compound at (position, rotation).
    void GetChildPose(int i, const PhysVec3& position, const PhysMat4& rotation,
                      PhysVec3& childPosition, PhysMat4& childRotation) const;

    PhysArray<PhysCompoundChild, PHYS_COMPOUND_MAX_CHILDREN> m_children;
    s32 m_childCount;
};
