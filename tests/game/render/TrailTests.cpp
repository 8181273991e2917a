// Ribbon trails: sampling and quads, the wrap of a full ribbon, the U
// direction of the first quad, members of a batch and the manager's lists.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/CustomEffectsBatch.h"
#include "zorvex/scene/CEmptySceneNode.h"

using zorvex::core::vector3df;

namespace {

// Members are plain pointers: the parent's references keep the nodes alive and the fixture deletes
// the batch, so teardown must follow a fixed order.
class TrailTest : public ::testing::Test {
protected:
    void SetUp() override { parent = new zorvex::scene::CEmptySceneNode(); }
    void TearDown() override {
        // Members leave while their batch still exists. A deleted batch does not clear the batch
        // pointer of its nodes, so deleting first would leave this loop calling into freed memory.
        // Nodes already removed have no batch and are passed over.
        for (CustomEffectsBatchSceneNode* node : nodes) {
            if (node->GetBatch()) node->GetBatch()->RemoveNode(node);
        }
        delete batch;
        parent->drop();
    }
    // After the drop the parent holds the node, so the pointers in nodes stay usable until
    // TearDown drops the parent.
    CustomEffectsBatchSceneNode* trail() {
        auto* node = new CustomEffectsBatchSceneNode();
        parent->addChild(node);
        node->drop();
        nodes.push_back(node);
        return node;
    }
    // The nodes hang in no scene manager, so nothing else brings the absolute position up to date
    // before the trail is sampled.
    void moveTo(CustomEffectsBatchSceneNode* node, float z) {
        node->setPosition(vector3df(0.f, 0.f, z));
        node->updateAbsolutePosition(false);
    }
    // A quad is two triangles, so six indices; 18 active indices make 3 quads.
    int quads(const CustomEffectsBatchSceneNode* node) const { return node->GetActiveIndexCount() / 6; }

