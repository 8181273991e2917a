// The race frame: the depth bands, band culling, the registration walk and
// the order in which the lists are drawn in both variants.
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysBoxShape.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "Physics/Collisions/PhysWorld.h"
#include "application/GraphicsQuality.h"
#include "render/PostEffectExemptSceneNode.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/video/IVideoDriver.h"

using namespace rendertest;
using zorvex::core::CMatrix4;
using zorvex::core::vector3df;

namespace {

// Compares with a tolerance of 1e-4 for entries up to 1 in size and in proportion to b above that,
// so an entry of 400 may differ by 0.04. The scale comes from b alone, which is why the expected
// matrix goes second.
bool SameMatrix(const CMatrix4<float>& a, const CMatrix4<float>& b) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f * std::max(1.f, std::fabs(b[i]))) return false;
    return true;
}

class RenderFrameTest : public RaceSceneFixture {
protected:
    // Expected projections take the lens from the camera itself, so a comparison with one of them
    // tests just the near and far distances.
    CMatrix4<float> band(float n, float f) const {
        return zorvex::core::buildProjectionMatrixPerspectiveFov(camera->getFovy(), camera->getAspect(), n, f);
    }
    // Names the projections the frame sets.
    void nameProjections() {
        // The lambda asks the manager for its projections at the moment it is called, not when it
        // is installed, so it follows the bands when they change. The first match wins: if two
        // projections came out equal, the journal would show the earlier name. A matrix that
        // matches none is journalled as "other" and fails the order tests.
        driver->projectionName = [this](const CMatrix4<float>& m) -> std::string {
            if (SameMatrix(m, smgr->GetFarProjection())) return "far";
            if (SameMatrix(m, smgr->GetNearProjection())) return "near";
            if (SameMatrix(m, smgr->GetRoadProjection())) return "road";
            if (SameMatrix(m, camera->getProjectionMatrix())) return "camera";
            if (SameMatrix(m, zorvex::core::buildProjectionMatrixPerspectiveFovInfinity(
                                  camera->getFovy(), camera->getAspect(), camera->getZNear())))
                return "infinite";
            return "other";
        };
    }
    JournalNode* box(const std::string& name, const vector3df& at, zorvex::s32 mode) {
        JournalNode* node = add(name, -1);
        node->setPosition(at);
        // The position set above is relative to the parent; the absolute one is refreshed here
        // because a test may call IsCulled before another frame has updated the node.
        node->updateAbsolutePosition(false);
        node->setAutomaticCulling(mode);
        return node;
    }
};

TEST_F(RenderFrameTest, BandsSplitTheDepthRangeByTheFarShare) {
    struct Case {
        int level;
        float share;
        float split;
    };
    for (const Case& c : {Case{-1, 0.f, 401.f}, Case{1, 0.6f, 401.f}, Case{11, 0.1f, 901.f}}) {
        QualityScope quality(c.level, c.share);
        ASSERT_TRUE(smgr->DrawFrame());
        EXPECT_TRUE(SameMatrix(smgr->GetFarProjection(), band(c.split, 1001.f))) << c.level;
        EXPECT_TRUE(SameMatrix(smgr->GetNearProjection(), band(1.f, c.split + 20.f))) << c.level;
        EXPECT_TRUE(SameMatrix(smgr->GetRoadProjection(), band(1.f, 251.f))) << c.level;
        // The band factor is the near part of the range, 0.4 for a share of 0.6.
        EXPECT_FLOAT_EQ(smgr->GetBandFactor(), 1.f - (c.level == -1 ? 0.6f : c.share));
    }
}

TEST_F(RenderFrameTest, BandFrustaCullAtTheirOwnDepths) {
    QualityScope quality(-1, 0.f);
    ASSERT_TRUE(smgr->DrawFrame());
    // Near band: 1 to 421; far band: 401 to 1001.
    struct Case {
        float z;
        bool nearCulled, farCulled;
    };
    // Depth 410 lies in the 20 units of overlap, so neither band may cull it; a gap there would
    // make objects vanish at the split. 430 is past the near band's end at 421, and 1020 is past
    // both.
    for (const Case& c : {Case{50.f, false, true}, Case{410.f, false, false}, Case{430.f, true, false},
                          Case{990.f, true, false}, Case{1020.f, true, true}}) {
        JournalNode* node = box("b", vector3df(0.f, 0.f, c.z), zorvex::scene::EAC_FRUSTUM_BOX);
        EXPECT_EQ(smgr->IsCulled(node, 1), c.nearCulled) << c.z;
        EXPECT_EQ(smgr->IsCulled(node, 0), c.farCulled) << c.z;
        EXPECT_EQ(&smgr->GetViewFrustum(0), &smgr->GetViewFrustum(0));
        node->remove();
    }
}

