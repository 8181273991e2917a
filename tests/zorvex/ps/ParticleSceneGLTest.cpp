// Billboard particles of a .bdae scene drawn on the GLSL driver: white quads
// at the centre of the view over the cleared background, read back.
#include <gtest/gtest.h>

#include "ColladaGLScene.h"
#include "ColladaSceneTestSupport.h"
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

using gltest::GLDriverTest;
using namespace zorvex;
using namespace testsupport;
using namespace colladatest;

// Builds a scene of one camera and one billboard emitter, advances it by a second, draws a frame
// and checks two pixels. The process buffer heap is set up before the scene and released at the
// end, after the last draw.
TEST_F(GLDriverTest, BillboardParticlesDrawAtTheirPlace) {
    ASSERT_EQ(core::resizeProcessBufferHeap(1u << 16), 0);
    GLScene scene(driver);
    BdaeNode eye = NodeRecord("eye", {InstanceRecord(1, "#cam")});
    eye.position = {0, 0, 6};
    BdaeFile f = SceneFile({eye, NodeRecord("fx", {InstanceRecord(9, "#sparks", {0})})});
    BdaeEmitter sparks;
    sparks.id = "sparks";
    sparks.shape = BdaeEmitterShape{3, 0, 0, {0, 0, 0}, {0, 0, 0}};
    sparks.dimensions = {0, 0, 0}; // every particle at the node's place
    sparks.maxParticles = 8;
    sparks.birthRate = 10;
    sparks.life = 100;
    sparks.targetSize = 1;
    f.emitters = {sparks};
    f.materials = {{"solid", "DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1}};
    f.cameras = {{"cam", 0, 60, float(gltest::Width) / gltest::Height, 0.5f, 100, ""}};
    collada::CRootSceneNode* root = scene.build(f, "sparks.bdae");
    ASSERT_NE(root, nullptr);
    scene::CSceneManager* smgr = scene.smgr;
    // One second at 10 births per second would give 10 particles; the maximum of 8 cuts that
    // short.
    smgr->animate(1000.f);
    auto* node = dynamic_cast<collada::CParticleSystemSceneNode*>(root->getSceneNodeFromUID("sparks"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParticleCount(), 8);

    boost::intrusive_ptr<video::CImage> frame = scene.drawFrame();
    ASSERT_TRUE(frame);
    int rgb[3];
    // The corner lies outside the small quads, so it must still show the clear colour.
    pixel(*frame, 1, 1, rgb);
    EXPECT_EQ(rgb[2], 80) << "background in a corner";
    pixel(*frame, gltest::Width / 2, gltest::Height / 2, rgb);
    // Full white sums to 765; a total above 600 leaves room for shading and blending.
    EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 3 * 200) << "the white particles in the middle";
    EXPECT_EQ(core::resizeProcessBufferHeap(0), 0) << "no block left in use";
}
