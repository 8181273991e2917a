/*
 * Puts small spheres into a PhysBroadphase and checks its box tree, the pairs it reports, and the
 * ray and draw queries. Collide refits the leaves of bodies that left their boxes, then brings the
 * caller's pair list in line with the overlapping leaves, so the same list has to be passed on
 * successive steps. A pair is held both in that list and in a table keyed by the two body indices,
 * and code that deletes one between steps must take it out of both. Bodies belong to the tests,
 * while pairs are created by Collide and left to the list's owner.
 */
#include "PhysTestUtil.h"

#include "Physics/Collisions/PhysBroadphase.h"
#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace phystest;

namespace {

// Bodies with given indices, kept by the test (the broadphase owns none).
struct BroadphaseFixture : ::testing::Test
{
    PhysBroadphase broadphase;
    // Collide adds new pairs here, reuses ended ones and deletes the surplus, so pointers taken
    // from the list may be stale after the next Collide.
    PhysList<PhysPair*> pairs{250, 250};
    // The bodies live on the heap, so pointers returned by Add stay valid when the vector grows.
    std::vector<std::unique_ptr<PhysBody>> bodies;

    ~BroadphaseFixture() override
    {
        // Whatever Collide left in the list is freed here, in the destructor body, before the
        // bodies themselves go.
        for (s32 i = 0; i < pairs.GetSize(); ++i)
            delete pairs[i];
    }