TEST_F(RenderFrameTest, CullingModes) {
    QualityScope quality(-1, 0.f);
    ASSERT_TRUE(smgr->DrawFrame());
    using namespace zorvex::scene;
    // Inside the near band's box but right of the frustum; above it; far
    // beyond it.
    const vector3df right(300.f, 0.f, 50.f), above(0.f, 300.f, 50.f), beyond(0.f, 0.f, 5000.f);
    struct Case {
        zorvex::s32 mode;
        bool right, above, beyond;
    };
    // EAC_BOX rejects just what leaves the band's bounding box, and EAC_FRUSTUM_BOX rejects all
    // three positions. EAC_FRUSTUM_SPHERE keeps even the node 5000 units away. EAC_FRUSTUM_BOX_3
    // culls to the side and in depth but keeps the node above the view.
    const Case cases[] = {{EAC_OFF, false, false, false},          {EAC_BOX, false, false, true},
                          {EAC_FRUSTUM_BOX, true, true, true},      {EAC_FRUSTUM_SPHERE, false, false, false},
                          {EAC_FRUSTUM_BOX_3, true, false, true}};
    for (const Case& c : cases) {
        for (const auto& [at, culled] : {std::pair{right, c.right}, std::pair{above, c.above},
                                         std::pair{beyond, c.beyond}}) {
            JournalNode* node = box("b", at, c.mode);
            EXPECT_EQ(smgr->IsCulled(node, 1), culled) << "mode " << c.mode << " at " << at.X << "," << at.Y;
            // The switch overrides every mode. It belongs to the manager, so it has to be turned
            // on again before the next case.
            smgr->setCullingEnabled(false);
            EXPECT_FALSE(smgr->IsCulled(node, 1));
            smgr->setCullingEnabled(true);
            node->remove();
        }
    }
}

TEST_F(RenderFrameTest, WalkSkipsHiddenCulledAndRefusingSubtrees) {
    JournalNode* hidden = add("hidden", 9);
    add("underHidden", 9, hidden);
    hidden->setVisible(false);
    // This node goes into no list that is checked; its culling shows in the absence of its child,
    // which is registered for the road list.
    JournalNode* culled = box("culled", vector3df(0.f, 0.f, 5000.f), zorvex::scene::EAC_BOX);
    add("underCulled", 9, culled);
    JournalNode* refusing = add("refusing", 9);
    // Refusing descent stops the walk below the node, not the node's own registration, so
    // "refusing" is expected in the list and "underRefusing" is not.
    refusing->descend = false;
    add("underRefusing", 9, refusing);
    JournalNode* open = add("open", 9);
    add("underOpen", 9, open);
    ASSERT_TRUE(smgr->DrawFrame());
    std::vector<std::string> drawn;
    for (const auto& e : smgr->RoadSolidNodeList) drawn.push_back(e.Node->getName());
    // Sorted because this test is about which nodes are listed, not in what order.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{"open", "refusing", "underOpen"}));
}

TEST_F(RenderFrameTest, WithoutACameraNothingIsDrawn) {
    add("n", 9);
    smgr->setActiveCamera(nullptr);
    // A value that a completed frame would replace, since it leaves 9 behind; finding 3 afterwards
    // shows that DrawFrame gave up before touching the pass.
    smgr->setCurrentRenderPass(3);
    journal.clear();
    EXPECT_FALSE(smgr->DrawFrame());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(smgr->getCurrentRenderPass(), 3u);
}

