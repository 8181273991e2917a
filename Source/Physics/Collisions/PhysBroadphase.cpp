/*
 * Keeps entities in the leaves of a binary box tree and turns overlapping leaves into pairs.
 * Collide drives one step: Refit reinserts leaves whose entity has left its box, CollideTree walks
 * the tree against itself, and ProcessPair marks a known pair as touched or queues a new one.
 * Collide then keeps the touched pairs, reuses or deletes the others, and creates what is still
 * queued. The caller's pair list and the hashed pair table hold the same pointers, so they have to
 * change together. Ray casts and drawing walk the same tree.
 */
#include "Physics/Collisions/PhysBroadphase.h"

#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysPair.h"

namespace {

// Compares box centres without halving: min + max is twice a centre, so centres 3 apart cost 36
// instead of 9, which leaves the ordering intact.
f32 InsertCost(const PhysBox& leaf, const PhysBox& node)
{
    return ((leaf.MinEdge + leaf.MaxEdge) - (node.MinEdge + node.MaxEdge)).getLengthSQ();
}

// Walks the tree along a ray: a child is visited when the ray meets its box
// at a distance `keep` accepts; active leaf entities the mask selects go to
// `visit`.
template <class Keep, class Visit>
void WalkRay(PhysList<PhysNode*>& stack, PhysNode* root, const PhysVec3& start, const PhysVec3& direction, s32 mask,
             Keep keep, Visit visit)
{
    if (!root)
        return;
    // The stack is the caller's and is emptied first, so a visit callback must not begin another
    // walk on it while this one runs.
    stack.Empty();
    stack.Append(root);
    while (stack.GetSize() > 0)
    {
        PhysNode* node = stack.StackTop();
        stack.StackPop();
        if (node->IsLeaf())
        {
            PhysEntity* ent = node->Entity();
            if (ent && !(ent->m_flags & PHYS_ENTITY_INACTIVE) && (ent->m_flags & mask))
                visit(ent);
            continue;
        }
        for (int c = 0; c < 2; ++c)
        {
            f32 t = 0.0f;
            // The distance is judged when a child is pushed, not when it is popped, so a box
            // queued before a nearer hit was found is still visited.
            if (RayIntersectsBox(start, direction, node->Child(c)->box, t) && keep(t))
                stack.Append(node->Child(c));
        }
    }
}

} // namespace

PhysBroadphase::PhysBroadphase()
    : m_leaves(250, 1), m_newPairs(10, 10), m_nodeStack(250, 250), m_pairStack(250, 250), m_root(nullptr), m_spare(nullptr)
{
}

PhysBroadphase::~PhysBroadphase()
{
    Clear();
}

void PhysBroadphase::Clear()
{
    m_nodeStack.Empty();
    if (m_root)
        m_nodeStack.Append(m_root);
    while (m_nodeStack.GetSize() > 0)
    {
        PhysNode* node = m_nodeStack.StackTop();
        m_nodeStack.StackPop();
        if (!node->IsLeaf())
        {
            m_nodeStack.Append(node->Child(0));
            m_nodeStack.Append(node->Child(1));
        }
        delete node;
    }
    m_root = nullptr;
    delete m_spare;
    m_spare = nullptr;
    m_leaves.Empty();
}

PhysNode* PhysBroadphase::NewInner(const PhysBox& box, PhysNode* parent)
{
    // Takes the inner node that RemoveLeaf last set aside, so moving a leaf in Refit usually needs
    // no allocation. The fields are all set again because a reused node still holds its old links.
    PhysNode* node = m_spare;
    if (node)
        m_spare = nullptr;
    else
        node = new PhysNode;
    node->box = box;
    node->m_parent = parent;
    node->m_child[0] = nullptr;
    node->m_child[1] = nullptr;
    node->id = 0;
    return node;
}

void PhysBroadphase::FreeInner(PhysNode* node)
{
    delete m_spare;
    m_spare = node;
}

int PhysBroadphase::IndexOf(PhysNode* node)
{
    PHYS_ASSERT(node && node->m_parent && node->m_parent->m_child[1]);
    // Reads the parent link, so callers have to ask before they change node->m_parent.
    return node->m_parent->m_child[1] == node ? 1 : 0;
}

void PhysBroadphase::AddEntity(PhysEntity* ent)
{
    PHYS_ASSERT(ent);
    PhysNode* leaf = new PhysNode;
    PHYS_ASSERT(leaf);
    leaf->m_child[0] = ent;
    leaf->m_child[1] = nullptr;
    // Copied once, and pair keys are built from it, so m_index has to be set before the entity is
    // added.
    leaf->id = ent->m_index;
    leaf->box = ent->m_aabb;
    m_leaves.Append(leaf);
    InsertLeaf(m_root, leaf);
}