    PhysBody* Add(const PhysVec3& at, u16 index, u16 flags = 0)
    {
        PhysBody* body = MakeSphere(0.5f, at);
        // The index goes into the pair keys, so it has to be set before the body takes part in a
        // step and be unique among the bodies in the tree.
        body->m_index = index;
        body->m_flags |= flags;
        bodies.emplace_back(body);
        broadphase.AddEntity(body);
        return body;
    }
};

TEST_F(BroadphaseFixture, TreeShapeAfterInsertionsAndRemovals)
{
    PhysBody* a = Add(PhysVec3(0, 0, 0), 0);
    ASSERT_TRUE(broadphase.GetRoot()->IsLeaf());
    EXPECT_EQ(broadphase.GetRoot()->Entity(), a);
    // The leaf holds the entity's exact box.
    EXPECT_FLOAT_EQ(broadphase.GetRoot()->box.MaxEdge.X, 0.55f);

    PhysBody* b = Add(PhysVec3(5, 0, 0), 1);
    PhysNode* root = broadphase.GetRoot();
    ASSERT_FALSE(root->IsLeaf());
    // The old root leaf becomes child 0 of a new inner node and the newcomer child 1. The root box
    // is the union of both, reaching 5 + 0.55.
    EXPECT_EQ(root->Child(0)->Entity(), a);
    EXPECT_EQ(root->Child(1)->Entity(), b);
    EXPECT_FLOAT_EQ(root->box.MaxEdge.X, 5.55f);

    broadphase.RemoveEntity(a);
    // With one of two leaves gone, the inner node goes too and the sibling becomes the root.
    ASSERT_TRUE(broadphase.GetRoot()->IsLeaf());
    EXPECT_EQ(broadphase.GetRoot()->Entity(), b);
    broadphase.RemoveEntity(a); // no leaf: nothing
    broadphase.RemoveEntity(b);
    EXPECT_EQ(broadphase.GetRoot(), nullptr);
    EXPECT_EQ(broadphase.GetLeafCount(), 0);

    // Many entities in and out keep a consistent tree.
    for (u16 i = 0; i < 40; ++i)
        Add(PhysVec3((float)(i % 7) * 3.0f, (float)(i / 7) * 3.0f, 0), i);
    // Starts at 2 because the first two slots hold a and b, which are already out. Of the 40 grid
    // bodies 14 leave and 26 stay.
    for (size_t i = 2; i < bodies.size(); i += 3)
        broadphase.RemoveEntity(bodies[i].get());
    // Grid neighbours are 3 apart and their boxes 1.1 wide, and none has moved, so no leaf was
    // fattened and nothing overlaps.
    broadphase.Collide(pairs);
    EXPECT_EQ(pairs.GetSize(), 0);
}

TEST_F(BroadphaseFixture, RefitUsesFattenedBoxes)
{
    PhysBody* moving = Add(PhysVec3(0, 0, 0), 0);
    PhysBody* fixed = Add(PhysVec3(10, 0, 0), 1, 0);
    fixed->SetStatic();
    broadphase.Collide(pairs);
    PhysNode* leaf = broadphase.GetLeaf(0);
    EXPECT_FLOAT_EQ(leaf->box.MaxEdge.X, 0.55f); // contained: untouched

    moving->SetPosition(PhysVec3(0.1f, 0, 0));
    broadphase.Collide(pairs);
    // At 0.1 the body's box ends at 0.65, outside the leaf's 0.55, so the leaf is rebuilt with a
    // margin of 1.02 and ends at 1.67.
    EXPECT_NEAR(leaf->box.MaxEdge.X, 0.65f + 1.02f, 1e-5f);
    // The body's box now ends at 1.05, within 1.67, so the leaf and the nodes above it can stay as
    // they are.
    moving->SetPosition(PhysVec3(0.5f, 0, 0)); // still inside the fat box
    broadphase.Collide(pairs);
    EXPECT_NEAR(leaf->box.MaxEdge.X, 0.65f + 1.02f, 1e-5f);

    fixed->SetPosition(PhysVec3(10.1f, 0, 0));
    broadphase.Collide(pairs);
    // A static body gets a margin of just 0.02. It was made static after insertion, so the margin
    // follows the flag at the time of the refit.
    EXPECT_NEAR(broadphase.GetLeaf(1)->box.MaxEdge.X, 10.65f + 0.02f, 1e-5f);

    // An asleep entity keeps its old leaf box.
    moving->SetPosition(PhysVec3(20, 0, 0));
    // The flag is set after the move because SetPosition wakes a body whose position changes.
    moving->m_flags |= PHYS_ENTITY_ASLEEP;
    broadphase.Collide(pairs);
    EXPECT_NEAR(leaf->box.MaxEdge.X, 0.65f + 1.02f, 1e-5f);
    moving->m_flags &= ~PHYS_ENTITY_ASLEEP;
    // UpdateRewind refits the leaf without a Collide, using the same margin: 20.55 + 1.02.
    broadphase.UpdateRewind();
    EXPECT_NEAR(leaf->box.MaxEdge.X, 20.55f + 1.02f, 1e-5f);
}

TEST_F(BroadphaseFixture, PairRules)
{
    // The gap is the distance between centres. Each box reaches 0.55 from its centre, so 1.1 is
    // exact contact, which counts as overlap, and 1.2 is apart.
    struct Case { const char* name; u16 flagsA, flagsB; float gap; bool pair; };
    const Case cases[] = {
        {"two dynamic", 0, 0, 0.5f, true},
        {"touching boxes", 0, 0, 1.1f, true},
        {"apart", 0, 0, 1.2f, false},
        {"static and dynamic", PHYS_ENTITY_STATIC, 0, 0.5f, true},
        {"two static", PHYS_ENTITY_STATIC, PHYS_ENTITY_STATIC, 0.5f, false},
        {"two driven", PHYS_ENTITY_DRIVEN, PHYS_ENTITY_DRIVEN, 0.5f, false},
        {"static and driven", PHYS_ENTITY_STATIC, PHYS_ENTITY_DRIVEN, 0.5f, false},
        {"driven and dynamic", PHYS_ENTITY_DRIVEN, 0, 0.5f, true},
        {"inactive", PHYS_ENTITY_INACTIVE, 0, 0.5f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhysBroadphase bp;
        PhysList<PhysPair*> list(10, 10);
        std::unique_ptr<PhysBody> a(MakeSphere(0.5f, PhysVec3(0, 0, 0)));
        std::unique_ptr<PhysBody> b(MakeSphere(0.5f, PhysVec3(c.gap, 0, 0)));
        // An index above 255 shows that the key keeps the whole number while the bucket uses its
        // low byte.
        a->m_index = 3;
        b->m_index = 260;
        a->m_flags |= c.flagsA;
        b->m_flags |= c.flagsB;
        bp.AddEntity(a.get());
        bp.AddEntity(b.get());
        bp.Collide(list);
        ASSERT_EQ(list.GetSize(), c.pair ? 1 : 0);
        if (c.pair)
        {
            // The smaller index sits in the upper 16 bits and the larger in the lower: 3 * 65536 +
            // 260 = 196868. The bucket is the low byte, 260 - 256 = 4.
            EXPECT_EQ(list[0]->m_key, 196868u);
            EXPECT_EQ(bp.GetBucketSize(4), 1);
            EXPECT_EQ(bp.FindPair(196868u), list[0]);
            EXPECT_EQ(list[0]->m_touched, 0u);
            EXPECT_NE(list[0]->m_contact, nullptr);
        }
        for (s32 i = 0; i < list.GetSize(); ++i)
            delete list[i];
    }
    // The key must not depend on the order in which the two bodies are met, or one overlap could
    // be stored twice.
    EXPECT_EQ(PhysPairKey(3, 260), PhysPairKey(260, 3));
}

TEST_F(BroadphaseFixture, StalePairsAreRecycledThenDeleted)
{
    PhysBody* a = Add(PhysVec3(0, 0, 0), 0);
    PhysBody* b = Add(PhysVec3(0.8f, 0, 0), 1);
    PhysBody* c = Add(PhysVec3(10, 0, 0), 2);
    PhysBody* d = Add(PhysVec3(10.8f, 0, 0), 3);
    broadphase.Collide(pairs);
    ASSERT_EQ(pairs.GetSize(), 2);
    PhysPair* first = pairs[0];
    PhysPair* second = pairs[1];
    // A made-up contact count, so that the check after the reuse can tell a reset contact from one
    // carried over.
    first->m_contact->m_pointCount = 2;

    // a-b ends and b-c begins in the same step: the ended pair is reused.
    b->SetPosition(PhysVec3(8.0f, 0, 0));
    // The overlap of b and c comes from the margin: b's refitted leaf ends at 8.55 + 1.02 = 9.57,
    // past c's edge at 9.45. The pair of c and d is untouched, which keeps the total at two.
    broadphase.Collide(pairs);
    ASSERT_EQ(pairs.GetSize(), 2);
    PhysPair* bc = pairs[0]->m_key == PhysPairKey(1, 2) ? pairs[0] : pairs[1];
    EXPECT_EQ(bc->m_key, PhysPairKey(1, 2));
    // The list order is not fixed, so the recycled record may be either of the two from the first
    // step.
    EXPECT_TRUE(bc == first || bc == second);
    EXPECT_EQ(bc->m_contact->m_pointCount, 0); // reset for its new entities
    EXPECT_TRUE((bc->m_contact->m_entityA == b && bc->m_contact->m_entityB == c) ||
                (bc->m_contact->m_entityA == c && bc->m_contact->m_entityB == b));
    EXPECT_EQ(broadphase.FindPair(PhysPairKey(0, 1)), nullptr);
    EXPECT_NE(broadphase.FindPair(PhysPairKey(1, 2)), nullptr);

    // More overlaps end than begin: the extra pairs go, no gaps remain.
    b->SetPosition(PhysVec3(-20, 0, 0));
    d->SetPosition(PhysVec3(30, 0, 0));
    a->SetPosition(PhysVec3(40, 0, 0));
    // Both remaining overlaps end and none begins, so there is nothing to recycle the records for
    // and both are deleted.
    broadphase.Collide(pairs);
    EXPECT_EQ(pairs.GetSize(), 0);
    EXPECT_EQ(broadphase.FindPair(PhysPairKey(1, 2)), nullptr);

    // An empty tree deletes every remaining pair.
    b->SetPosition(PhysVec3(8.0f, 0, 0));
    broadphase.Collide(pairs);
    ASSERT_EQ(pairs.GetSize(), 1);
    for (auto& body : bodies)
        broadphase.RemoveEntity(body.get());
    // The pair list has to be emptied even though there is no tree left to walk.
    broadphase.Collide(pairs);
    EXPECT_EQ(pairs.GetSize(), 0);
}

// Every inner node contains its children; returns the leaves below.
int CheckTree(const PhysNode* node)
{
    if (node->IsLeaf())
        return 1;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(node->Child(c)->m_parent, node);
        EXPECT_TRUE(physmath::Contains(node->box, node->Child(c)->box));
    }
    return CheckTree(node->Child(0)) + CheckTree(node->Child(1));
}

TEST_F(BroadphaseFixture, PairsMatchABruteForceSweep)
{
    // A fixed seed repeats the same run, so a failing step can be reproduced with the same build
    // and C library.
    std::srand(11);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * (float)(std::rand() % 10000) / 10000.0f; };
    for (u16 i = 0; i < 60; ++i)
        Add(PhysVec3(rnd(-10, 10), rnd(-2, 2), rnd(-10, 10)), i, (i % 7 == 0) ? PHYS_ENTITY_STATIC : 0);
    for (int step = 0; step < 25; ++step)
    {
        for (size_t i = 0; i < bodies.size(); ++i)
            if (!(bodies[i]->m_flags & PHYS_ENTITY_STATIC) && std::rand() % 3 == 0)
                bodies[i]->SetPosition(bodies[i]->m_position + PhysVec3(rnd(-1.5f, 1.5f), 0, rnd(-1.5f, 1.5f)));
        if (step == 10)
        {
            // Some leave, others arrive.
            for (int k = 0; k < 5; ++k)
            {
                broadphase.RemoveEntity(bodies.back().get());
                // Taking a body out of the tree leaves its pairs in the list and the table, so
                // they are cleared by hand here. The last pair fills the gap, and i stays put so
                // that this moved pair is looked at as well.
                for (s32 i = 0; i < pairs.GetSize();)
                {
                    if (pairs[i]->m_entityA == bodies.back().get() || pairs[i]->m_entityB == bodies.back().get())
                    {
                        // The table entry goes first: the key is read from the pair, and the table
                        // must not keep a pointer to a deleted one.
                        broadphase.RemovePair(pairs[i]->m_key);
                        delete pairs[i];
                        pairs[i] = pairs[pairs.GetSize() - 1];
                        pairs.SetSize(pairs.GetSize() - 1);
                        continue;
                    }
                    ++i;
                }
                // Destroys the body, so it comes after the tree and the pairs have let go of it.
                bodies.pop_back();
            }
            // Indices from 100 up cannot collide with the 0 to 59 of the first bodies.
            for (u16 i = 0; i < 8; ++i)
                Add(PhysVec3(rnd(-10, 10), 0, rnd(-10, 10)), (u16)(100 + i));
        }
        broadphase.Collide(pairs);
        // A leaf lost or linked twice during the changes would make the count differ from the
        // number of bodies.
        ASSERT_EQ(CheckTree(broadphase.GetRoot()), (int)bodies.size());

        int expected = 0;
        for (s32 i = 0; i < broadphase.GetLeafCount(); ++i)
            for (s32 j = i + 1; j < broadphase.GetLeafCount(); ++j)
            {
                PhysNode* a = broadphase.GetLeaf(i);
                PhysNode* b = broadphase.GetLeaf(j);
                // Static is the one flag used in this test, so this is the one pair rule the sweep
                // has to repeat.
                const bool bothStatic = (a->Entity()->m_flags & PHYS_ENTITY_STATIC) && (b->Entity()->m_flags & PHYS_ENTITY_STATIC);
                // Compares leaf boxes, not the bodies' own boxes, because the fattened leaves
                // decide which pairs exist.
                if (!bothStatic && physmath::Overlap(a->box, b->box))
                {
                    ++expected;
                    PhysPair* pair = broadphase.FindPair(PhysPairKey(a->id, b->id));
                    ASSERT_NE(pair, nullptr) << "step " << step;
                    EXPECT_TRUE((pair->m_entityA == a->Entity() && pair->m_entityB == b->Entity()) ||
                                (pair->m_entityA == b->Entity() && pair->m_entityB == a->Entity()));
                }
            }
        // Each expected pair was found above, so equal counts also rule out surplus or duplicate
        // pairs.
        ASSERT_EQ(pairs.GetSize(), expected) << "step " << step;
        for (s32 i = 0; i < pairs.GetSize(); ++i)
        {
            EXPECT_EQ(pairs[i]->m_touched, 0u);
            EXPECT_EQ(broadphase.FindPair(pairs[i]->m_key), pairs[i]);
            EXPECT_EQ(pairs[i]->m_contact->m_entityA, pairs[i]->m_entityA);
        }
    }
}