// One node per list that is drawn in the main passes.
class FrameOrderTest : public RenderFrameTest {
protected:
    void addEveryList(bool lowRes) {
        // With room for two lights, the three added below must be sorted by distance before the
        // cut. They are added as 30, 10, 20, so keeping the first two or the insertion order would
        // show in the journal.
        driver->setMaxDynamicLights(2);
        // The numbers are the lists nodes register for; the number after "@" in the journal is the
        // pass they are drawn in, and several lists share one. "exemptSolid" and "menu" are
        // registered too, yet neither full order below contains them, so drawing them in those
        // frames would fail the test.
        for (const auto& [name, pass] : std::vector<std::pair<std::string, zorvex::s32>>{
                 {"sky", 2}, {"road", 9}, {"decal", 10}, {"solid", 4}, {"glass", 8}, {"exemptGlass", 13},
                 {"exemptSolid", 12}, {"inf", 14}, {"infOverlay", 15}, {"overlay", 16}, {"menu", 17}})
            add(name, pass);
        if (lowRes) add("hill", 11);
        // Three lights, the farthest is cut.
        for (float z : {30.f, 10.f, 20.f}) {
            JournalNode* light = add("light" + std::to_string(int(z)), 1);
            light->setPosition(vector3df(0.f, 0.f, z));
            light->updateAbsolutePosition(false);
        }
    }
    std::vector<std::string> frame() {
        nameProjections();
        // Clearing here leaves only the frame's own entries, without what the setup journalled.
        journal.clear();
        EXPECT_TRUE(smgr->DrawFrame());
        return journal;
    }
};

// A physics body's scene node, drawn by the physics world's draw pass.
class BodyNode : public IPhysSceneNode {
public:
    explicit BodyNode(std::vector<std::string>* journal) : m_journal(journal) {}
    const char* GetName() const override { return "crate"; }
    const char* GetExtraText() const override { return nullptr; }
    void SetPosition(const PhysVec3&) override {}
    void SetRotation(const PhysQuat&) override {}
    void UpdateAbsolutePosition() override {}
    void Render() override { m_journal->push_back("crate"); }

private:
    std::vector<std::string>* m_journal;
};

TEST_F(FrameOrderTest, AdaptiveOrder) {
    QualityScope quality(-1, 0.f);
    g_isIntelGpu = false;
    addEveryList(true);
    PhysWorld::CreateInstance();
    // Accepts every box, so the crate's place in the order cannot depend on the view test.
    GetPhysHooks().isBoxInView = [](const PhysBox&) { return true; };
    BodyNode crateNode(&journal);
    auto* crate = new PhysBody;
    crate->AddShape(new PhysBoxShape(1, 1, 1));
    crate->SetPosition(PhysVec3(0, 0, 20));
    crate->m_sceneNode = &crateNode;
    crate->m_flags |= PHYS_ENTITY_SYNC_NODE;
    PhysWorld::GetInstance()->AddBody(crate);
    // The far band is finished and followed by a clear before the near projection is set. The
    // crate comes between the road and the decals, and the decals alone use the road projection,
    // after which the near one is restored.
    EXPECT_EQ(frame(), (std::vector<std::string>{
                           "proj camera", "sky@2", "flush",
                           "proj far", "hill@4", "flush", "clear 2", "proj near",
                           "light10@1", "light20@1",
                           "road@4", "flush", "crate",
                           "proj road", "decal@4", "proj near", "flush",
                           "exemptGlass@8", "flush",
                           "solid@4", "flush", "glass@8", "flush",
                           "proj infinite", "inf@8", "infOverlay@8"}));
    EXPECT_EQ(smgr->getCurrentRenderPass(), 9u);
    // The hooks and the world are global and would carry over into later tests. The world also
    // goes before crateNode, a local that its body points to, leaves scope.
    GetPhysHooks() = PhysHooks();
    PhysWorld::DestroyInstance();
}

TEST_F(FrameOrderTest, BatchedOrderWithoutALowResList) {
    QualityScope quality(-1, 0.f);
    // The quality is the same as in the adaptive test; this flag selects the batched variant.
    g_isIntelGpu = true;
    addEveryList(false);
    // Switching batching off flushes in the driver too.
    EXPECT_EQ(frame(), (std::vector<std::string>{
                           "proj camera", "sky@2", "flush",
                           "light10@1", "light20@1",
                           "batch+", "road@4", "flush", "batch-", "flush",
                           "proj road", "batch+", "decal@4", "batch-", "flush", "proj near", "flush",
                           "batch+", "exemptGlass@8", "flush", "batch-", "flush",
                           "batch+", "solid@4", "flush", "batch-", "flush",
                           "batch+", "glass@8", "flush", "batch-", "flush",
                           "proj infinite", "batch+", "inf@8", "batch-", "flush",
                           "batch+", "infOverlay@8", "batch-", "flush"}));
}

