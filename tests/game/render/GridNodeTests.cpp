// The grid-culled batch nodes: filing segments into cells, cell ranges at
// borders and out of range, the frustum walk, the registration of the three
// race kinds against their bands and the projected road's projector.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderTestSupport.h"
#include "support/scene/BoxSegmentMesh.h"
#include "application/GraphicsQuality.h"
#include "render/LowResGridSceneNode.h"
#include "render/RoadProjectedSceneNode.h"
#include "render/TrackGridSceneNode.h"
#include "TableShaderRenderers.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CEmptySceneNode.h"

using namespace rendertest;
using Box = zorvex::core::aabbox3d<float>;
using BatchSpec = testsupport::SBoxBatch;
using zorvex::core::vector3df;

namespace {

// Grid over X -100..100 and Z 0..200 (10 x 10 cells of 20 units, up Y).
// Segment 0 and 1 fix the corners; 2 ends exactly on the border x = 20;
// 3 has no size along X and lies on that border; 4 spans 4 x 2 cells ahead.
const std::vector<Box> kSegments = {
    Box(-100, 0, 0, -99, 1, 1), Box(99, 0, 199, 100, 1, 200), Box(0, 0, 40, 20, 1, 60),
    Box(20, 0, 80, 20, 1, 100), Box(-30, 0, 100, 30, 1, 140),
};

class GridNodeTest : public RaceSceneFixture {
protected:
    void SetUp() override {
        RaceSceneFixture::SetUp();
        solid = makeMaterial(driver, 1);
        blended = makeMaterial(driver, 2, true);
    }
    void TearDown() override {
        solid.reset();
        blended.reset();
        RaceSceneFixture::TearDown();
    }
    // A prepared node of a kind over the batches, in the scene.
    template <class Node>
    Node* addNode(const std::vector<BatchSpec>& batches, u32 grid = 10) {
        auto* node = new Node(grid, grid, 1, -1, testsupport::makeBoxSegmentMesh(batches));
        smgr->getRootSceneNode()->addChild(node);
        node->drop();
        node->prepareBatches(false, driver);
        return node;
    }
    // Builds the band frusta, then one registration of the node alone.
    void registerOnce(zorvex::scene::ISceneNode* node) {
        ASSERT_TRUE(smgr->DrawFrame());
        smgr->ClearRenderLists();
        zorvex::core::tickVirtualTimer();
        node->onRegisterSceneNode();
    }
    size_t entryCount() {
        return smgr->GetSolidList().size() + smgr->GetTransparentList().size() + smgr->RoadSolidNodeList.size() +
               smgr->RoadTransparentNodeList.size() + smgr->LowResSolidNodeList.size();
    }
    boost::intrusive_ptr<zorvex::video::CMaterial> solid, blended;
};

TEST_F(GridNodeTest, SegmentsAreFiledIntoTheCellsTheirBoxesOverlap) {
    TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, kSegments}});
    ASSERT_TRUE(node->HasCells());
    EXPECT_EQ(node->GetAxisA(), 0u);
    EXPECT_EQ(node->GetAxisB(), 2u);
    EXPECT_FLOAT_EQ(node->GetGridOrigin(0), -100.f);
    EXPECT_FLOAT_EQ(node->GetGridExtent(1), 200.f);
    std::vector<std::vector<u32>> cellsOf(kSegments.size());
    for (u32 i = 0; i < 10; ++i)
        for (u32 j = 0; j < 10; ++j)
            for (u32 record : node->GetCell(i, j)) cellsOf[record].push_back(i * 10 + j);
    EXPECT_EQ(cellsOf[0], std::vector<u32>({0}));
    EXPECT_EQ(cellsOf[1], std::vector<u32>({99}));
    EXPECT_EQ(cellsOf[2], std::vector<u32>({52}));  // not into column 6
    EXPECT_EQ(cellsOf[3], std::vector<u32>({64}));  // the column beyond its border
    EXPECT_EQ(cellsOf[4], std::vector<u32>({35, 36, 45, 46, 55, 56, 65, 66}));
}

