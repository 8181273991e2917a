// The sky box in the running game on the recording driver: it follows the
// camera's position but not its rotation, draws the mesh of each visible
// child of its scene in the sky pass, and ShowAll brings hidden children
// back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CRecordingVideoDriver.h"
#include "render/RaceSceneManager.h"
#include "render/SkyboxSceneNode.h"
#include "support/BdaeWriter.h"
#include "support/RenderSampleData.h"
#include "support/TestSupport.h"
#include "support/game/GameTestKit.h"
#include "world/SceneUtils.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

using namespace zorvex;

namespace {

class SkyboxTest : public gametest::GameKitTest {
protected:
    SkyboxSceneNode* AddSky() {
        EXPECT_TRUE(testsupport::WriteFile(kit.resources() + "Objects/test_skybox.bdae",
                                           testsupport::BdaeBytes(testsupport::SkySceneFile())));
        auto* sky = new SkyboxSceneNode("Objects/test_skybox.bdae");
        GetRaceSceneManager()->getRootSceneNode()->addChild(sky);
        sky->drop();
        return sky;
    }
    std::size_t DrawsOfAFrame() {
        kit.driver().clearCalls();
        EXPECT_TRUE(GetRaceSceneManager()->DrawFrame());
        return kit.driver().countOf(testsupport::CRecordingVideoDriver::ECall::Draw);
    }
};

TEST_F(SkyboxTest, FollowsTheCameraPositionAndDrawsItsVisibleChildren) {
    SkyboxSceneNode* sky = AddSky();
    RaceSceneManager& smgr = *GetRaceSceneManager();
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(500.f, 40.f, -300.f),
                                               core::vector3df(530.f, 90.f, -260.f));
    smgr.getRootSceneNode()->addChild(camera);
    camera->drop();
    camera->setRotation(core::quaternion(0.f, std::sin(0.4f), 0.f, std::cos(0.4f)));
    smgr.setActiveCamera(camera);

    // The dome and the haze, each one draw.
    EXPECT_EQ(DrawsOfAFrame(), 2u);
    EXPECT_EQ(sky->getAbsolutePosition(), camera->getAbsolutePosition());
    const core::CMatrix4<f32>& m = sky->getAbsoluteTransformation();
    for (int i : {0, 5, 10}) EXPECT_EQ(m[i], 1.f) << i;
    for (int i : {1, 2, 4, 6, 8, 9}) EXPECT_EQ(m[i], 0.f) << i;
    // The scene's children moved along.
    scene::ISceneNode* dome = sky->GetSkyScene()->getSceneNodeFromName("sky_dome");
    ASSERT_NE(dome, nullptr);
    EXPECT_EQ(dome->getAbsolutePosition(), camera->getAbsolutePosition());

    dome->setVisible(false);
    EXPECT_EQ(DrawsOfAFrame(), 1u);
    EXPECT_EQ(DrawsOfAFrame(), 1u) << "a hidden child stays hidden";
    sky->ShowAll();
    EXPECT_TRUE(dome->isVisible());
    EXPECT_EQ(DrawsOfAFrame(), 2u);
}

// The sky draws without depth through its materials' renderers, which
// other materials of the game may share; when the sky goes, those renderers
// test and write depth again.
TEST_F(SkyboxTest, ItsRenderersGetDepthBackWhenItGoes) {
    SkyboxSceneNode* sky = AddSky();
    scene::ISceneNode* dome = sky->GetSkyScene()->getSceneNodeFromName("sky_dome");
    ASSERT_NE(dome, nullptr);
    scene::ISceneNode* mesh = scene::FindMeshChildNode(dome);
    ASSERT_NE(mesh, nullptr);
    ASSERT_GT(mesh->getMaterialCount(), 0u);
    const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
    ASSERT_NE(material, nullptr);
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer = material->getRenderer();
    const u8 technique = material->getTechnique();
    ASSERT_LT(technique, renderer->getTechniqueCount());
    const video::CMaterialRenderer::SRenderPass& pass = renderer->getPass(technique, 0);
    EXPECT_FALSE(pass.RenderState.bit(23)) << "depth test while the sky lives";
    EXPECT_FALSE(pass.RenderState.bit(24)) << "depth write while the sky lives";

    sky->remove();
    EXPECT_TRUE(pass.RenderState.bit(23)) << "depth test after the sky went";
    EXPECT_TRUE(pass.RenderState.bit(24)) << "depth write after the sky went";
}

TEST_F(SkyboxTest, WithoutACameraNothingIsDrawnAndAMissingSceneIsSkipped) {
    SkyboxSceneNode* sky = AddSky();
    kit.driver().clearCalls();
    sky->render(nullptr);
    EXPECT_EQ(kit.driver().countOf(testsupport::CRecordingVideoDriver::ECall::Draw), 0u);
    auto* missing = new SkyboxSceneNode("Objects/no_such_skybox.bdae");
    GetRaceSceneManager()->getRootSceneNode()->addChild(missing);
    missing->drop();
    EXPECT_EQ(missing->GetSkyScene(), nullptr);
    EXPECT_EQ(missing->GetSkyScale(), core::vector3df(1.f, 1.f, 1.f));
    missing->ShowAll();
}

} // namespace