TEST_F(FrameOrderTest, WithAPostEffectTheExemptGroupIsDrawnAfterTheMainPasses) {
    QualityScope quality(-1, 0.f);
    g_isIntelGpu = false;
    smgr->SetPostEffectActive(true);
    add("solid", 4);
    // "car" registers for the same list as "solid" but sits under the exempt node. It is drawn
    // after the second walk without "solid" appearing again, so that list must have been emptied
    // in between.
    add("car", 4, smgr->GetExemptNode());
    add("exemptSolid", 12, smgr->GetExemptNode());
    add("exemptGlass", 13, smgr->GetExemptNode());
    // The group is out of the first walk; after the main passes it is walked
    // again and drawn: its own lists, then the solid list it filled.
    EXPECT_EQ(frame(), (std::vector<std::string>{"proj camera", "flush", "flush", "proj road", "proj near", "flush",
                                                 "solid@4", "flush",
                                                 "flush", "exemptSolid@4", "exemptGlass@8", "car@4", "proj infinite"}));
    // Were the flag left set, the next frame's first walk would enter the group and draw it in the
    // main passes.
    EXPECT_FALSE(smgr->IsAfterPostEffectPass());
}

TEST_F(RenderFrameTest, BatchCompilationDropsEveryListButTheSkyBoxes) {
    JournalNode* sky = add("sky", -1);
    JournalNode* solid = add("solid", -1);
    // Registered by hand, without a frame, so the lists hold known entries when the compilation
    // starts. The solid node goes into three of them, and any one still drawn would add its name
    // to the journal.
    smgr->registerNodeForRendering(sky, nullptr, nullptr, 2);
    smgr->registerNodeForRendering(solid, nullptr, nullptr, 4);
    smgr->registerNodeForRendering(solid, nullptr, nullptr, 9);
    smgr->registerNodeForRendering(solid, nullptr, nullptr, 17);
    auto* empty = new zorvex::scene::CEmptySceneNode();
    journal.clear();
    zorvex::scene::CBatchSceneNode* batch = smgr->compileBatch(empty, nullptr, false, nullptr, nullptr, 4096u);
    // The sky box registered before is drawn into the batch; the rest was dropped.
    EXPECT_EQ(journal, (std::vector<std::string>{"sky@2"}));
    EXPECT_TRUE(smgr->RoadSolidNodeList.empty());
    EXPECT_TRUE(smgr->MenuTransparentNodeList.empty());
    // The batch may be null; otherwise the caller holds a reference to release.
    if (batch) batch->drop();
    empty->drop();
}

// The group is entered unless an effect is active and the pass after it has not begun; the four
// cases cover both flags. The manager is built without a driver, so this needs no fixture.
TEST(ExemptNode, LetsTheWalkInUnlessAPostEffectHidesIt) {
    RaceSceneManager* smgr = new RaceSceneManager(nullptr, nullptr, nullptr, nullptr, nullptr);
    PostEffectExemptSceneNode* node = smgr->GetExemptNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), smgr->getRootSceneNode());
    EXPECT_EQ(node->getType(), zorvex::scene::ESNT_ANY);
    // Culling is off because a culled node takes its subtree with it, and the group node must not
    // hide its children by its own box.
    EXPECT_EQ(node->getAutomaticCulling(), zorvex::scene::EAC_OFF);
    struct Case {
        bool active, after, descend;
    };
    for (const Case& c : {Case{false, false, true}, Case{false, true, true}, Case{true, false, false},
                          Case{true, true, true}}) {
        smgr->SetPostEffectActive(c.active);
        smgr->SetAfterPostEffectPass(c.after);
        EXPECT_EQ(node->onRegisterSceneNode(), c.descend) << c.active << c.after;
    }
    smgr->drop();
}

} // namespace