// The pair table through many removals: every key stays findable in its
// bucket until it is removed, and a removed key is never found.
TEST(BroadphasePairTable, BucketsKeepEveryKeyThroughRemovals)
{
    PhysBroadphase bp;
    // Bare records without bodies or contacts: the table is driven directly by key, with no tree
    // and no Collide. The test keeps ownership, and RemovePair just unlinks.
    std::vector<std::unique_ptr<PhysPair>> records;
    std::vector<u32> keys;
    for (u16 a = 0; a < 60; ++a)
        for (u16 b = (u16)(a + 1); b < 60; b = (u16)(b + 1 + a % 3))
        {
            keys.push_back(PhysPairKey(a, b));
            records.emplace_back(new PhysPair);
            records.back()->m_key = keys.back();
            bp.AddPair(records.back().get(), keys.back());
        }
    ASSERT_GT(keys.size(), 600u);
    std::vector<bool> present(keys.size(), true);
    for (size_t i = 0; i < keys.size(); i += 3)
    {
        EXPECT_TRUE(bp.RemovePair(keys[i]));
        present[i] = false;
    }
    // A second removal of the same key reports false and must leave the other keys in that bucket
    // alone.
    EXPECT_FALSE(bp.RemovePair(keys[0]));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(bp.FindPair(keys[i]), present[i] ? records[i].get() : nullptr) << i;
    for (size_t i = 0; i < keys.size(); i += 3)
        bp.AddPair(records[i].get(), keys[i]);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(bp.FindPair(keys[i]), records[i].get()) << i;
    s32 stored = 0;
    // Summing all 256 buckets catches a key stored twice, which the lookups by key would not
    // notice.
    for (u32 bucket = 0; bucket < 256; ++bucket)
        stored += bp.GetBucketSize(bucket);
    EXPECT_EQ(stored, (s32)keys.size());
    // A bucket counts the keys of its larger body index.
    const s32 inBucket7 = (s32)std::count_if(keys.begin(), keys.end(), [](u32 key) { return (key & 0xFF) == 7; });
    EXPECT_GT(inBucket7, 0);
    EXPECT_EQ(bp.GetBucketSize(7), inBucket7);
}