TEST_F(GridNodeTest, CellRangesClampBeforeConvertingAndAZeroExtentGivesNone) {
    TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, kSegments}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Box box;
        int firstA, firstB, lastA, lastB;
    };
    const Case cases[] = {
        {Box(-1e30f, 0, -1e30f, 1e30f, 1, 1e30f), 0, 0, 10, 10},
        {Box(-inf, 0, 10, inf, 1, 30), 0, 0, 10, 2},
        {Box(nan, 0, nan, nan, 1, nan), 0, 0, 0, 0},
        {Box(500, 0, 500, 600, 1, 600), 10, 10, 10, 10},
        {Box(-100, 0, 0, -80, 1, 20), 0, 0, 1, 1},
        // No size along A or B on a cell line: the cell beyond the line, the
        // last at the far edge; outside the grid still none.
        {Box(20, 0, 80, 20, 1, 100), 6, 4, 7, 5},
        {Box(-50, 0, 200, 50, 1, 200), 2, 9, 8, 10},
        {Box(100, 0, 0, 100, 1, 0), 9, 0, 10, 1},
        {Box(150, 0, 50, 150, 1, 60), 10, 2, 10, 3},
        {Box(-20, 0, -20, 20, 1, -20), 4, 0, 6, 0},
    };
    for (const Case& c : cases) {
        const RoadGridSceneNode::CellRange r = node->GetCellRange(c.box);
        EXPECT_EQ((std::vector<int>{r.FirstA, r.FirstB, r.LastA, r.LastB}),
                  (std::vector<int>{c.firstA, c.firstB, c.lastA, c.lastB}))
            << c.box.MinEdge.X << " " << c.box.MaxEdge.X;
    }
    // A mesh flat along Z: nothing is ever filed.
    TrackGridSceneNode* flat = addNode<TrackGridSceneNode>({{solid, {Box(0, 0, 5, 10, 1, 5), Box(3, 0, 5, 4, 1, 5)}}});
    EXPECT_TRUE(flat->GetCellRange(Box(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f)).IsEmpty());
    for (u32 i = 0; i < 10; ++i)
        for (u32 j = 0; j < 10; ++j) EXPECT_TRUE(flat->GetCell(i, j).empty());
}

TEST_F(GridNodeTest, AxisAndSizeChangesRebuildOnlyWhenTheyChangeSomething) {
    // Before the batches are prepared, a size change is only stored.
    auto* fresh = new TrackGridSceneNode(4, 4, 0, -1, testsupport::makeBoxSegmentMesh({{solid, kSegments}}));
    EXPECT_EQ(fresh->GetUpAxis(), 0u);  // the first call counts, even for axis 0
    EXPECT_EQ(fresh->GetAxisA(), 1u);
    EXPECT_EQ(fresh->GetAxisB(), 2u);
    fresh->SetGridSize(6, 7);
    EXPECT_EQ(fresh->GetGridWidth(), 6u);
    fresh->drop();

    TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, kSegments}});
    // Move segment 2 in its stored box: a call with the current values keeps
    // the old filing, a real change files it anew.
    zorvex::scene::CBatchMesh* mesh = node->getBatchMesh();
    *mesh->getSegmentRecord(2)->Box = Box(-100, 0, 180, -90, 1, 190);
    node->SetUpAxis(1);
    node->SetGridSize(10, 10);
    EXPECT_EQ(node->GetCell(5, 2).size(), 1u);
    node->SetGridSize(5, 5);
    EXPECT_TRUE(node->GetCell(2, 1).empty());
    EXPECT_EQ(node->GetCell(0, 4), std::vector<u32>({2}));
    // Up axis Z after the initialisation: the origin and extent follow at once.
    node->SetUpAxis(2);
    EXPECT_EQ(node->GetAxisB(), 1u);
    EXPECT_FLOAT_EQ(node->GetGridOrigin(1), 0.f);
    EXPECT_FLOAT_EQ(node->GetGridExtent(1), 1.f);
}

