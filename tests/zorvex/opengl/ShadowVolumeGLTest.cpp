// Stencil shadows on the GLSL driver: a cube standing on a plane, lit by
// one point light, casts its shadow in depth-pass and in depth-fail mode
// through the engine's "ShadowVolume.bdae" effect.
#include "SceneGLTestUtil.h"
#include "support/EngineEffectFiles.h"
#include "support/PictureCompare.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CAnimatedMeshSceneNode.h"
#include "zorvex/scene/CGeometryCreator.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CShadowVolumeSceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterial.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

class ShadowVolumeGLTest : public GLDriverTest
{
protected:
    void SetUp() override
    {
        GLDriverTest::SetUp();
        std::string error;
        ASSERT_TRUE(testsupport::WriteEngineEffectFiles(dir.path(), error)) << error;
        driver->getGLSLShaderManager()->setFileSystem(fileSystem.get(), false);
        manager = new collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
        previousFolder = fileSystem->getWorkingDirectory();
        fileSystem->changeWorkingDirectoryTo(dir.path().c_str());
    }
    void TearDown() override
    {
        fileSystem->changeWorkingDirectoryTo(previousFolder.c_str());
        if (manager)
            manager->drop();
        driver->getGLSLShaderManager()->setFileSystem(nullptr, false);
        GLDriverTest::TearDown();
    }

    // Draws the scene with the cube's shadow in the given mode.
    boost::intrusive_ptr<CImage> drawShadowScene(bool depthFail, s32& volumeCount)
    {
        auto renderer = normalShadedRenderer(driver, "shadow.normals");
        boost::intrusive_ptr<scene::CMesh> cube = scene::CGeometryCreator::createCubeMesh(0x60003, driver, 1.5f);
        boost::intrusive_ptr<scene::CMesh> plane =
            scene::CGeometryCreator::createPlaneMesh(0x60003, driver, 12.f, SColor(255, 255, 255, 255));
        if (!renderer || !cube || !plane)
            return nullptr;
        cube->setMaterial(0, CMaterial::allocate(renderer), nullptr);
        plane->setMaterial(0, CMaterial::allocate(renderer), nullptr);

        auto* smgr = new scene::CSceneManager(driver, fileSystem);
        auto* ground = new scene::CMeshSceneNode(plane, -1, core::vector3df(0, 0, 0));
        smgr->getRootSceneNode()->addChild(ground);
        ground->drop();
        boost::intrusive_ptr<scene::SAnimatedMesh> animated(new scene::SAnimatedMesh(cube));
        auto* caster = new scene::CAnimatedMeshSceneNode(animated, -1, core::vector3df(0, 0.75f, 0));
        smgr->getRootSceneNode()->addChild(caster);
        caster->drop();
        auto* shadow = static_cast<scene::CShadowVolumeSceneNode*>(caster->createShadowNode(nullptr, -1, depthFail, 40.f));
        // The front cap just inside the small cube, so that its lit faces
        // stay lit in both modes.
        if (shadow)
            shadow->setCapOffset(0.05f);
        addCameraAndLight(smgr, core::vector3df(0, 6, -8), core::vector3df(0, 0, 1), core::vector3df(-2.5f, 3, 0.5f),
                          100.f);
        boost::intrusive_ptr<CImage> frame = drawSceneFrame(driver, smgr);
        volumeCount = shadow ? shadow->getVolumeCount() : -1;
        driver->setMaterial(nullptr, 0);
        smgr->drop();
        return frame;
    }

    testsupport::TempDir dir;
    boost::intrusive_ptr<io::CFileSystem> fileSystem{new io::CFileSystem()};
    collada::CResFileManager* manager = nullptr;
    std::string previousFolder;
};

int brightness(const CImage& image, int x, int y)
{
    int rgb[3];
    GLDriverTest::pixel(image, x, y, rgb);
    return rgb[0] + rgb[1] + rgb[2];
}

TEST_F(ShadowVolumeGLTest, CubeShadowsOnAPlaneMatchReferencePictures)
{
    ASSERT_TRUE(driver->getCapabilityFlags() & 8) << "the context has no stencil buffer";
    boost::intrusive_ptr<CImage> frames[2];
    for (bool depthFail : {false, true}) {
        const std::string name = depthFail ? "shadow_depth_fail" : "shadow_depth_pass";
        SCOPED_TRACE(name);
        s32 volumes = 0;
        boost::intrusive_ptr<CImage> frame = drawShadowScene(depthFail, volumes);
        ASSERT_TRUE(frame);
        EXPECT_EQ(volumes, 1);
        EXPECT_TRUE(testsupport::MatchesReferencePicture(
            static_cast<const u8*>(frame->getData()), Width, Height,
            std::string(DRIVON_GL_TEST_DATA_DIR) + "/" + name + ".tga",
            std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/" + name + "_actual.tga"));
        // The plane beside the cube, away from the light, lies in shadow,
        // and so does the cube's face turned from the light; the plane on
        // the light's side does not.
        EXPECT_LT(2 * brightness(*frame, 24, 27), brightness(*frame, 50, 33));
        EXPECT_LT(2 * brightness(*frame, 33, 25), brightness(*frame, 50, 33));
        frames[depthFail] = frame;
    }
    // Both ways of counting give the same shadow.
    ASSERT_TRUE(frames[0] && frames[1]);
    int differing = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            differing += std::abs(brightness(*frames[0], x, y) - brightness(*frames[1], x, y)) > 24;
    EXPECT_LE(differing, Width * Height / 100);
}

} // namespace
} // namespace gltest