// Steps in which no leaf moves still follow flag changes and pairs taken out
// of the table between steps.
TEST_F(BroadphaseFixture, StepsWithoutTreeChangesFollowFlagsAndRemovals)
{
    PhysBody* a = Add(PhysVec3(0, 0, 0), 0);
    PhysBody* b = Add(PhysVec3(0.5f, 0, 0), 1);
    Add(PhysVec3(1.0f, 0, 0), 2);
    // The boxes of the outer two also overlap, 0.55 against 0.45, so three bodies give three
    // pairs.
    broadphase.Collide(pairs); // nothing moves from here on
    ASSERT_EQ(pairs.GetSize(), 3);
    PhysPair* ab = broadphase.FindPair(PhysPairKey(0, 1));
    ASSERT_NE(ab, nullptr);
    broadphase.Collide(pairs);
    EXPECT_EQ(pairs.GetSize(), 3);
    EXPECT_EQ(broadphase.FindPair(PhysPairKey(0, 1)), ab);

    // An inactive entity loses its pairs, and gets them back when active.
    a->m_flags |= PHYS_ENTITY_INACTIVE;
    broadphase.Collide(pairs);
    EXPECT_EQ(pairs.GetSize(), 1);
    EXPECT_EQ(broadphase.FindPair(PhysPairKey(0, 1)), nullptr);
    a->m_flags &= ~PHYS_ENTITY_INACTIVE;
    broadphase.Collide(pairs);
    EXPECT_EQ(pairs.GetSize(), 3);
    ASSERT_NE(broadphase.FindPair(PhysPairKey(0, 1)), nullptr);

    // A pair taken out and deleted by its owner between steps is made anew,
    // not confirmed through a stale record of it.
    for (s32 i = 0; i < pairs.GetSize(); ++i)
        if (pairs[i]->m_key == PhysPairKey(1, 2))
        {
            // Taken out of the table, deleted and then dropped from the list, in that order; the
            // two bodies still overlap, so the next Collide must allocate a new pair.
            ASSERT_TRUE(broadphase.RemovePair(pairs[i]->m_key));
            delete pairs[i];
            pairs[i] = pairs[pairs.GetSize() - 1];
            pairs.SetSize(pairs.GetSize() - 1);
            break;
        }
    ASSERT_EQ(pairs.GetSize(), 2);
    broadphase.Collide(pairs);
    ASSERT_EQ(pairs.GetSize(), 3);
    PhysPair* bc = broadphase.FindPair(PhysPairKey(1, 2));
    ASSERT_NE(bc, nullptr);
    EXPECT_TRUE(bc->m_entityA == b || bc->m_entityB == b);
    for (s32 i = 0; i < pairs.GetSize(); ++i)
    {
        EXPECT_EQ(pairs[i]->m_touched, 0u);
        EXPECT_EQ(broadphase.FindPair(pairs[i]->m_key), pairs[i]);
    }
}