// Sizes read from a scene file are any integers: a side beyond the limit is
// refused and the grid kept, a size within it (0 too) builds the grid anew.
TEST_F(GridNodeTest, SceneFileGridSizesBeyondTheLimitAreRefused) {
    TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, kSegments}});
    struct Case {
        int width, height;
        u32 keptWidth, keptHeight;
    };
    const Case cases[] = {{-1, -1, 10, 10}, {257, 4, 10, 10}, {1 << 16, 1 << 16, 10, 10},
                          {0, 5, 0, 5},     {5, 0, 5, 0},     {256, 2, 256, 2}, {4, 5, 4, 5}};
    for (const Case& c : cases) {
        auto* in = new zorvex::io::CAttributes();
        in->addInt("UpAxis", 1);
        in->addInt("GridWidth", c.width);
        in->addInt("GridHeight", c.height);
        node->deserializeAttributes(in, nullptr);
        in->drop();
        EXPECT_EQ(node->GetGridWidth(), c.keptWidth) << c.width << " x " << c.height;
        EXPECT_EQ(node->GetGridHeight(), c.keptHeight) << c.width << " x " << c.height;
    }
    // The 4 x 5 grid files the corner segment 1 in its last cell.
    EXPECT_EQ(node->GetCell(3, 4), std::vector<u32>({1}));
}

TEST_F(GridNodeTest, ASegmentOverSeveralVisibleCellsIsListedOnceAndTheSolidBatchesRegisterOnce) {
    TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, kSegments}});
    registerOnce(node);
    // Segments 1 to 4 are in view; 0 lies left of the view.
    EXPECT_EQ(node->getBatchState(0)->VisibleCount, 4u);
    ASSERT_EQ(smgr->GetSolidList().size(), 1u);
    EXPECT_EQ(smgr->GetSolidList()[0].Node, node);
    EXPECT_EQ(smgr->GetSolidList()[0].RenderData, nullptr);
    EXPECT_EQ(entryCount(), 1u);
    EXPECT_TRUE(smgr->isCullingEnabled());

    // No visible segment: no solid entry at all.
    for (u32 r = 0; r < kSegments.size(); ++r) node->getBatchMesh()->getSegmentRecord(r)->Visible = 0;
    registerOnce(node);
    EXPECT_EQ(entryCount(), 0u);
}

// A flat mesh standing on a cell line (a backdrop at the far end of the
// scene, a wall or a pole on a border) is filed into a cell and drawn when
// in view, inside the grid and at its edges.
TEST_F(GridNodeTest, AFlatSegmentOnACellLineIsListedWhenInView) {
    const struct {
        const char* where;
        Box box;
    } cases[] = {
        {"on a border inside the grid", Box(20, 0, 80, 20, 1, 100)},
        {"along the far edge", Box(-50, 0, 200, 50, 30, 200)},
        {"along the side edge", Box(100, 0, 150, 100, 10, 170)},
        {"a pole on two borders", Box(-20, 0, 100, -20, 5, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, {kSegments[0], kSegments[1], c.box}}});
        registerOnce(node);
        EXPECT_EQ(node->getBatchMesh()->getSegmentRecord(2)->LastVisibleTick, zorvex::core::getVirtualTimerTickCount());
        EXPECT_EQ(node->getBatchState(0)->VisibleCount, 2u) << "the flat segment and the far corner";
        EXPECT_EQ(smgr->GetSolidList().size(), 1u);
        node->remove();
    }
}

TEST_F(GridNodeTest, CullingOffOrAnUnknownSegmentModeRegistersNothing) {
    TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, kSegments}});
    for (zorvex::s32 mode : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        node->setSegmentCullingMode(mode);
        registerOnce(node);
        const bool known = mode == 0 || mode == 1 || mode == 2 || mode == 4 || mode == 8;
        EXPECT_EQ(smgr->GetSolidList().size(), known ? 1u : 0u) << mode;
    }
    node->setSegmentCullingMode(8);
    ASSERT_TRUE(smgr->DrawFrame());
    smgr->ClearRenderLists();
    smgr->setCullingEnabled(false);
    zorvex::core::tickVirtualTimer();
    node->onRegisterSceneNode();
    EXPECT_EQ(entryCount(), 0u);
    EXPECT_EQ(node->getBatchState(0)->VisibleCount, 0u);
    smgr->setCullingEnabled(true);
}