void PhysBroadphase::RemoveEntity(PhysEntity* ent)
{
    PHYS_ASSERT(ent);
    const s32 n = m_leaves.GetSize();
    for (s32 i = 0; i < n; ++i)
    {
        PhysNode* leaf = m_leaves[i];
        if (leaf->Entity() != ent)
            continue;
        RemoveLeaf(leaf);
        delete leaf;
        m_leaves[i] = m_leaves[n - 1];
        m_leaves.SetSize(n - 1);
        return;
    }
}

void PhysBroadphase::InsertLeaf(PhysNode* start, PhysNode* leaf)
{
    PHYS_ASSERT(leaf);
    if (!start)
    {
        PHYS_ASSERT(m_root == NULL);
        m_root = leaf;
        leaf->m_parent = nullptr;
        return;
    }
    PhysNode* node = start;
    while (!node->IsLeaf())
    {
        PhysNode* c0 = node->Child(0);
        PhysNode* c1 = node->Child(1);
        node = InsertCost(leaf->box, c1->box) < InsertCost(leaf->box, c0->box) ? c1 : c0;
    }
    PhysNode* sibling = node;
    PhysNode* oldParent = sibling->m_parent;
    PhysNode* parent = NewInner(physmath::Union(sibling->box, leaf->box), oldParent);
    PHYS_ASSERT(parent);
    parent->m_child[0] = sibling;
    parent->m_child[1] = leaf;
    if (!oldParent)
    {
        sibling->m_parent = parent;
        leaf->m_parent = parent;
        m_root = parent;
        return;
    }
    // IndexOf needs the sibling's old parent link, so this slot is rewritten before the links
    // below.
    oldParent->m_child[IndexOf(sibling)] = parent;
    sibling->m_parent = parent;
    leaf->m_parent = parent;

    PhysNode* below = parent;
    PhysNode* up = oldParent;
    // An inner box contains its children, so the climb stops at the first one that already holds
    // the box below it; nothing higher needs to grow.
    while (up && !physmath::Contains(up->box, below->box))
    {
        up->box = physmath::Union(up->Child(0)->box, up->Child(1)->box);
        below = up;
        up = up->m_parent;
    }
}

// Puts the sibling in the parent's place, refits the boxes above and returns a node to start a
// reinsertion from: the first ancestor whose box did not change, else the root, or null for an
// emptied tree. The leaf is only unlinked; the caller deletes or reinserts it.
PhysNode* PhysBroadphase::RemoveLeaf(PhysNode* leaf)
{
    if (leaf == m_root)
    {
        m_root = nullptr;
        return nullptr;
    }
    PhysNode* parent = leaf->m_parent;
    PhysNode* grand = parent->m_parent;
    PhysNode* sibling = parent->Child(1 - IndexOf(leaf));
    leaf->m_parent = nullptr;
    if (grand)
    {
        grand->m_child[IndexOf(parent)] = sibling;
        sibling->m_parent = grand;
        FreeInner(parent);
        PhysNode* node = grand;
        while (node)
        {
            const PhysBox old = node->box;
            node->box = physmath::Union(node->Child(0)->box, node->Child(1)->box);
            if (physmath::BoxEquals(old, node->box))
                return node;
            node = node->m_parent;
        }
        return m_root;
    }
    m_root = sibling;
    sibling->m_parent = nullptr;
    FreeInner(parent);
    return m_root;
}

void PhysBroadphase::Refit()
{
    const s32 n = m_leaves.GetSize();
    for (s32 i = 0; i < n; ++i)
    {
        PhysNode* leaf = m_leaves[i];
        PHYS_ASSERT_MSG(leaf && leaf->Entity(), "leaf && leaf->m_ent");
        const PhysEntity* ent = leaf->Entity();
        if (ent->m_flags & PHYS_ENTITY_ASLEEP)
            continue;
        if (physmath::Contains(leaf->box, ent->m_aabb))
            continue;
        PhysNode* start = RemoveLeaf(leaf);
        // The slack lets an entity move a little without leaving its leaf box. Anything not static
        // gets far more of it (1.02 against 0.02), at the price of more candidate pairs.
        leaf->box = physmath::Grow(ent->m_aabb, (ent->m_flags & PHYS_ENTITY_STATIC) ? 0.02f : 1.02f);
        // Starting low saves a descent from the root, but only a subtree whose box already holds
        // the leaf will do.
        if (!start || !physmath::Contains(start->box, leaf->box))
            start = m_root;
        InsertLeaf(start, leaf);
    }
}

