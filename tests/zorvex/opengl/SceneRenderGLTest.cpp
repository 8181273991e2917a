// A scene drawn through the scene manager on the GLSL driver: a camera, a
// light and a cube mesh node whose material shades by the surface normal.
#include "SceneGLTestUtil.h"
#include "support/PictureCompare.h"
#include "zorvex/scene/CGeometryCreator.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterial.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

TEST_F(GLDriverTest, SceneOfCameraLightAndCubeMatchesReferencePicture)
{
    auto renderer = normalShadedRenderer(driver, "scene.normals");
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<scene::CMesh> cube = scene::CGeometryCreator::createCubeMesh(0x60003, driver, 1.f);
    ASSERT_TRUE(cube);
    cube->setMaterial(0, CMaterial::allocate(renderer), nullptr);

    auto* smgr = new scene::CSceneManager(driver, nullptr);
    auto* node = new scene::CMeshSceneNode(cube, -1, core::vector3df(0, 0, 0),
                                           core::quaternion(0.2f, 0.35f, 0.f, 0.9f).normalize());
    smgr->getRootSceneNode()->addChild(node);
    node->drop();
    addCameraAndLight(smgr, core::vector3df(0, 0, -3), core::vector3df(0, 0, 0), core::vector3df(2, 2, -2), 10.f);
    boost::intrusive_ptr<CImage> frame = drawSceneFrame(driver, smgr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(driver->getDynamicLightCount(), 1u);
    EXPECT_EQ(smgr->getParameters().getInt("culled"), 0);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(
        static_cast<const u8*>(frame->getData()), Width, Height,
        std::string(DRIVON_GL_TEST_DATA_DIR) + "/scene_cube.tga",
        std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/scene_cube_actual.tga"));
    // Spot checks: the background in a corner, the cube in the middle.
    int rgb[3];
    pixel(*frame, 1, 1, rgb);
    EXPECT_EQ(rgb[2], 80);
    pixel(*frame, Width / 2, Height / 2, rgb);
    EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 3 * 80);

    driver->setMaterial(nullptr, 0);
    smgr->drop();
}

} // namespace
} // namespace gltest