TEST_F(GridNodeTest, EachKindRegistersItsPassCodes) {
    // Solid and transparent batches reaching from z 0 to 800, so that both
    // bands see them.
    const std::vector<BatchSpec> batches = {
        {solid, {Box(-100, 0, 0, -99, 1, 1), Box(-10, 0, 300, 10, 1, 320), Box(-10, 0, 600, 10, 1, 620)}},
        {blended, {Box(99, 0, 799, 100, 1, 800), Box(-5, 0, 50, 5, 1, 60), Box(-5, 0, 70, 5, 1, 80)}},
    };
    struct Case {
        const char* kind;
        bool once;
        std::vector<size_t> lists;  // solid, transparent, road solid, road transparent, low-res solid
        uintptr_t solidData;
    };
    const Case cases[] = {
        {"track", true, {1, 2, 0, 0, 0}, 0},  {"track", false, {1, 2, 0, 0, 0}, 1},
        {"lowres", true, {0, 0, 0, 0, 1}, 0}, {"lowres", false, {0, 0, 0, 0, 1}, 1},
        {"road", true, {0, 0, 1, 2, 0}, 0},   {"road", false, {0, 0, 1, 2, 0}, 1},
    };
    for (const Case& c : cases) {
        RoadGridSceneNode* node;
        if (std::string(c.kind) == "track")
            node = addNode<TrackGridSceneNode>(batches, 16);
        else if (std::string(c.kind) == "lowres")
            node = addNode<LowResGridSceneNode>(batches, 16);
        else
            node = addNode<RoadProjectedSceneNode>(batches, 16);
        node->setRegisterSolidBatchesOnce(c.once);
        registerOnce(node);
        EXPECT_EQ((std::vector<size_t>{smgr->GetSolidList().size(), smgr->GetTransparentList().size(),
                                       smgr->RoadSolidNodeList.size(), smgr->RoadTransparentNodeList.size(),
                                       smgr->LowResSolidNodeList.size()}),
                  c.lists)
            << c.kind << " once " << c.once;
        auto* solidList = !c.lists[0] ? (c.lists[2] ? &smgr->RoadSolidNodeList : &smgr->LowResSolidNodeList)
                                      : &smgr->GetSolidList();
        ASSERT_FALSE(solidList->empty());
        EXPECT_EQ(reinterpret_cast<uintptr_t>((*solidList)[0].RenderData), c.solidData) << c.kind;
        // The batch mesh draws with its own copy of the material.
        EXPECT_EQ((*solidList)[0].Material, c.once ? nullptr : node->getBatchMesh()->getBatch(0).Material.get())
            << c.kind;
        // Segments k = 1 and 2 of batch 1: ((k + 1) << 16) | 1.
        std::vector<uintptr_t> data;
        for (const auto& e : smgr->GetTransparentList()) data.push_back(reinterpret_cast<uintptr_t>(e.RenderData));
        for (const auto& e : smgr->RoadTransparentNodeList) data.push_back(reinterpret_cast<uintptr_t>(e.RenderData));
        std::sort(data.begin(), data.end());
        if (c.lists[1] + c.lists[3]) {
            EXPECT_EQ(data, (std::vector<uintptr_t>{(2u << 16) | 1u, (3u << 16) | 1u}));
        }
        node->remove();
    }
}

TEST_F(GridNodeTest, KindsOutsideTheirBandAreNotRegistered) {
    // Wholly nearer than the split (401): the far band's kind stays out.
    LowResGridSceneNode* low = addNode<LowResGridSceneNode>({{solid, {Box(-10, 0, 10, 10, 1, 390)}}});
    registerOnce(low);
    EXPECT_EQ(entryCount(), 0u);
    low->remove();
    // Wholly more than 20 beyond the split: the near band's kinds stay out.
    for (int k = 0; k < 2; ++k) {
        const std::vector<BatchSpec> far = {{solid, {Box(-10, 0, 425, 10, 1, 900)}}};
        RoadGridSceneNode* node = k == 0 ? static_cast<RoadGridSceneNode*>(addNode<TrackGridSceneNode>(far))
                                         : addNode<RoadProjectedSceneNode>(far);
        registerOnce(node);
        EXPECT_EQ(entryCount(), 0u) << k;
        node->remove();
    }
}

