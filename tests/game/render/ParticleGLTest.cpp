// A particle effect drawn by the OpenGL driver (offscreen Mesa, 320 x 200) in
// the running game: a box emitter of red soft dots fading to clear and
// spinning, stepped 60 frames of 1/30 s forward, and once with the rewind
// running backwards; each against its reference picture.
#include <gtest/gtest.h>

#include <cstring>

#include "support/game/GLGameFixture.h"
#include "render/RaceSceneManager.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/EffectManager.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "support/BdaeWriter.h"
#include "support/EffectsBinWriter.h"
#include "support/PictureCompare.h"
#include "support/TestSupport.h"
#include "world/RewindManager.h"
#include "zorvex/core/random.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using core::vector3df;

namespace {

// Renders a particle effect through the real GL driver and compares the frame with stored
// pictures, then checks which renderer an emitter's material gets. RedDotsLibrary packs one
// emitter record into library bytes. drawEffect loads them into the game's effect manager, builds
// an EffectGroup under a fresh scene node, steps it 60 times and returns the screenshot as packed
// RGB. The picture tests depend on the random generator being reset and the global rewind flag
// being set before the group is loaded and stepped, because both decide where the dots end up.
std::vector<std::uint8_t> RedDotsLibrary() {
    testsupport::EffectsBinNode n;
    n.name = "dots";
    n.texture = "particle_smoke.tga";
    n.shapeKind = 1;
    n.shapeBody = {0.f, 10.f, 0.f, 16.f, 6.f, 4.f};
    // Velocity is in units per millisecond, so 0.003 lifts a dot 3 units a second, or 4.5 to 6
    // units over a life of 1500 to 2000 ms.
    n.direction = {0.f, 0.003f, 0.f};
    n.minParticlesPerSecond = n.maxParticlesPerSecond = 30;
    n.minLife = 1500;
    n.maxLife = 2000;
    n.startWidth = n.startHeight = 2.5f;
    n.minStartColor = n.maxStartColor = 0xFFFF0000u;
    n.hasColorTrack = true;
    // The three keys keep the same red and change only the fourth component, alpha, which is still
    // 255 at 0.3 and reaches 0 at 1.
    n.colorKeys = {{0.f, {255.f, 0.f, 0.f, 255.f}}, {0.3f, {255.f, 0.f, 0.f, 255.f}}, {1.f, {255.f, 0.f, 0.f, 0.f}}};
    n.affectors = {testsupport::EffectsBinAffector::Rotation(0, 180, 0, 100)};
    return testsupport::EffectsBinWriter().effect("dots", {n}).bytes();
}

class ParticleGLTest : public gametest::GLGameTest {
protected:
    void TearDown() override {
        // The flag is a global that outlives the fixture, so it is cleared here even when a test
        // stopped early on a failed assertion.
        g_bRewindBackwards = false;
        gametest::GLGameTest::TearDown();
    }

