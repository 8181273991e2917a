#pragma once
// PhysBroadphase: a dynamic bounding-volume tree over the world's entities
// that finds overlapping pairs once per step, keeps the world's pair list in
// step with them, and answers ray queries and the debug draw.
#include "Physics/Collisions/PhysArray.h"
#include "Physics/Collisions/PhysList.h"
#include "Physics/Collisions/PhysMath.h"
#include "Physics/Collisions/PhysRayHit.h"

class PhysEntity;
class PhysPair;

struct PhysNode
{
    PhysBox box;
    PhysNode* m_parent = nullptr;
    // A leaf keeps its entity in the first slot and null in the second.
    void* m_child[2] = {nullptr, nullptr};
    u16 id = 0;

    bool IsLeaf() const { return m_child[1] == nullptr; }
    PhysEntity* Entity() const { return static_cast<PhysEntity*>(m_child[0]); }
    PhysNode* Child(int i) const { return static_cast<PhysNode*>(m_child[i]); }
};

struct PhysNewPair
{
    PhysEntity* entityA = nullptr;
    PhysEntity* entityB = nullptr;
    u32 key = 0;
};

struct PhysNodePair
{
    PhysNode* m_a = nullptr;
    PhysNode* m_b = nullptr;
};

// Key of two body indices, independent of their order.
inline u32 PhysPairKey(u16 a, u16 b)
{
    return a < b ? ((u32)a << 16) + b : ((u32)b << 16) + a;
}

class PhysBroadphase
{
public:
    PhysBroadphase();
    virtual ~PhysBroadphase();
    PhysBroadphase(const PhysBroadphase&) = delete;
    PhysBroadphase& operator=(const PhysBroadphase&) = delete;

    void AddEntity(PhysEntity* ent);
    void RemoveEntity(PhysEntity* ent);
    void Collide(PhysList<PhysPair*>& pairs);
    void UpdateRewind();
    void RayCast(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysRayHit& hit, s32 mask);
    void RayCastAll(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysList<PhysRayHit>& hits, s32 mask);
    void Draw();

    bool ValidatePair(u32 key);
    bool RemovePair(u32 key);
    void AddPair(PhysPair* pair, u32 key);
    PhysPair* FindPair(u32 key);

    PhysNode* GetRoot() const { return m_root; }
    s32 GetLeafCount() const { return m_leaves.GetSize(); }
    PhysNode* GetLeaf(s32 i) { return m_leaves[i]; }
    // Pairs whose key has the given low byte (the larger body index's).
    s32 GetBucketSize(u32 bucket) const;

private:
    void InsertLeaf(PhysNode* start, PhysNode* leaf);
    PhysNode* RemoveLeaf(PhysNode* leaf);
    static int IndexOf(PhysNode* node);
    void CollideTree();
    void ProcessPair(PhysNode* a, PhysNode* b);
    void Refit();
    void Clear();
    PhysNode* NewInner(const PhysBox& box, PhysNode* parent);
    void FreeInner(PhysNode* node);

    // The pair table: 256 buckets on the low byte of the key (the larger
    // body index), each scanned linearly.
    PhysArray<PhysList<PhysPair*>, 256> m_pairArray;
    PhysList<PhysNode*> m_leaves;
    PhysList<PhysNewPair> m_newPairs;
    PhysList<PhysNode*> m_nodeStack;
    PhysList<PhysNodePair> m_pairStack;
    PhysNode* m_root;
    PhysNode* m_spare;
};