TEST_F(GridNodeTest, CellsAreClassifiedAgainstFarLeftAndRightOnly) {
    TrackGridSceneNode* node = addNode<TrackGridSceneNode>({{solid, kSegments}});
    // A narrow view from (0, 0, -300) down +Z with its near plane at z 150:
    // segments 2, 3 and 4 lie wholly before it, in cells inside the other
    // planes.
    zorvex::scene::SViewFrustum frustum;
    frustum.cameraPosition = vector3df(0, 0, -300);
    zorvex::core::CMatrix4<float> view;
    view[14] = 300.f;
    frustum.setFrom(zorvex::core::buildProjectionMatrixPerspectiveFov(0.3f, 1.f, 450.f, 1000.f) * view);
    const auto grid = node->FrustumToGridSpace(frustum);
    EXPECT_EQ(node->ClassifyCellBox(grid, 5, 1), RoadGridSceneNode::CELL_INSIDE);
    EXPECT_EQ(node->ClassifyCellBox(grid, 1, 9), RoadGridSceneNode::CELL_INTERSECTING);  // across the left plane
    EXPECT_EQ(node->ClassifyCellBox(grid, 0, 9), RoadGridSceneNode::CELL_OUTSIDE);
    // The walk lists the segments of inside cells without a near-plane test.
    zorvex::core::tickVirtualTimer();
    node->resetVisibleSegments();
    node->WalkFrustumCells(frustum, node->GetCellRange(Box(-100, 0, 0, 100, 1, 200)), 2);
    EXPECT_EQ(node->getBatchState(0)->VisibleCount, 3u);
}

// ---- the projected road ---------------------------------------------------

TEST(RoadProjector, ProjectionMatrixIsBiasTimesProjection) {
    RoadProjectedSceneNode node(4, 4, 1, -1, nullptr);
    zorvex::core::CMatrix4<float> bias;
    bias[0] = 0.13f;
    bias[5] = 0.3f;
    bias[10] = 0.5f;
    bias[12] = bias[13] = bias[14] = 0.5f;
    const auto expected = bias * zorvex::core::buildProjectionMatrixPerspectiveFov(0.9599311f, 1.f, 1.000001f, 1000.f);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(node.GetProjectionMatrix()[k], expected[k]) << k;
    EXPECT_EQ(node.getType(), RoadGridSceneNode::TYPE);
    EXPECT_EQ(node.getSegmentCullingMode(), 8);
    EXPECT_EQ(node.getAutomaticCulling(), 2);
}

TEST(RoadProjector, ScreensThatStopTheRaceViewKeepTheProjection) {
    for (int id : {64, 66, 67, 68, 73, 74, 77}) EXPECT_FALSE(RoadProjectedSceneNode::IsProjectionScreen(id)) << id;
    for (int id : {0, 65, 69, 72, 75, 76, 78}) EXPECT_TRUE(RoadProjectedSceneNode::IsProjectionScreen(id)) << id;
}

TEST(RoadProjector, SpecularOffsetFollowsTheCameraAroundTheCarAgainstTheSun) {
    const vector3df car(10, 0, 10);
    struct Case {
        vector3df camera, sun;
        float offset;
    };
    const Case cases[] = {
        {{10, 5, 0}, {10, 50, 100}, 0.f},       // opposite side of the sun
        {{10, 5, 30}, {10, 50, 100}, -0.5f},    // the sun's side
        {{30, 5, 10}, {10, 500, 10}, -0.25f},   // sun overhead
        {{0, 5, 10}, {10, 50, 100}, 0.25f},     // beside, to one side
        {{20, 5, 10}, {10, 50, 100}, -0.25f},   // and to the other
        {{30, 5, 10}, {0, 0, 0}, 0.25f * (1.f - std::sqrt(0.5f))},  // the origin as the sun
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RoadProjectedSceneNode::ComputeSpecularOffset(car, c.camera, c.sun), c.offset, 1e-5f)
            << c.camera.X << "," << c.camera.Z;
}

TEST(RoadProjector, TheProjectorLooksAheadOfTheCarDownTheRoad) {
    RoadProjectedSceneNode node(4, 4, 1, -1, nullptr);
    // A car at (5, 0, 5) turned a quarter to +X: a point on the road 10
    // ahead of it projects inside the texture, one behind does not.
    zorvex::core::quaternion turn;
    turn.fromAngleAxis(zorvex::core::PI / 2, vector3df(0, 1, 0));
    for (const zorvex::core::quaternion& rotation : {zorvex::core::quaternion(), turn}) {
        const auto m = node.ComputeTextureMatrix(vector3df(5, 0, 5), rotation);
        zorvex::core::quaternion inverse = rotation;
        inverse.makeInverse();
        const vector3df forward = inverse * vector3df(0, 0, 1);
        auto project = [&](const vector3df& p, float out[4]) {
            const float in[4] = {p.X, p.Y, p.Z, 1.f};
            for (int r = 0; r < 4; ++r) out[r] = in[0] * m[r] + in[1] * m[4 + r] + in[2] * m[8 + r] + in[3] * m[12 + r];
        };
        float ahead[4], behind[4];
        project(vector3df(5, 0, 5) + forward * 10.f, ahead);
        project(vector3df(5, 0, 5) - forward * 10.f, behind);
        EXPECT_GT(ahead[3], 0.f);
        EXPECT_LT(behind[3], 0.f);
        const float s = ahead[0] / ahead[3], t = ahead[1] / ahead[3];
        EXPECT_GT(s, 0.f);
        EXPECT_LT(s, 1.f);
        EXPECT_GT(t, 0.f);
        EXPECT_LT(t, 1.f);
    }
}