void PhysBroadphase::UpdateRewind()
{
    // Brings the tree up to date without touching the pair list or the pair table.
    Refit();
}

void PhysBroadphase::CollideTree()
{
    if (!m_root)
        return;
    m_pairStack.Empty();
    // The root starts against itself. Such a self pair splits into (c0, c0), (c1, c1) and, if
    // their boxes overlap, (c0, c1), so two leaves meet at most once in a walk and ProcessPair
    // cannot queue them twice.
    m_pairStack.Append({m_root, m_root});
    while (m_pairStack.GetSize() > 0)
    {
        const PhysNodePair e = m_pairStack.StackTop();
        m_pairStack.StackPop();
        PHYS_ASSERT(e.m_a && e.m_b);
        PhysNode* a = e.m_a;
        PhysNode* b = e.m_b;
        if (a == b)
        {
            if (!a->IsLeaf())
            {
                PhysNode* c0 = a->Child(0);
                PhysNode* c1 = a->Child(1);
                m_pairStack.Append({c0, c0});
                m_pairStack.Append({c1, c1});
                if (physmath::Overlap(c0->box, c1->box))
                    m_pairStack.Append({c0, c1});
            }
            continue;
        }
        const bool aInner = !a->IsLeaf();
        const bool bInner = !b->IsLeaf();
        if (aInner && bInner)
        {
            PhysNode* a0 = a->Child(0);
            PhysNode* a1 = a->Child(1);
            PhysNode* b0 = b->Child(0);
            PhysNode* b1 = b->Child(1);
            if (physmath::Overlap(a0->box, b0->box))
                m_pairStack.Append({a0, b0});
            if (physmath::Overlap(a1->box, b0->box))
                m_pairStack.Append({a1, b0});
            if (physmath::Overlap(a0->box, b1->box))
                m_pairStack.Append({a0, b1});
            if (physmath::Overlap(a1->box, b1->box))
                m_pairStack.Append({a1, b1});
        }
        else if (aInner)
        {
            if (physmath::Overlap(a->Child(0)->box, b->box))
                m_pairStack.Append({a->Child(0), b});
            if (physmath::Overlap(a->Child(1)->box, b->box))
                m_pairStack.Append({a->Child(1), b});
        }
        else if (bInner)
        {
            if (physmath::Overlap(a->box, b->Child(0)->box))
                m_pairStack.Append({a, b->Child(0)});
            if (physmath::Overlap(a->box, b->Child(1)->box))
                m_pairStack.Append({a, b->Child(1)});
        }
        else
        {
            ProcessPair(a, b);
        }
    }
}

void PhysBroadphase::ProcessPair(PhysNode* a, PhysNode* b)
{
    PHYS_ASSERT_MSG(a && a->Entity() && b && b->Entity(), "a && a->m_ent && b && b->m_ent");
    PhysEntity* ea = a->Entity();
    PhysEntity* eb = b->Entity();
    // Returning before ValidatePair leaves an existing pair untouched, so Collide drops it in the
    // same step.
    if ((ea->m_flags | eb->m_flags) & PHYS_ENTITY_INACTIVE)
        return;
    const u16 fixed = PHYS_ENTITY_STATIC | PHYS_ENTITY_DRIVEN;
    if ((ea->m_flags & fixed) && (eb->m_flags & fixed))
        return;
    const u32 key = PhysPairKey(a->id, b->id);
    if (ValidatePair(key))
        return;
    PhysNewPair record;
    record.entityA = ea;
    record.entityB = eb;
    record.key = key;
    m_newPairs.Append(record);
}

