#pragma once
// PhysBroadphase: a dynamic bounding-volume tree over the world's entities
// that finds overlapping pairs once per step, keeps the world's pair list in
// step with them, and answers ray queries and the debug draw.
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

// One slot of the pair table: a pair and its key, or an empty slot (null).
struct PhysPairSlot
{
    u32 key = 0;
    PhysPair* pair = nullptr;
};

// A leaf pair met by the tree walk, with the pair the table held for it when
// it was last looked up (null when none) and the table's removal count then.
struct PhysTreePair
{
    PhysNode* m_a = nullptr;
    PhysNode* m_b = nullptr;
    PhysPair* pair = nullptr;
    u32 removals = 0;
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
    s32 GetPairTableCount() const { return m_pairCount; }

private:
    void InsertLeaf(PhysNode* start, PhysNode* leaf);
    PhysNode* RemoveLeaf(PhysNode* leaf);
    static int IndexOf(PhysNode* node);
    void CollideTree();
    void ProcessPair(PhysNode* a, PhysNode* b, PhysTreePair* met = nullptr);
    void Refit();
    void Clear();
    PhysNode* NewInner(const PhysBox& box, PhysNode* parent);
    void FreeInner(PhysNode* node);
    u32 HomeSlot(u32 key) const;
    PhysPairSlot* FindSlot(u32 key);
    void GrowPairTable();

    // The pair table: open addressing with linear probing over a power-of-two
    // number of slots, at most half of them used, so that a lookup reads one
    // or two slots instead of scanning a bucket of pair records.
    PhysList<PhysPairSlot> m_pairSlots;
    s32 m_pairCount;
    u32 m_slotShift;
    // Pairs taken out of the table so far. A pair found under a key stays the
    // table's pair for that key until some pair is removed, so a lookup
    // remembered with the current count needs no new lookup.
    u32 m_pairRemovals;
    // The leaf pairs of the last tree walk, in the order it met them. Nothing
    // but an insertion or removal of a leaf changes the tree's shape or boxes,
    // so while none happens the walk would meet the same pairs in the same
    // order, and the list is replayed instead.
    PhysList<PhysTreePair> m_treePairs;
    bool m_treeChanged;
    PhysList<PhysNode*> m_leaves;
    PhysList<PhysNewPair> m_newPairs;
    PhysList<PhysNode*> m_nodeStack;
    PhysList<PhysNodePair> m_pairStack;
    PhysNode* m_root;
    PhysNode* m_spare;
};