TEST_F(BroadphaseFixture, RayQueriesFilterByMask)
{
    PhysBody* near = Add(PhysVec3(0, 0, 3), 0, PHYS_ENTITY_CAR);
    PhysBody* far = Add(PhysVec3(0, 0, 6), 1, PHYS_ENTITY_SYNC_NODE);
    // Shares the car flag with the nearest body but is inactive, so queries for cars must pass it
    // over.
    Add(PhysVec3(0, 0, 9), 2, PHYS_ENTITY_CAR | PHYS_ENTITY_INACTIVE);
    struct Case { s32 mask; PhysEntity* expected; int all; };
    // A body matches when it shares at least one bit with the mask: the combined mask finds both
    // active bodies, and the nearer one wins the single cast.
    const Case cases[] = {
        {PHYS_ENTITY_CAR, near, 1},
        {PHYS_ENTITY_SYNC_NODE, far, 1},
        {PHYS_ENTITY_CAR | PHYS_ENTITY_SYNC_NODE, near, 2},
        {PHYS_ENTITY_WALL, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        PhysRayHit hit;
        hit.Reset();
        // A cast accepts hits nearer than the one already held, so the distance must start out
        // huge.
        hit.distance = 1e37f;
        broadphase.RayCast(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 100.0f, hit, c.mask);
        EXPECT_EQ(hit.entity, c.expected) << c.mask;
        PhysList<PhysRayHit> hits(0, 4);
        broadphase.RayCastAll(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 100.0f, hits, c.mask);
        EXPECT_EQ(hits.GetSize(), c.all) << c.mask;
    }
    PhysRayHit hit;
    hit.Reset();
    hit.distance = 1e37f;
    // The nearest sphere begins at 3 - 0.5 = 2.5, beyond the limit of 2. The mask lets all 16 flag
    // bits through, so distance alone rejects it.
    broadphase.RayCast(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 2.0f, hit, 0xFFFF);
    EXPECT_EQ(hit.entity, nullptr); // beyond the maximum distance
}

TEST_F(BroadphaseFixture, DrawOnlyWhatIsInView)
{
    TestNode nodeA("a"), nodeB("b");
    // Without the sync flag Draw would skip the scene node even for a body in view.
    PhysBody* a = Add(PhysVec3(0, 0, 0), 0, PHYS_ENTITY_SYNC_NODE);
    PhysBody* b = Add(PhysVec3(100, 0, 0), 1, PHYS_ENTITY_SYNC_NODE);
    a->m_sceneNode = &nodeA;
    b->m_sceneNode = &nodeB;
    broadphase.Draw(); // no camera: nothing is in view
    EXPECT_EQ(nodeA.renders + nodeB.renders, 0);
    // Stands in for the camera: a's box starts at -0.55 and passes, b's at 99.45 and does not.
    GetPhysHooks().isBoxInView = [](const PhysBox& box) { return box.MinEdge.X < 50.0f; };
    broadphase.Draw();
    // The hooks are shared beyond this test, so the view test is cleared again before anything
    // else can run with it.
    GetPhysHooks().isBoxInView = nullptr;
    EXPECT_EQ(nodeA.renders, 1);
    EXPECT_EQ(nodeB.renders, 0);
}

} // namespace