void PhysBroadphase::Collide(PhysList<PhysPair*>& pairs)
{
    Refit();
    CollideTree();

    const s32 n = pairs.GetSize();
    s32 k = 0;
    for (s32 i = 0; i < n; ++i)
    {
        PhysPair* pair = pairs[i];
        PHYS_ASSERT(pair);
        if (pair->m_touched)
        {
            // Clearing the mark makes the pair prove its overlap again in the next step.
            pair->m_touched = 0;
            // k trails i by the number of pairs deleted so far, so kept pointers slide down over
            // the gaps.
            if (k < i)
                pairs[k] = pair;
            ++k;
            continue;
        }
        // The table finds its bucket from the key, so the old entry has to go before m_key is
        // overwritten.
        RemovePair(pair->m_key);
        // A stale pair and its contact are rebound to a queued record if there is one: with 2
        // stale pairs and 3 records, both are reused and one pair is allocated further down.
        if (m_newPairs.GetSize() > 0)
        {
            const PhysNewPair record = m_newPairs.StackTop();
            m_newPairs.StackPop();
            pair->m_entityA = record.entityA;
            pair->m_entityB = record.entityB;
            pair->m_key = record.key;
            PHYS_ASSERT(pair->m_contact);
            pair->m_contact->Reset(record.entityA, record.entityB);
            AddPair(pair, record.key);
            if (k < i)
                pairs[k] = pair;
            ++k;
        }
        else
        {
            delete pair;
        }
    }
    pairs.SetSize(k);
    const s32 remaining = m_newPairs.GetSize();
    if (k + remaining > pairs.GetCapacity())
        pairs.Resize(k + remaining);
    for (s32 r = 0; r < remaining; ++r)
    {
        const PhysNewPair& record = m_newPairs[r];
        PhysPair* pair = new PhysPair(record.entityA, record.entityB);
        pair->m_key = record.key;
        pairs.Append(pair);
        AddPair(pair, record.key);
    }
    m_newPairs.Empty();
}

bool PhysBroadphase::ValidatePair(u32 key)
{
    // Finding a pair also marks it, which is what saves it from reuse or deletion in Collide.
    PhysPair* pair = FindPair(key);
    if (!pair)
        return false;
    pair->m_touched = 1;
    return true;
}

bool PhysBroadphase::RemovePair(u32 key)
{
    // Bodies 3 and 260 have the key (3 << 16) + 260 = 196868, whose low byte selects bucket 4.
    PhysList<PhysPair*>& bucket = m_pairArray[key & 0xFF];
    const s32 n = bucket.GetSize();
    for (s32 i = 0; i < n; ++i)
    {
        PHYS_ASSERT_MSG(bucket[i], "m_pairArray[idx].m_list[i]");
        if (bucket[i]->m_key != key)
            continue;
        bucket[i] = bucket[n - 1];
        bucket.SetSize(n - 1);
        return true;
    }
    return false;
}

void PhysBroadphase::AddPair(PhysPair* pair, u32 key)
{
    m_pairArray[key & 0xFF].Append(pair);
}

PhysPair* PhysBroadphase::FindPair(u32 key)
{
    PhysList<PhysPair*>& bucket = m_pairArray[key & 0xFF];
    for (s32 i = 0; i < bucket.GetSize(); ++i)
    {
        PHYS_ASSERT_MSG(bucket[i], "m_pairArray[idx].m_list[i]");
        if (bucket[i]->m_key == key)
            return bucket[i];
    }
    return nullptr;
}

s32 PhysBroadphase::GetBucketSize(u32 bucket) const
{
    return m_pairArray[bucket & 0xFF].GetSize();
}

void PhysBroadphase::RayCast(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysRayHit& hit, s32 mask)
{
    // The second limit reads the live hit.distance, so a nearer hit stored by one entity prunes
    // boxes tested after it. The value the caller puts there beforehand limits the search as well.
    WalkRay(m_nodeStack, m_root, start, direction, mask,
            [&](f32 t) { return t <= maxDistance && t < hit.distance; },
            [&](PhysEntity* ent) { ent->RayCast(start, direction, maxDistance, hit); });
}

void PhysBroadphase::RayCastAll(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysList<PhysRayHit>& hits, s32 mask)
{
    WalkRay(m_nodeStack, m_root, start, direction, mask, [&](f32 t) { return t <= maxDistance; },
            [&](PhysEntity* ent) { ent->RayCastAll(start, direction, maxDistance, hits); });
}

void PhysBroadphase::Draw()
{
    // Without this hook nothing is drawn. A subtree whose box is out of view is skipped as a
    // whole.
    bool (*inView)(const PhysBox&) = GetPhysHooks().isBoxInView;
    if (!m_root || !inView || !inView(m_root->box))
        return;
    m_nodeStack.Empty();
    m_nodeStack.Append(m_root);
    while (m_nodeStack.GetSize() > 0)
    {
        PhysNode* node = m_nodeStack.StackTop();
        m_nodeStack.StackPop();
        if (node->IsLeaf())
        {
            if (node->Entity())
                node->Entity()->Draw();
            continue;
        }
        for (int c = 0; c < 2; ++c)
            if (inView(node->Child(c)->box))
                m_nodeStack.Append(node->Child(c));
    }
}
