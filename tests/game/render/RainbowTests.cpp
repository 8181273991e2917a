// The sun flare and rainbow in the running game on the recording driver,
// over the sample "SimpleAdditive.bdae", "rainbow_01.tga" and
// "Objects/rainbow.bdae": the flare's quads and index count, the rainbow's
// brightness, size and its four states as the sun enters and leaves the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "render/RaceSceneManager.h"
#include "render/RainbowSceneNode.h"
#include "support/game/GameTestKit.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/SViewFrustum.h"

using namespace zorvex;
using ECall = testsupport::CRecordingVideoDriver::ECall;

namespace {

constexpr f32 kSunDistance = 1000.f;

bool Near(const core::vector3df& a, const core::vector3df& b, f32 tolerance) {
    return (a - b).getLength() <= tolerance;
}

class RainbowTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        RaceSceneManager& smgr = *GetRaceSceneManager();
        camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 0.f, 0.f), core::vector3df(0.f, 0.f, 1.f));
        smgr.getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr.setActiveCamera(camera);
    }

    RainbowSceneNode* AddRainbow(const core::vector3df& sun) {
        auto* node = new RainbowSceneNode(&kit.driver(), sun);
        GetRaceSceneManager()->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    // The sun at `cosine` of the angle between it and the view (+z).
    static core::vector3df SunAt(f32 cosine) {
        const f32 sine = std::sqrt(1.f - cosine * cosine);
        return core::vector3df(sine, 0.f, cosine) * kSunDistance;
    }
    f32 NearLimit() const { return 0.75f * std::cos(0.1f + 0.5f * camera->getFovy()); }

    // Draws one frame; the index count of the flare's draw (0: none).
    u32 Frame(const RainbowSceneNode* node) {
        kit.driver().clearCalls();
        EXPECT_TRUE(GetRaceSceneManager()->DrawFrame());
        u32 indices = 0;
        for (const auto& call : kit.driver().callsOf(ECall::Draw))
            if (call.Material == node->GetMaterial().get()) indices = call.Values[2];
        return indices;
    }
    bool RainbowDrawn(const RainbowSceneNode* node) {
        for (const auto& call : kit.driver().callsOf(ECall::Draw))
            if (call.Material && call.Material == node->GetRainbowMaterial().get()) return true;
        return false;
    }
    void Look(f32 cosine) {
        const f32 sine = std::sqrt(1.f - cosine * cosine);
        camera->setTarget(core::vector3df(-sine, 0.f, cosine));
    }

    scene::CCameraSceneNode* camera = nullptr;
};

TEST_F(RainbowTest, BuildsItsBuffersAndRainbowModel) {
    RainbowSceneNode* node = AddRainbow(core::vector3df(0.f, 0.f, kSunDistance));
    EXPECT_EQ(node->getType(), RainbowSceneNode::kType);
    ASSERT_TRUE(node->GetMaterial());
    for (int k = 0; k < RainbowSceneNode::kQuadCount; ++k) {
        const u16* q = node->GetIndices() + 6 * k;
        const u16 b = u16(4 * k);
        EXPECT_EQ((std::vector<u16>{q[0], q[1], q[2], q[3], q[4], q[5]}),
                  (std::vector<u16>{b, u16(b + 1), u16(b + 2), b, u16(b + 2), u16(b + 3)}));
    }
    EXPECT_FLOAT_EQ(node->GetVertices()[0].U, 0.7734f);
    EXPECT_FLOAT_EQ(node->GetVertices()[6].V, 0.041f);
    EXPECT_FLOAT_EQ(node->GetVertices()[23].U, 0.40039f);

    ASSERT_NE(node->GetRainbowNode(), nullptr);
    EXPECT_NE(node->GetRainbowNode()->getSceneNodeFromType(collada::ESNT_COLLADA_MESH), nullptr);
    EXPECT_EQ(node->GetColorMultiplier(), 1.f);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_HIDDEN);
}

TEST_F(RainbowTest, GhostsJoinOnlyNearTheViewCentre) {
    const struct {
        f32 factor;
        u32 indices;
    } cases[] = {{0.99f, 12}, {1.01f, 36}};
    for (const auto& c : cases) {
        RainbowSceneNode* node = AddRainbow(SunAt(NearLimit() * c.factor));
        EXPECT_EQ(Frame(node), c.indices) << c.factor;
        EXPECT_EQ(node->GetIndexCount(), c.indices);
        const CustomEffectsVertex* v = node->GetVertices();
        EXPECT_EQ(v[0].Color.getAlpha(), 197u);
        EXPECT_EQ(v[4].Color.getAlpha(), 197u);
        if (c.indices == 36) {
            for (int i = 8; i < 20; ++i) EXPECT_EQ(v[i].Color.getAlpha(), 120u) << i;
        }
        // Quad 5 covers nothing.
        for (int i = 20; i < 24; ++i) {
            EXPECT_EQ(v[i].Position, core::vector3df(0.f, 0.f, 0.f));
            EXPECT_EQ(v[i].Color.color, 0u);
        }
        node->remove();
    }
}

