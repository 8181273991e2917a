// The textured-quad scene nodes in the running game's scene: geometry,
// colours, the batch's capacity and the draw with its depth-test setting.
#include <gtest/gtest.h>

#include "CRecordingVideoDriver.h"
#include "support/game/GameTestKit.h"
#include "ui/QuadSceneNodes.h"
#include "zorvex/scene/CSceneManager.h"

using testsupport::CRecordingVideoDriver;
using zorvex::core::rect;
using zorvex::core::vector3df;
using zorvex::video::SColor;

namespace {

// Creates quad nodes directly, checks the vertices, indices and bounding box they keep, and calls
// render by hand to see what reaches the recording driver. Geometry and colour can be read without
// rendering. Nodes are reference counted: one made under a parent may be held by the parent and
// the test or by the parent alone, which decides how each test lets go of it.
class QuadSceneNodeTest : public gametest::GameKitTest {
protected:
    zorvex::scene::ISceneNode* Root() { return kit.sceneManager().getRootSceneNode(); }
    // Empties the whole log, state calls included, so a second call returns only newer draws.
    std::vector<CRecordingVideoDriver::SCall> Draws() {
        auto calls = kit.driver().callsOf(CRecordingVideoDriver::ECall::Draw);
        kit.driver().clearCalls();
        return calls;
    }
};

} // namespace

TEST_F(QuadSceneNodeTest, MenuQuadGeometryColourAndDraw) {
    auto* quad = new MenuQuadSceneNode(Root());
    EXPECT_EQ(quad->getType(), ESNT_MENU_QUAD);
    EXPECT_EQ(quad->GetColor(), SColor(0, 0, 0, 0)) << "the colour field starts at zero";
    EXPECT_EQ(quad->GetVertices()[2].colour, SColor(255, 255, 255, 255)) << "while the vertices are white";
    EXPECT_EQ(quad->GetVertices()[0].u, 1.0f);

    quad->SetQuad(nullptr, rect<float>(0, 0, 100, 50), rect<float>(0, 0, 1, 1), vector3df(-50, 25, 0));
    // The rectangle's y runs down and the scene's runs up: the offset (-50, 25) is the top left
    // corner, and a height of 50 puts the bottom at 25 - 50 = -25. The order is bottom left,
    // bottom right, top right, top left, with v = 1 at the bottom.
    const float expected[4][5] = {{-50, -25, 0, 0, 1}, {50, -25, 0, 1, 1}, {50, 25, 0, 1, 0}, {-50, 25, 0, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        const QuadVertex& v = quad->GetVertices()[k];
        EXPECT_EQ((std::array<float, 5>{v.x, v.y, v.z, v.u, v.v}),
                  (std::array<float, 5>{expected[k][0], expected[k][1], expected[k][2], expected[k][3], expected[k][4]}))
            << "vertex " << k;
    }
    EXPECT_EQ(quad->getBoundingBox().MinEdge, vector3df(-50, -25, 0));
    EXPECT_EQ(quad->getBoundingBox().MaxEdge, vector3df(50, 25, 0));
    EXPECT_EQ(quad->GetOffset(), vector3df(-50, 25, 0));
    const std::vector<int> indices(quad->GetIndices(), quad->GetIndices() + 6);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));

    quad->SetColor(SColor(77, 255, 255, 255));
    EXPECT_EQ(quad->GetColor().getAlpha(), 77u);
    EXPECT_EQ(quad->GetVertices()[3].colour.getAlpha(), 77u);

    kit.driver().clearCalls();
    quad->SetDepthTest(true);
    quad->render(nullptr);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Values[2], 6u) << "one quad, six indices";
    // Removing gives up the parent's reference and dropping gives up the test's own.
    quad->remove();
    quad->drop();
}

TEST_F(QuadSceneNodeTest, BatchFillsClearsAndDrawsItsQuads) {
    auto* parent = new MenuQuadSceneNode(Root());
    auto* batch = new QuadBatchSceneNode(parent, 100, true);
    EXPECT_EQ(batch->getType(), ESNT_QUAD_BATCH);
    EXPECT_EQ(batch->getReferenceCount(), 1) << "the parent holds the only reference";
    batch->SetColor(SColor(9, 1, 2, 3));
    // A quad far from the later ones: if Clear kept the old box, its maximum would stay above 100
    // instead of 22.
    batch->AddQuad(rect<float>(0, 0, 4, 4), rect<float>(0, 0, 1, 1), vector3df(100, 100, 5));
    batch->Clear();
    for (int q = 0; q < 3; ++q)
        batch->AddQuad(rect<float>(0, 0, 2, 1), rect<float>(0, 0, 1, 1), vector3df(10.0f * q, 0, 0));
    EXPECT_EQ(batch->GetVertexCount(), 12);
    EXPECT_EQ(batch->getBoundingBox().MinEdge, vector3df(0, -1, 0)) << "the box holds only the new quads";
    // The quads start at x = 0, 10 and 20 and are 2 wide, so the box ends at 22.
    EXPECT_EQ(batch->getBoundingBox().MaxEdge, vector3df(22, 0, 0));
    EXPECT_EQ(batch->GetColor(), SColor(9, 1, 2, 3));
    // Room for 100 quads is 400 vertices, so 399 is the last. Colouring them all at once gives
    // quads added later the colour too.
    EXPECT_EQ(batch->GetVertices()[399].colour, SColor(9, 1, 2, 3)) << "every vertex of the capacity";

    kit.driver().clearCalls();
    batch->SetDepthTest(true);
    batch->render(nullptr);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    // Three quads of six indices: the draw follows the quads added, not the capacity.
    EXPECT_EQ(draws[0].Values[2], 18u);
    batch->SetDepthTest(false);
    const bool before = kit.driver().getDepthTestEnable();
    batch->render(nullptr);
    // Draws emptied the log after the first render, so the first and last state calls here belong
    // to the render without the depth test.
    const auto states = kit.driver().callsOf(CRecordingVideoDriver::ECall::State);
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front().Values[0], 0u) << "drawn without the depth test";
    EXPECT_EQ(states.back().Values[0], before ? 1u : 0u) << "the driver's setting comes back";

    batch->Clear();
    kit.driver().clearCalls();
    batch->render(nullptr);
    EXPECT_TRUE(Draws().empty()) << "an empty batch draws nothing";
    // The batch isn't dropped here, since its only reference belongs to the parent and goes with
    // it.
    parent->remove();
    parent->drop();
}

TEST_F(QuadSceneNodeTest, ABatchIgnoresQuadsBeyondItsCount) {
    auto* batch = new QuadBatchSceneNode(nullptr, 1, false);
    batch->AddQuad(rect<float>(0, 0, 1, 1), rect<float>(0, 0, 1, 1), vector3df(0, 0, 0));
    batch->AddQuad(rect<float>(0, 0, 9, 9), rect<float>(0, 0, 1, 1), vector3df(0, 0, 0));
    EXPECT_EQ(batch->GetVertexCount(), 4);
    // Had the second quad been counted into the box, its right edge would be 9.
    EXPECT_EQ(batch->getBoundingBox().MaxEdge, vector3df(1, 0, 0));
    // With no parent the reference from new is the test's, so one drop is enough.
    batch->drop();
}
