/*
 * Declares one shared world, reached through a static pointer, that holds bodies, pairs and
 * islands in lists of pointers. Bodies are handed in as PhysEntity pointers and afterwards
 * addressed by int index. Collision functions sit in two-dimensional tables, so a handler is
 * picked by a pair of indices instead of a chain of branches. Time enters through Step, while ray
 * casts report through a reference that the caller supplies.
 */
#pragma once
// PhysWorld: owns every rigid body of a race (up to 250, addressed by index),
// the floor, wall and low-detail mesh bodies, the broadphase, the islands,
// the collision dispatch tables and the material table, and steps them.
#include "Physics/Collisions/PhysArray.h"
#include "Physics/Collisions/PhysCollide.h"
#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysList.h"
#include "Physics/Collisions/PhysRayHit.h"

// The header uses these types only through pointers, so forward declarations are enough here. Code
// that dereferences one needs the full definition.
class PhysBody;
class PhysBroadphase;
class PhysEntity;
class PhysIsland;
class PhysPair;
class PhysUnionFind;
class IPhysMesh;
class IPhysSceneNode;

typedef bool (*PhysEntityCollideFn)(PhysIsland* island, PhysContact* contact);

constexpr int PHYS_MAX_BODIES = 250;
// The longest time step; a longer frame advances this much.
constexpr f32 PHYS_MAX_STEP = 0.06666667f;

class PhysWorld
{
public:
    static void CreateInstance();
    // Returns null as long as nothing has set s_instance, so the instance must exist before a
    // caller dereferences the result.
    static PhysWorld* GetInstance() { return s_instance; }
    static void DestroyInstance();

    PhysWorld();
    virtual ~PhysWorld();
    // A member-wise copy would leave two worlds holding the same raw pointers.
    PhysWorld(const PhysWorld&) = delete;
    PhysWorld& operator=(const PhysWorld&) = delete;

    int AddBody(PhysEntity* body);
    void RemoveBody(int index);
    PhysEntity* GetBody(int index);

    void SetFloorCollision(const IPhysMesh* mesh, IPhysSceneNode* node);
    void SetWallCollision(const IPhysMesh* mesh, IPhysSceneNode* node);
    void ResetFloorPose();
    void ResetWallPose();
    void UpdateFloorTransform();
    void UpdateWallTransform();
    void AddLodCollision(const IPhysMesh* mesh, IPhysSceneNode* node);
    int AddCollisionBody(const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags);

    bool RayCast(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysRayHit& hit, u32 mask);
    int RayCastAll(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysList<PhysRayHit>& hits, u32 mask);

    void Step(f32 dt);
    void UpdateRewind();
    void Draw();

    void InitCollisionTables();

    s32 GetBodyTableLength() const { return m_bodies.GetSize(); }
    s32 GetPairCount() const { return m_pairs.GetSize(); }
    // Takes i from 0 to GetPairCount() - 1.
    PhysPair* GetPair(s32 i) { return m_pairs[i]; }
    PhysIsland* GetIsland(s32 index) { return m_islands[index]; }
    PhysBroadphase* GetBroadphase() const { return m_broadphase; }

    PhysList<PhysEntity*> m_bodies;
    PhysList<PhysPair*> m_pairs;
    PhysList<PhysIsland*> m_islands;
    PhysList<u16> m_freeIndices;
    PhysBody* m_floor;
    PhysBody* m_wall;
    PhysBody* m_lodlow;
    PhysUnionFind* m_unionFind;
    PhysBroadphase* m_broadphase;
    PhysArray2D<PhysEntityCollideFn, 2, 2> m_entityCollide;
    PhysArray2D<PhysShapeCollideFn, PHYS_SHAPE_TABLE_SIZE, PHYS_SHAPE_TABLE_SIZE> m_shapeCollide;
    PhysArray2D<PhysPrimitiveCollideFn, PHYS_SHAPE_TABLE_SIZE, PHYS_SHAPE_TABLE_SIZE> m_primitiveCollide;
    PhysArray2D<PhysMaterialPair, 5, 5> m_materials;
    f32 m_dt;
    u8 m_debugDraw;

private:
    // Being inline, the member is defined here and needs no separate definition in a source file.
    static inline PhysWorld* s_instance = nullptr;

    PhysBody* MakeMeshBody(const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags);
    // The field is a reference to a pointer, so the function can replace the caller's own member
    // and not just a copy of it.
    void SetMeshCollision(PhysBody*& field, const IPhysMesh* mesh, IPhysSceneNode* node, u16 flags);
    void BuildIslands();
};
