// A sky box of six coloured faces seen by a perspective camera above a small
// heightmap terrain, drawn through the scene manager with the built-in
// renderers of the engine's effect file on the GLSL driver.
#include <unistd.h>

#include <cstring>

#include "GLTestUtil.h"
#include "support/EngineEffectFiles.h"
#include "support/ImageFileWriters.h"
#include "support/PictureCompare.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CSkyBoxSceneNode.h"
#include "zorvex/scene/CTerrainSceneNode.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

namespace gltest {
namespace {

using namespace zorvex;
using namespace zorvex::video;

// Draws one frame of six flat-coloured sky faces over a 9 x 9 heightmap, then checks it against a
// stored picture and a few exact pixels. The small textures for sky and ground come from
// solidTexture, which gives null if creating or mapping one fails. Effect and heightmap files go
// to a temporary folder first, and that folder becomes the working directory of both the process
// and the engine's file system, since the files are opened by relative names. The scene is
// released before the shader manager gives up the file system.
boost::intrusive_ptr<ITexture> solidTexture(IVideoDriver* driver, const char* name, u8 r, u8 g, u8 b)
{
  STextureDesc desc;
  desc.PixelFormat = EPF_R8G8B8A8;
  desc.Size = core::dimension2d<u32>(2, 2);
  boost::intrusive_ptr<ITexture> texture = driver->createTexture(name, desc);
  if (!texture)
    return nullptr;
  u8* data = static_cast<u8*>(texture->map(2, 0, 0));
  if (!data)
    return nullptr;
  // All four texels are equal, so filtering between them cannot shift the colour and the test can
  // ask for exact channel values.
  for (int i = 0; i < 4; ++i) {
    data[4 * i] = r;
    data[4 * i + 1] = g;
    data[4 * i + 2] = b;
    data[4 * i + 3] = 255;
  }
  texture->unmap();
  return texture;
}

TEST_F(GLDriverTest, SkyBoxAndTerrainMatchReferencePicture)
{
  testsupport::TempDir dir;
  std::string error;
  ASSERT_TRUE(testsupport::WriteEngineEffectFiles(dir.path(), error)) << error;
  testsupport::TgaFile tga;
  tga.width = tga.height = 9;
  tga.depth = 24;
  // Grey rises by 25 a column and cycles through 0, 10, 20 down the rows. The largest value, 8 *
  // 25 + 2 * 10 = 220, still fits a u8.
  for (u32 y = 0; y < 9; ++y)
    for (u32 x = 0; x < 9; ++x)
      for (int channel = 0; channel < 3; ++channel)
        tga.pixels.push_back(u8(x * 25 + (y % 3) * 10));
  ASSERT_TRUE(testsupport::WriteFile(dir.file("hills.tga"), testsupport::WriteTga(tga)));

  // The built-in renderers load from "./DefaultEffects.bdae".
  char buffer[1024];
  // getcwd gives null when the current folder no longer exists; the last step of the test then
  // goes to the output folder instead.
  const std::string previous = ::getcwd(buffer, sizeof buffer) ? buffer : "";
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem());
  fileSystem->changeWorkingDirectoryTo(dir.path().c_str());
  driver->getGLSLShaderManager()->setFileSystem(fileSystem.get(), false);
  auto* resFiles = new collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
  auto* smgr = new scene::CSceneManager(driver, fileSystem);

