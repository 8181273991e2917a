// A small .bdae scene (a camera, two instances of one vertex-coloured
// triangle with a built-in material, and a corona) constructed through the
// database and drawn on the GLSL driver, compared with a reference picture.
#include <gtest/gtest.h>

#include "ColladaGLScene.h"
#include "ColladaSceneTestSupport.h"
#include "GLTestUtil.h"
#include "support/EngineEffectFiles.h"
#include "support/PictureCompare.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

using gltest::GLDriverTest;
using namespace zorvex;
using namespace testsupport;
using namespace colladatest;

namespace {

// A triangle with red, green and blue corners (position and Color0).
BdaeMesh ColouredTriangle() {
    BdaeMesh m = TriangleMesh(3);
    m.stride = 16;
    m.offsets = {0, 12};
    m.valueTypes = {6, 1};
    m.componentCounts = {3, 4};
    m.dequantisation = {std::nullopt, std::nullopt};
    const float positions[3][3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    const std::uint8_t colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    m.vertexData.assign(48, 0);
    for (int v = 0; v < 3; ++v) {
        std::memcpy(m.vertexData.data() + 16 * v, positions[v], 12);
        std::memcpy(m.vertexData.data() + 16 * v + 12, colours[v], 4);
    }
    m.groups[0].streams[2] = 1; // Color0
    return m;
}

} // namespace

TEST_F(GLDriverTest, ColladaSceneMatchesReferencePicture) {
    GLScene scene(driver);
    BdaeNode eye = NodeRecord("eye", {InstanceRecord(1, "#cam")});
    eye.position = {0, 0, 6};
    BdaeNode left = NodeRecord("left", {InstanceRecord(3, "#tri", {0})});
    left.position = {-1.2f, 0, 0};
    BdaeNode right = NodeRecord("right", {InstanceRecord(3, "#tri", {0})});
    right.position = {1.2f, 0, -1};
    right.rotation = {0, 0, 1, 0}; // half a turn about z
    BdaeNode glow = NodeRecord("glow", {InstanceRecord(11, "#glow", {1})});
    glow.position = {0, 1.2f, 1};
    BdaeFile f = SceneFile({eye, left, right, glow});
    f.geometries = {{"tri", 0, -1, ColouredTriangle()}};
    f.materials = {{"solid", "DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[0], {}, -1},
                   {"halo", "DefaultEffects.bdae", std::string("#") + kBuiltInEffectNames[4], {}, -1}};
    f.cameras = {{"cam", 0, 60, float(gltest::Width) / gltest::Height, 0.5f, 100, ""}};
    BdaeCorona corona;
    corona.id = "glow";
    corona.width = corona.height = 0.05f;
    f.coronas = {corona};
    collada::CRootSceneNode* root = scene.build(f, "scene.bdae");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getCameras().size(), 1u);
    scene::CSceneManager* smgr = scene.smgr;
    smgr->animate(0.f);

    boost::intrusive_ptr<video::CImage> frame = scene.drawFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(gltest::matchesReferenceFrame(*frame, "collada_scene"));
    // Spot checks: background in a corner, both triangles, the white corona.
    int rgb[3];
    pixel(*frame, 1, 1, rgb);
    EXPECT_EQ(rgb[2], 80);
    pixel(*frame, 21, 26, rgb);
    EXPECT_NE(rgb[2], 80);
    pixel(*frame, 42, 19, rgb);
    EXPECT_NE(rgb[2], 80);
    pixel(*frame, 32, 9, rgb);
    EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 3 * 240);

}
