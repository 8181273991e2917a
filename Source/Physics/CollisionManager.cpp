#include "Physics/CollisionManager.h"

#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysSceneNodeAdapter.h"
#include "Physics/Collisions/PhysTriangleMesh.h"
#include "Physics/Collisions/PhysWorld.h"
#include "zorvex/scene/ISceneNode.h"

namespace {

// The absolute transformation of a node, or of its parent when it has one.
PhysMat4 OwnerTransform(zorvex::scene::ISceneNode* node)
{
    if (!node)
        return physmath::Identity();
    if (zorvex::scene::ISceneNode* parent = node->getParent())
        return parent->getAbsoluteTransformation();
    return node->getAbsoluteTransformation();
}

// The engine node behind a body's scene node, when it has one.
zorvex::scene::ISceneNode* BodyNode(const PhysEntity* body)
{
    auto* adapter = dynamic_cast<PhysSceneNodeAdapter*>(static_cast<IPhysSceneNode*>(body->GetUserData()));
    return adapter ? adapter->GetNode() : nullptr;
}

} // namespace

CollisionManager::CollisionManager(zorvex::scene::ISceneNode* collisionRoot) : m_collisionRoot(collisionRoot)
{
    if (m_collisionRoot)
        m_collisionRoot->grab();
    PhysWorld::CreateInstance();
    m_kind = kEventReplay;
    Register();
    s_instance = this;
}

CollisionManager::~CollisionManager()
{
    PhysWorld::DestroyInstance();
    Unregister(false);
    if (m_collisionRoot)
        m_collisionRoot->drop();
    if (s_instance == this)
        s_instance = nullptr;
}

bool CollisionManager::ProbeGroundCorners(OrientedBox* box, PhysMat4* transform, bool writeHeights, bool longProbe)
{
    box->Update();
    const f32 up = longProbe ? 1000.0f : 5.0f;
    const f32 down = longProbe ? 1000.0f : 100.0f;
    PhysWorld* world = PhysWorld::GetInstance();

    PhysVec3 probe[4];
    bool hit[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i)
    {
        const PhysVec3 corner = box->GetCorner(i);
        PhysRayHit result;
        result.Reset();
        hit[i] = world && world->RayCast(corner + PhysVec3(0, up, 0), PhysVec3(0, -1, 0), up + down, result,
                                         PHYS_ENTITY_FLOOR);
        probe[i] = hit[i] ? result.point : corner - PhysVec3(0, down, 0);
        if (hit[i] && result.triangle)
        {
            const MeshTriangle& t = *result.triangle;
            box->SetCornerSurface(i, t.material,
                                  zorvex::video::SColorf(t.colour[0] / 255.0f, t.colour[1] / 255.0f,
                                                         t.colour[2] / 255.0f, t.colour[3] / 255.0f),
                                  t.tag);
        }
        else
        {
            box->SetCornerSurface(i, 0, zorvex::video::SColorf(0, 0, 0, 1), 0);
        }
        if (transform && hit[i] && result.entity && !(result.entity->m_flags & PHYS_ENTITY_GEOMETRY))
            *transform = OwnerTransform(BodyNode(result.entity));
    }

    // A corner without ground takes the height of its partner.
    for (int pair = 0; pair < 4; pair += 2)
    {
        if (hit[pair] && !hit[pair + 1])
            probe[pair + 1].Y = probe[pair].Y;
        else if (!hit[pair] && hit[pair + 1])
            probe[pair].Y = probe[pair + 1].Y;
    }

    if (writeHeights || longProbe)
        for (int i = 0; i < 4; ++i)
            box->SetCornerHeight(i, probe[i].Y);
    return hit[0] || hit[1] || hit[2] || hit[3];
}

f32 CollisionManager::GetGroundHeight(const PhysVec3& pos)
{
    PhysWorld* world = PhysWorld::GetInstance();
    PhysRayHit hit;
    hit.Reset();
    if (world && world->RayCast(pos + PhysVec3(0, 1000, 0), PhysVec3(0, -1, 0), 10000.0f, hit, PHYS_ENTITY_FLOOR))
        return hit.point.Y;
    return 0.0f;
}