  const u8 colours[6][3] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}, {40, 200, 200}, {200, 40, 200}};
  boost::intrusive_ptr<ITexture> faces[6];
  for (int face = 0; face < 6; ++face) {
    faces[face] = solidTexture(driver, ("sky" + std::to_string(face)).c_str(), colours[face][0], colours[face][1],
                               colours[face][2]);
    ASSERT_TRUE(faces[face]);
  }
  // The arguments are not in index order: face 5, passed second, is the bottom, and face 2, passed
  // last, is the one the camera looks towards.
  auto* sky = new scene::CSkyBoxSceneNode(driver, faces[4], faces[5], faces[1], faces[3], faces[0], faces[2]);
  smgr->getRootSceneNode()->addChild(sky);
  sky->drop();

  auto* terrain = new scene::CTerrainSceneNode(fileSystem, -1, 0x40003, 4, 5, core::vector3df(-8.f, -4.f, -2.f),
                                               core::quaternion(), core::vector3df(2.f, 0.02f, 2.f));
  smgr->getRootSceneNode()->addChild(terrain);
  // The root's reference keeps the terrain alive after this drop, so the pointer stays usable
  // until smgr is dropped.
  terrain->drop();
  io::IReadFile* file = fileSystem->createAndOpenFile("hills.tga");
  ASSERT_TRUE(file);
  EXPECT_TRUE(terrain->loadHeightmap(file, SColor(255, 255, 255, 255), 1));
  file->drop();
  // The grid's triangles face up with the winding of its index pass; the
  // ground is drawn from both sides.
  const boost::intrusive_ptr<CMaterial> ground = driver->getMaterialRendererManager()->createMaterialInstance(9);
  ASSERT_TRUE(ground);
  ground->setParameterTexture(ground->getRenderer()->getParameterID(ESPT_TEXTURE), 0,
                              solidTexture(driver, "ground", 90, 160, 70));
  terrain->getSourceMesh()->setMaterial(0, ground, nullptr);

  auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 3.f, -6.f), core::vector3df(0.f, -2.f, 4.f));
  smgr->getRootSceneNode()->addChild(camera);
  camera->drop();
  smgr->setActiveCamera(camera);
  smgr->animate(0.f);

  driver->beginScene();
  // Black has none of the channel values expected below, so a checked spot that nothing covered
  // fails.
  driver->setClearColor(SColor(255, 0, 0, 0));
  driver->clearBuffers(0x3);
  smgr->drawAll();
  driver->endScene();
  boost::intrusive_ptr<CImage> frame = driver->createScreenShot();
  ASSERT_TRUE(frame);
  // EXPECT rather than ASSERT from here on, so that a mismatch still reaches the remaining checks
  // and the clean-up.
  EXPECT_GT(terrain->getIndexCountWritten(), 0);
  EXPECT_TRUE(testsupport::MatchesReferencePicture(
      static_cast<const u8*>(frame->getData()), Width, Height,
      std::string(DRIVON_GL_TEST_DATA_DIR) + "/sky_terrain.tga",
      std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/sky_terrain_actual.tga"));
  // The sky ahead is face 2 (+z), the ground below it, and the sky's bottom
  // face under the ground's near edge.
  int rgb[3];
  pixel(*frame, Width / 2, 1, rgb);
  EXPECT_EQ(rgb[0], 40);
  EXPECT_EQ(rgb[2], 200);
  // Row 48 / 2 + 6 = 30. The ground texture's own 90 and 160 must come through, unchanged by any
  // lighting.
  pixel(*frame, Width / 2, Height / 2 + 6, rgb);
  EXPECT_EQ(rgb[0], 90);
  EXPECT_EQ(rgb[1], 160);
  // The last row, 47, shows face 5 with its colour (200, 40, 200).
  pixel(*frame, Width / 2, Height - 1, rgb);
  EXPECT_EQ(rgb[1], 40);
  EXPECT_EQ(rgb[2], 200);

  // The driver outlives this body, as TearDown drops it, so it must let go of the material and the
  // file system here.
  driver->setMaterial(nullptr, 0);
  smgr->drop();
  resFiles->drop();
  driver->getGLSLShaderManager()->setFileSystem(nullptr, false);
  // Earlier tests may have left the process in a folder that is gone.
  EXPECT_EQ(::chdir(previous.empty() ? DRIVON_GL_TEST_OUTPUT_DIR : previous.c_str()), 0);
}

} // namespace
} // namespace gltest