    zorvex::scene::ISceneNode* parent = nullptr;
    // Four segments give each member 8 vertices and 24 indices; the width of 0.44 puts the edges
    // 0.22 to either side.
    CustomEffectsBatch* batch = new CustomEffectsBatch(4, nullptr, 0.44f, 0.24f, false);
    std::vector<CustomEffectsBatchSceneNode*> nodes;
};

TEST_F(TrailTest, FirstSampleWritesAPairAndSlowMovementAddsAQuadEveryThirdFrame) {
    CustomEffectsBatchSceneNode* node = trail();
    batch->AddNode(node);
    moveTo(node, 0.f);
    node->UpdateTrail();
    EXPECT_EQ(node->GetVertexCount(), 2);
    EXPECT_EQ(quads(node), 0);
    const CustomEffectsVertex* v = node->GetVertexSlots();
    // Half the width to each side, the "normal" one unit above the point.
    EXPECT_FLOAT_EQ(v[0].Position.X, -0.22f);
    EXPECT_FLOAT_EQ(v[1].Position.X, 0.22f);
    EXPECT_FLOAT_EQ(v[0].Normal.Y, 1.f);

    std::vector<int> perFrame;
    // At 0.1 per frame the quads close on frames 3 and 6, at z 0.3 and 0.6. The frames between
    // leave the count as it was.
    for (int frame = 1; frame <= 6; ++frame) {
        moveTo(node, 0.1f * frame);
        node->UpdateTrail();
        perFrame.push_back(quads(node));
    }
    EXPECT_EQ(perFrame, (std::vector<int>{0, 0, 1, 1, 1, 2}));
    // The quad spans the whole distance since the last kept point.
    EXPECT_NEAR(v[2].Position.Z, 0.3f, 1e-6f);
    // Pair n sits in slots 2n and 2n + 1, so slot 4 belongs to the third pair, kept on frame 6.
    EXPECT_NEAR(v[4].Position.Z, 0.6f, 1e-6f);
}

TEST_F(TrailTest, TheFirstQuadRunsUBackwardsAlongOneEdge) {
    CustomEffectsBatchSceneNode* node = trail();
    batch->AddNode(node);
    // Samples at z 0, 1 and 2 each write a pair, filling slots 0 to 5: even slots for the one
    // edge, odd slots for the other. Steps this long add a quad on every update after the first.
    for (int i = 0; i < 3; ++i) {
        moveTo(node, float(i));
        node->UpdateTrail();
    }
    const CustomEffectsVertex* v = node->GetVertexSlots();
    // P + s edge: 0 -> 1 in the first quad, 1 after it; P - s edge the other way.
    EXPECT_EQ((std::vector<float>{v[0].U, v[2].U, v[4].U}), (std::vector<float>{0.f, 1.f, 1.f}));
    EXPECT_EQ((std::vector<float>{v[1].U, v[3].U, v[5].U}), (std::vector<float>{1.f, 0.f, 0.f}));
    EXPECT_EQ((std::vector<float>{v[0].V, v[2].V, v[4].V}), (std::vector<float>{0.f, 1.f, 2.f}));
    // Triangles (new +, previous -, previous +) and (new +, new -, previous -).
    const std::uint16_t* i = node->GetIndexList();
    // The only member starts at vertex 0, so the indices equal its slot numbers: 2 and 3 are the
    // new pair, 0 and 1 the previous one.
    EXPECT_EQ(std::vector<int>(i, i + 6), (std::vector<int>{2, 1, 0, 2, 3, 1}));
}

TEST_F(TrailTest, AFullRibbonWrapsAndStaysContinuous) {
    const int segments = 4;  // capacity 8 vertices, 24 indices
    CustomEffectsBatchSceneNode* node = trail();
    batch->AddNode(node);
    // Four samples fill all 8 vertices but only 3 quads, 18 of the 24 indices, so the next update
    // has no free pair left.
    for (int i = 0; i < segments; ++i) {  // first sample and S - 1 quads
        moveTo(node, float(i));
        node->UpdateTrail();
    }
    ASSERT_EQ(node->GetVertexCount(), 2 * segments);
    EXPECT_EQ(node->GetActiveIndexCount(), 6 * (segments - 1));
    // Taken as a copy, because the wrap reuses the slots from the front. Slot 6 is the first
    // vertex of the newest pair.
    const CustomEffectsVertex last = node->GetVertexSlots()[2 * segments - 2];
    std::vector<int> moved(node->GetIndexList() + 6, node->GetIndexList() + 6 * segments);

    // The newest pair is carried over to slots 0 and 1, so the ribbon goes on without a gap. The
    // vertex count falls to 2 while 18 indices stay active, and the entries from 6 on are now
    // found from 0 on: the list moved up by one quad.
    node->UpdateTrail();  // not moved: wraps all the same
    EXPECT_EQ(node->GetVertexCount(), 2);
    EXPECT_EQ(node->GetActiveIndexCount(), 6 * segments - 6);
    EXPECT_EQ(node->GetVertexSlots()[0].Position, last.Position);
    EXPECT_EQ(std::vector<int>(node->GetIndexList(), node->GetIndexList() + 6 * segments - 6),
              std::vector<int>(moved.begin(), moved.end()));

    // The next sample joins the carried pair with the same six indices as the first quad of a new
    // ribbon, and all 24 indices are active.
    moveTo(node, float(segments));
    node->UpdateTrail();
    EXPECT_EQ(node->GetActiveIndexCount(), 6 * segments);
    const std::uint16_t* i = node->GetIndexList();
    EXPECT_EQ(std::vector<int>(i, i + 6), (std::vector<int>{2, 1, 0, 2, 3, 1}));
}

TEST_F(TrailTest, AddingRestartsEveryMemberAndRemovingLeavesTheOthers) {
    CustomEffectsBatchSceneNode* a = trail();
    CustomEffectsBatchSceneNode* b = trail();
    // The batch's own Update drives the trail of its members, so three calls give the same two
    // quads as three direct UpdateTrail calls.
    batch->AddNode(a);
    for (int i = 0; i < 3; ++i) {
        moveTo(a, float(i));
        batch->Update();
    }
    EXPECT_EQ(quads(a), 2);
    // A second member doubles the shared arrays to 16 vertices and 48 indices. The ribbon of the
    // first starts again from nothing, and the new one begins behind its 8 vertices.
    batch->AddNode(b);
    EXPECT_EQ(quads(a), 0);
    EXPECT_EQ(b->GetBaseVertex(), 8);
    EXPECT_EQ(batch->GetVertexCount(), 16);
    EXPECT_EQ(batch->GetIndexCount(), 48);
    for (int i = 0; i < 3; ++i) {
        moveTo(a, float(i));
        moveTo(b, float(i));
        batch->Update();
    }
    // b's indices address its own slots.
    EXPECT_EQ(b->GetIndexList()[0], 8 + 2);
    // Removal, unlike addition, neither restarts the remaining member nor shrinks the arrays, so b
    // keeps its base vertex and both quads.
    batch->RemoveNode(a);
    EXPECT_EQ(a->GetBatch(), nullptr);
    EXPECT_EQ(quads(b), 2);
    EXPECT_EQ(batch->GetVertexCount(), 16);  // not rebuilt
}

TEST_F(TrailTest, EveryMemberGetsTwoSlotsPerSegmentInOrderOfAddition) {
    CustomEffectsBatch three(3, nullptr, 1.f, 0.5f, false);
    std::vector<CustomEffectsBatchSceneNode*> members;
    // Three segments take 6 vertices and 18 indices per member, so the third addition ends at 18
    // and 54.
    for (int k = 0; k < 3; ++k) {
        members.push_back(trail());
        three.AddNode(members.back());
        EXPECT_EQ(three.GetVertexCount(), 6 * (k + 1));
        EXPECT_EQ(three.GetIndexCount(), 18 * (k + 1));
    }
    EXPECT_EQ(three.GetSegments(), 3);
    // Slot addresses are compared only after the last addition, since each addition lays out the
    // members anew.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(members[std::size_t(k)]->GetBaseVertex(), 6 * k);
        EXPECT_EQ(members[std::size_t(k)]->GetVertexSlots(), three.GetVertexArray() + 6 * k);
    }
    // Two segments: the ribbon wraps after its first quad and keeps one.
    CustomEffectsBatch two(2, nullptr, 1.f, 0.5f, false);
    CustomEffectsBatchSceneNode* node = trail();
    two.AddNode(node);
    for (int i = 0; i < 6; ++i) {
        moveTo(node, float(i));
        node->UpdateTrail();
        EXPECT_LE(node->GetVertexCount(), 4);
    }
    EXPECT_EQ(quads(node), 2);
    // Both batches are local and die with this test, before TearDown runs. Members left inside
    // would make TearDown call RemoveNode on a batch that is gone.
    two.RemoveNode(node);
    for (auto* n : members) three.RemoveNode(n);
}

