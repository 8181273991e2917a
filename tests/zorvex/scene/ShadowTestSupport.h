#pragma once
// What the shadow tests share: a folder holding the engine's
// "ShadowVolume.bdae" (optionally without its "DrawShadowZone" technique)
// made the working
// folder, a resource-file manager over it and a driver that builds
// renderers from effect files and reports the stencil capability.
#include <string>

#include <gtest/gtest.h>

#include "CTableShaderManager.h"
#include "support/EngineEffectFiles.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/IShadowVolumeSceneNode.h"
#include "zorvex/video/CTextureManager.h"

namespace scenetest {

class CShadowEnvironment
{
public:
  explicit CShadowEnvironment(bool withZoneTechnique = true)
      : fileSystem(new zorvex::io::CFileSystem()), driver(new testsupport::CTableShaderDriver(16), false),
        previousFolder(fileSystem->getWorkingDirectory())
  {
    testsupport::BdaeFile effects = testsupport::MakeEngineEffectFiles().shadowVolume;
    if (!withZoneTechnique)
      for (testsupport::BdaeEffect& effect : effects.effects)
        std::erase_if(effect.gles2Techniques,
                      [](const testsupport::BdaeTechnique& t) { return t.name == "DrawShadowZone"; });
    EXPECT_TRUE(testsupport::WriteFile(dir.file("ShadowVolume.bdae"), testsupport::BdaeBytes(effects)));
    fileSystem->changeWorkingDirectoryTo(dir.path().c_str());
    driver->getTextureManager()->setFileSystem(fileSystem.get());
    driver->setCapabilityFlags(driver->getCapabilityFlags() | 8);
    manager = new zorvex::collada::CResFileManager(fileSystem.get(), driver->getTextureManager());
  }
  ~CShadowEnvironment()
  {
    manager->drop();
    driver->getTextureManager()->setFileSystem(nullptr);
    fileSystem->changeWorkingDirectoryTo(previousFolder.c_str());
  }
  CShadowEnvironment(const CShadowEnvironment&) = delete;
  CShadowEnvironment& operator=(const CShadowEnvironment&) = delete;

  testsupport::TempDir dir;
  boost::intrusive_ptr<zorvex::io::CFileSystem> fileSystem;
  boost::intrusive_ptr<testsupport::CTableShaderDriver> driver;
  zorvex::collada::CResFileManager* manager = nullptr;

private:
  std::string previousFolder;
};

// Holds the shared shadow material, as a shadow node does, for its lifetime.
class CSharedShadowMaterial
{
public:
  explicit CSharedShadowMaterial(zorvex::video::IVideoDriver* driver)
  {
    zorvex::scene::IShadowVolumeSceneNode::acquireShadowVolumeMaterial(driver);
  }
  ~CSharedShadowMaterial() { zorvex::scene::IShadowVolumeSceneNode::releaseShadowVolumeMaterial(); }
  CSharedShadowMaterial(const CSharedShadowMaterial&) = delete;
  CSharedShadowMaterial& operator=(const CSharedShadowMaterial&) = delete;
};

} // namespace scenetest