TEST_F(GridNodeTest, ProjectionParametersReachBatchNodesBelowOtherNodesAndFollowTheCar) {
    using testsupport::SShaderParameterRow;
    auto shader = testsupport::makeShader(
        *driver, {zorvex::video::EVA_POSITION},
        {SShaderParameterRow{"ProjectiveTextureMatrix", zorvex::video::ESPT_CONSTANT, zorvex::video::ESPVT_FLOAT4X4},
         SShaderParameterRow{"specOffset", zorvex::video::ESPT_CONSTANT, zorvex::video::ESPVT_FLOAT}});
    auto roadMaterial = testsupport::makeMaterial(*driver, testsupport::makeRenderer(*driver, shader));
    auto innerMaterial = testsupport::makeMaterial(*driver, testsupport::makeRenderer(*driver, shader));
    RoadProjectedSceneNode* road = addNode<RoadProjectedSceneNode>({{roadMaterial, kSegments}});
    // road -> plain group -> plain batch node
    auto* group = new zorvex::scene::CEmptySceneNode();
    road->addChild(group);
    group->drop();
    auto* inner = new zorvex::scene::CBatchSceneNode(-1, testsupport::makeBoxSegmentMesh({{innerMaterial, kSegments}}));
    group->addChild(inner);
    inner->drop();

    auto matrixOf = [](zorvex::video::CMaterial& m) {
        zorvex::core::CMatrix4<float> out(zorvex::core::CMatrix4<float>::EM4CONST_NOTHING);
        m.getParameter(m.getParameterID("ProjectiveTextureMatrix"), out);
        return out;
    };
    auto offsetOf = [](zorvex::video::CMaterial& m) {
        float out = -9.f;
        m.getParameter(m.getParameterID("specOffset"), 0, out);
        return out;
    };
    zorvex::core::CMatrix4<float> m;
    m[3] = 42.f;
    // The batch meshes draw with their own copies of the materials.
    roadMaterial = road->getBatchMesh()->getMaterial(0);
    innerMaterial = inner->getBatchMesh()->getMaterial(0);
    RoadProjectedSceneNode::ApplyProjectionParameters(road, m, 0.375f);
    for (auto* material : {roadMaterial.get(), innerMaterial.get()}) {
        EXPECT_EQ(matrixOf(*material)[3], 42.f);
        EXPECT_EQ(offsetOf(*material), 0.375f);
    }

    // The projection follows the car only on the race screens.
    RoadProjectedSceneNode::ProjectorInputs inputs;
    inputs.HasCar = true;
    inputs.CarPosition = vector3df(0, 0, 50);
    inputs.StateId = 73;
    inputs.SunPosition = vector3df(0, 100, 200);
    RoadProjectedSceneNode::SetProjectorSource([&](RoadProjectedSceneNode::ProjectorInputs& in) { in = inputs; });
    road->UpdateProjection();
    EXPECT_EQ(matrixOf(*innerMaterial)[3], 42.f);
    inputs.StateId = 65;
    inputs.HasCar = false;
    road->UpdateProjection();
    EXPECT_EQ(matrixOf(*innerMaterial)[3], 42.f);
    inputs.HasCar = true;
    road->UpdateProjection();
    const auto expected = road->ComputeTextureMatrix(inputs.CarPosition, inputs.CarRotation);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(matrixOf(*innerMaterial)[k], expected[k]) << k;
    // Camera at the origin, behind the car; the sun ahead: the opposite side.
    EXPECT_NEAR(offsetOf(*roadMaterial), 0.f, 1e-6f);
    RoadProjectedSceneNode::SetProjectorSource(nullptr);
}

} // namespace