TEST_F(TrailTest, ADestroyedBatchLetsGoOfItsMembers) {
    CustomEffectsBatchSceneNode* node = trail();
    auto* doomed = new CustomEffectsBatch(4, nullptr, 1.f, 1.f, false);
    doomed->AddNode(node);
    moveTo(node, 0.f);
    node->UpdateTrail();
    // Only the index list goes; the rest of the node is left as it was.
    const auto batchWas = reinterpret_cast<std::uintptr_t>(node->GetBatch());
    const auto slotsWere = reinterpret_cast<std::uintptr_t>(node->GetVertexSlots());
    delete doomed;
    EXPECT_EQ(node->GetIndexList(), nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node->GetBatch()), batchWas);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node->GetVertexSlots()), slotsWere);
    EXPECT_EQ(node->GetVertexCount(), 2);
    node->UpdateTrail();  // no index list: nothing is written
    // Joining the fixture's batch replaces the stale batch pointer, which TearDown would otherwise
    // follow.
    batch->AddNode(node);
    EXPECT_EQ(node->GetBatch(), batch);
}

TEST_F(TrailTest, ResetStartsANewRibbon) {
    CustomEffectsBatchSceneNode* node = trail();
    batch->AddNode(node);
    for (int i = 0; i < 3; ++i) {
        moveTo(node, float(i));
        node->UpdateTrail();
    }
    CustomEffectsBatchManager manager;
    // The node stays in its batch and only its ribbon is emptied. The old one ended at z 2, so a
    // quad from there to z 10 would show at once in the count.
    node->ResetTrail();
    EXPECT_EQ(quads(node), 0);
    moveTo(node, 10.f);
    node->UpdateTrail();
    EXPECT_EQ(quads(node), 0);  // first sample of the new ribbon: no quad back to the old one
    moveTo(node, 11.f);
    node->UpdateTrail();
    EXPECT_EQ(quads(node), 1);
}

TEST(TrailManager, BatchesLiveInTwoListsAndAreDestroyedWithTheManager) {
    auto manager = std::make_unique<CustomEffectsBatchManager>();
    // The fifth argument, 0 or 1, picks the list that holds the batch.
    CustomEffectsBatch* skid = manager->CreateBatch(32, nullptr, 0.44f, 0.24f, 0, false);
    CustomEffectsBatch* nitro = manager->CreateBatch(4, nullptr, 0.6f, 0.32f, 1, false);
    EXPECT_EQ(manager->GetList(0), std::vector<CustomEffectsBatch*>{skid});
    EXPECT_EQ(manager->GetList(1), std::vector<CustomEffectsBatch*>{nitro});
    // This batch lives on the stack and in neither list, so the manager must leave it alone:
    // deleting it would be undefined behaviour.
    CustomEffectsBatch stranger(4, nullptr, 1.f, 1.f, false);
    manager->DestroyBatch(&stranger);
    manager->DestroyBatch(nullptr);
    EXPECT_EQ(manager->GetList(0).size() + manager->GetList(1).size(), 2u);
    manager->DestroyBatch(skid);
    EXPECT_TRUE(manager->GetList(0).empty());

    // The node has no parent, so the test's own reference keeps it alive to be read after the
    // manager is gone.
    auto* node = new CustomEffectsBatchSceneNode();
    nitro->AddNode(node);
    manager.reset();  // destroys the nitro batch, which frees the node's index list
    EXPECT_EQ(node->GetIndexList(), nullptr);
    node->drop();
}

} // namespace