    // The effect stepped 60 frames and drawn; the frame's RGB pixels.
    std::vector<u8> drawEffect(bool backwards) {
        RaceSceneManager& smgr = *GetRaceSceneManager();
        video::IVideoDriver* driver = GetVideoDriver();
        scene::ISceneNode* root = smgr.getRootSceneNode();
        AddCamera(smgr, vector3df(0.f, 8.f, -30.f), vector3df(0.f, 12.f, 0.f));
        auto* parent = new scene::CEmptySceneNode();
        root->addChild(parent);
        parent->drop();

        const std::vector<std::uint8_t> library = RedDotsLibrary();
        EXPECT_EQ(kit.game().GetEffectManager()->LoadFromMemory(library.data(), library.size()), 0);
        // Restarting the random sequence before the group exists gives the same births on each
        // run, whichever tests ran before. Without it the reference pictures could not match.
        core::randomReset();
        g_bRewindBackwards = backwards;
        EffectGroup group;
        group.SetParent(parent);
        group.Load("dots", true);
        EXPECT_EQ(group.GetNodes().size(), 1u);
        // 60 steps of 1/30 s cover 2 s. At 30 births a second and lives of 1.5 to 2 s, well over
        // 20 dots are still alive at the end.
        for (int frame = 0; frame < 60; ++frame) group.Update(1.f / 30.f);
        // A fatal assertion cannot be used in a function that returns a value, so the size check
        // above does not stop here and the empty list has to be handled before indexing.
        EXPECT_GT(group.GetNodes().empty() ? 0 : group.GetNodes()[0]->GetParticleCount(), 20);

        driver->setClearColor(video::SColor(255, 20, 30, 60));
        driver->beginScene();
        driver->clearBuffers(3);
        smgr.drawAll();
        driver->endScene();
        boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        // An empty result makes the caller's size assertion fail before the pixels are read.
        if (!shot) return {};
        std::vector<u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
        return rgb;
    }
};

// Red (and never green or blue beyond the background) somewhere in the frame.
int RedPixels(const std::vector<u8>& rgb) {
    int count = 0;
    // The bound i + 2 copes with an empty buffer. The sums are done in int, so adding 60 to a byte
    // cannot wrap. The background (20, 30, 60) fails since 20 is not above 90, while an even mix
    // with pure red, about (137, 15, 30), passes both tests.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (rgb[i] > rgb[i + 1] + 60 && rgb[i] > rgb[i + 2] + 40) ++count;
    return count;
}

TEST_F(ParticleGLTest, ForwardEffectMatchesTheReferencePicture) {
    const std::vector<u8> rgb = drawEffect(false);
    ASSERT_EQ(rgb.size(), std::size_t(kWidth) * kHeight * 3);
    // At 320 x 200 this asks for less than one percent of the frame, enough to tell a missing
    // effect from a slightly different picture.
    EXPECT_GT(RedPixels(rgb), 500);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/particles.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/particles.tga"));
}

TEST_F(ParticleGLTest, BackwardsEffectMatchesItsReferencePicture) {
    const std::vector<u8> rgb = drawEffect(true);
    ASSERT_EQ(rgb.size(), std::size_t(kWidth) * kHeight * 3);
    EXPECT_GT(RedPixels(rgb), 500);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(
        rgb.data(), kWidth, kHeight, std::string(DRIVON_GL_TEST_DATA_DIR) + "/particles_reverse.tga",
        std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/particles_reverse.tga"));
}

// An empty material path names one of the engine's built-in renderers; a
// path that ends in a backslash names no file, and a file without the named
// effect builds nothing, so those nodes keep their own "Unlit Textured Blend".
TEST_F(ParticleGLTest, OnlyAnEmptyMaterialPathNamesABuiltInRenderer) {
    struct Case {
        const char* path;
        const char* renderer;
    };
    const Case cases[] = {{"", "Unlit Textured Blend No Depth"},
                          {"effects\\", "Unlit Textured Blend"},
                          {"effects\\no_such_effect.bdae", "Unlit Textured Blend"}};
    // The file has to exist and load, so that the third case tests a missing effect name and not a
    // missing file. It is written without the directory because the name is taken from after the
    // last backslash.
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "no_such_effect.bdae", testsupport::BdaeBytes(testsupport::BdaeFile{})));
    std::vector<testsupport::EffectsBinNode> nodes;
    for (const Case& c : cases) {
        nodes.emplace_back();
        nodes.back().name = c.path;
        nodes.back().materialFile = c.path;
        // The effect name is the same in the three records, which leaves the path as the only
        // thing that can change the renderer.
        nodes.back().materialEffect = "Unlit Textured Blend No Depth";
    }
    const auto library = testsupport::EffectsBinWriter().effect("renderers", nodes).bytes();
    ASSERT_EQ(kit.game().GetEffectManager()->LoadFromMemory(library.data(), library.size()), 0);
    auto* parent = new scene::CEmptySceneNode();
    GetRaceSceneManager()->getRootSceneNode()->addChild(parent);
    parent->drop();
    EffectGroup group;
    group.SetParent(parent);
    group.Load("renderers", true);
    ASSERT_EQ(group.GetNodes().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const boost::intrusive_ptr<video::CMaterial> material = group.GetNodes()[i]->getMaterial(0);
        // Stops before the name is read through a null material or renderer.
        ASSERT_TRUE(material && material->getRenderer()) << cases[i].path;
        EXPECT_STREQ(material->getRenderer()->getName(), cases[i].renderer) << cases[i].path;
    }
}

} // namespace