TEST_F(RainbowTest, TheGlowKeepsItsScreenSizeAndFacesTheCamera) {
    const core::vector3df sun(0.f, 0.f, kSunDistance);
    RainbowSceneNode* node = AddRainbow(sun);
    Frame(node);
    const CustomEffectsVertex* v = node->GetVertices();
    // 17 × 0.05 × distance wide and high, around the sun, normals towards the camera.
    const f32 half = 0.5f * 17.f * 0.05f * kSunDistance;
    core::vector3df centre;
    for (int i = 0; i < 4; ++i) {
        centre += v[i].Position * 0.25f;
        EXPECT_EQ(v[i].Normal, core::vector3df(0.f, 0.f, -1.f));
    }
    EXPECT_TRUE(Near(centre, sun, 0.01f));
    EXPECT_NEAR((v[0].Position - v[3].Position).getLength(), 2.f * half, 0.01f);
    EXPECT_NEAR((v[0].Position - v[1].Position).getLength(), 2.f * half, 0.01f);
    EXPECT_NEAR(v[0].Position.Z, kSunDistance, 0.01f);

    // An up vector along the view: the horizontal axis is (u.Y, u.X, u.Z).
    const core::vector3df up(0.f, 0.f, 1.f);
    node->BuildFacingQuad(0, sun, 17.f, 17.f, video::SColor(255, 255, 255, 255), camera);
    camera->setUpVector(up);
    node->BuildFacingQuad(0, sun, 17.f, 17.f, video::SColor(255, 255, 255, 255), camera);
    EXPECT_TRUE(Near((v[0].Position - sun), core::vector3df(0.f, 0.f, half), 0.01f));
    EXPECT_TRUE(Near((v[3].Position - sun), core::vector3df(0.f, 0.f, -half), 0.01f));
}

TEST_F(RainbowTest, FlaresAreSizedThenScaledByDistanceAndGhostsPlacedAlongTheLine) {
    // Looking along +z with the up vector +y the horizontal axis is +x, so a
    // quad's first corner lies half its width right of its centre and at
    // its centre's depth.
    for (const f32 distance : {333.f, 1000.f, 2500.f}) {
        RainbowSceneNode* node = AddRainbow(core::vector3df(0.f, 0.f, distance));
        Frame(node);
        const CustomEffectsVertex* v = node->GetVertices();
        const f32 half17 = 0.5f * (17.f * 0.05f * distance);
        EXPECT_EQ(v[0].Position.X, half17)
            << std::setprecision(9) << v[0].Position.X << " vs " << half17 << " at " << distance;
        const f32 half26 = 0.5f * (26.f * 0.05f * distance);
        EXPECT_EQ(v[4].Position.X, half26)
            << std::setprecision(9) << v[4].Position.X << " vs " << half26 << " at " << distance;
        node->remove();
    }
    const f32 ghosts[] = {1.75f, 0.99f, 1.5f};
    for (const f32 cosine : {0.605f, 0.635f, 0.64f, 0.655f, 0.9f}) {
        const core::vector3df sun = SunAt(cosine);
        RainbowSceneNode* node = AddRainbow(sun);
        ASSERT_EQ(Frame(node), 36u) << cosine;
        // The point of the view axis at the sun's distance, and the line
        // from the sun through it.
        const core::vector3df a = core::vector3df(0.f, 0.f, 1.f) * sun.getLength();
        const f32 q = (a - sun).getLength();
        const core::vector3df g = core::vector3df(a - sun).normalize();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(node->GetVertices()[8 + 4 * k].Position.Z, (sun + g * ghosts[k] * q).Z)
                << std::setprecision(9) << node->GetVertices()[8 + 4 * k].Position.Z << " vs "
                << (sun + g * ghosts[k] * q).Z << " at " << cosine << " ghost " << k;
        node->remove();
    }
}

TEST_F(RainbowTest, ARotatedNodeTurnsEachCornerAboutItsQuadCentre) {
    const core::vector3df sun(0.f, 0.f, kSunDistance);
    RainbowSceneNode* node = AddRainbow(sun);
    Frame(node);
    core::vector3df straight[4];
    for (int i = 0; i < 4; ++i) straight[i] = node->GetVertices()[i].Position;
    for (const f32 degrees : {10.f, 33.f, 71.f}) {
        core::quaternion r;
        r.fromAngleAxis(degrees * 0.017453292f, core::vector3df(0.3f, 0.8f, 0.52f).normalize());
        node->setRotation(r);
        Frame(node);
        const core::vector3df n(r.X, r.Y, r.Z);
        for (int i = 0; i < 4; ++i) {
            // e' = e + 2 w (n x e) + 2 (n x (n x e)), the corner p + e'.
            const core::vector3df e = straight[i] - sun;
            const core::vector3df turned =
                e + n.crossProduct(e) * (2.f * r.W) + n.crossProduct(n.crossProduct(e)) * 2.f;
            EXPECT_EQ(node->GetVertices()[i].Position, sun + turned) << degrees << " corner " << i;
        }
    }
}

