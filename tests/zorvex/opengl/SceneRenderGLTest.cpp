// A scene drawn through the scene manager on the GLSL driver: a camera, a
// light and a cube mesh node whose material shades by the surface normal.
#include "GLTestUtil.h"
#include "support/PictureCompare.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CGeometryCreator.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

const char* const NormalVertex = "attribute vec3 Vertex;\nattribute vec3 Normal;\n"
                                 "uniform mat4 WorldViewProjection;\nvarying vec3 n;\n"
                                 "void main() { n = Normal; gl_Position = WorldViewProjection * vec4(Vertex, 1.0); }\n";
const char* const NormalFragment = "varying vec3 n;\n"
                                   "void main() { gl_FragColor = vec4(abs(n) * 0.8 + 0.2, 1.0); }\n";

TEST_F(GLDriverTest, SceneOfCameraLightAndCubeMatchesReferencePicture)
{
    boost::intrusive_ptr<IShader> shader =
        driver->getGLSLShaderManager()->createShaderFromSource("scene.normals", NormalVertex, NormalFragment);
    ASSERT_TRUE(shader);
    CMaterialRenderer::SPassDesc pass;
    pass.Shader = shader;
    CMaterialRenderer::STechniqueDesc technique{"main", 1, &pass};
    auto renderer = CMaterialRenderer::allocate(driver, 310, "scene.normals", &technique, 1, 0, nullptr, 0, 0, nullptr);
    ASSERT_TRUE(renderer);
    boost::intrusive_ptr<scene::CMesh> cube = scene::CGeometryCreator::createCubeMesh(0x60003, driver, 1.f);
    ASSERT_TRUE(cube);
    cube->setMaterial(0, CMaterial::allocate(renderer), nullptr);

    auto* smgr = new scene::CSceneManager(driver, nullptr);
    auto* node = new scene::CMeshSceneNode(cube, -1, core::vector3df(0, 0, 0),
                                           core::quaternion(0.2f, 0.35f, 0.f, 0.9f).normalize());
    smgr->getRootSceneNode()->addChild(node);
    node->drop();
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -3), core::vector3df(0, 0, 0));
    smgr->getRootSceneNode()->addChild(camera);
    camera->drop();
    smgr->setActiveCamera(camera);
    auto* light = new scene::CLightSceneNode(-1, core::vector3df(2, 2, -2), SColorf(1, 1, 1, 1), 10.f);
    smgr->getRootSceneNode()->addChild(light);
    light->drop();
    smgr->animate(0.f);

    driver->beginScene();
    driver->setClearColor(SColor(255, 20, 30, 80));
    driver->clearBuffers(0x3);
    smgr->drawAll();
    driver->endScene();
    boost::intrusive_ptr<CImage> frame = driver->createScreenShot();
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