TEST_F(RainbowTest, TheRainbowBrightensTowardsTheSunAndShrinksInAndGrowsOut) {
    RainbowSceneNode* node = AddRainbow(core::vector3df(0.f, 0.f, kSunDistance));
    scene::ISceneNode* rainbow = node->GetRainbowNode();
    ASSERT_NE(rainbow, nullptr);
    EXPECT_FALSE(RainbowDrawn(node));

    // Straight at the sun: k = 1, b = 180; entering starts at 10 × 180 + b.
    Frame(node);
    EXPECT_FLOAT_EQ(node->GetColorMultiplier(), 1.f);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_ENTERING);
    EXPECT_TRUE(rainbow->isVisible());
    EXPECT_FLOAT_EQ(rainbow->getScale().X, 10.f * 180.f + 180.f);
    EXPECT_TRUE(Near(rainbow->getPosition(), core::vector3df(0.f, 0.f, 4800.f), 0.01f));
    for (int frame = 1; frame <= 10; ++frame) Frame(node);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_SHOWN);
    EXPECT_FLOAT_EQ(rainbow->getScale().X, 180.f);
    Frame(node);
    EXPECT_TRUE(RainbowDrawn(node));
    EXPECT_FLOAT_EQ(rainbow->getScale().X, 180.f);

    // Near the edge of the centre: k ≤ 0.6 gives no colour.
    Look(0.58f);
    Frame(node);
    EXPECT_EQ(node->GetColorMultiplier(), 0.f);

    // Leaving: still shown, growing 180 a frame from b.
    Look(0.3f);
    const f32 b = (1.f - 0.3f) * 7800.f + 180.f;
    Frame(node);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_LEAVING);
    EXPECT_NEAR(rainbow->getScale().X, b, 0.05f);
    Frame(node);
    Frame(node);
    EXPECT_EQ(node->GetRainbowCounter(), 3);
    EXPECT_NEAR(rainbow->getScale().X, b + 2.f * 180.f, 0.05f);

    // Back near the centre while leaving: the state and count stay.
    Look(1.f);
    Frame(node);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_LEAVING);
    EXPECT_EQ(node->GetRainbowCounter(), 3);
    EXPECT_FLOAT_EQ(rainbow->getScale().X, 180.f);

    // Out again: the count goes on to ten, then the model hides.
    Look(0.3f);
    for (int frame = 0; frame < 7; ++frame) Frame(node);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_HIDDEN);
    EXPECT_TRUE(rainbow->isVisible());
    Frame(node);
    EXPECT_FALSE(rainbow->isVisible());
    Frame(node);
    EXPECT_FALSE(RainbowDrawn(node));

    // Entering and leaving at once goes straight back to hidden.
    Look(1.f);
    Frame(node);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_ENTERING);
    Look(0.3f);
    Frame(node);
    EXPECT_EQ(node->GetRainbowState(), RainbowSceneNode::RAINBOW_HIDDEN);
    EXPECT_FALSE(rainbow->isVisible());
}

TEST_F(RainbowTest, TheRainbowColourIsTheViewMappedFromPointSixToOne) {
    RainbowSceneNode* node = AddRainbow(core::vector3df(0.f, 0.f, kSunDistance));
    // The map of k = (sun direction) · (view forward) from [0.6, 1] onto
    // [0, 1], worked out as a + (b - a)(x - x0) / (x1 - x0).
    for (const f32 look : {0.62f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f, 0.95f, 0.99f}) {
        Look(look);
        Frame(node);
        const core::CMatrix4<f32>& view = camera->getViewFrustum()->Matrices[scene::SViewFrustum::ETS_VIEW];
        const core::vector3df m = (core::vector3df(0.f, 0.f, kSunDistance) - camera->getPosition()).normalize();
        const f32 k = m.dotProduct(core::vector3df(view[2], view[6], view[10]));
        ASSERT_GT(k, 0.6f) << look;
        ASSERT_LT(k, 1.f) << look;
        EXPECT_EQ(node->GetColorMultiplier(), 0.f + (1.f - 0.f) * (k - 0.6f) / (1.f - 0.6f)) << look;
    }
}

TEST_F(RainbowTest, WithoutTheModelOnlyTheFlareDrawsAndWithoutACameraNothing) {
    ASSERT_EQ(std::remove((kit.resources() + "Objects/rainbow.bdae").c_str()), 0);
    RainbowSceneNode* node = AddRainbow(core::vector3df(0.f, 0.f, kSunDistance));
    EXPECT_EQ(node->GetRainbowNode(), nullptr);
    EXPECT_EQ(Frame(node), 36u);
    GetRaceSceneManager()->setActiveCamera(nullptr);
    kit.driver().clearCalls();
    node->render(nullptr);
    EXPECT_EQ(kit.driver().countOf(ECall::Draw), 0u);
}

} // namespace
