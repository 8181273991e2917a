#pragma once
// The engine's effect libraries written into a temporary folder that becomes
// the working directory of a driver's file system, as the game's resource
// folder is: the built-in renderers (the 2D drawing's among them) load from
// its "./DefaultEffects.bdae". Links drivon_test_support and zorvex; undo it
// (destroy it) before the driver goes.
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "support/EngineEffectFiles.h"
#include "support/TestSupport.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace testsupport {

class EngineEffectsFolder
{
public:
  explicit EngineEffectsFolder(zorvex::video::IVideoDriver* driver)
      : m_driver(driver), m_fileSystem(new zorvex::io::CFileSystem())
  {
    std::string error;
    m_written = WriteEngineEffectFiles(m_folder.path(), error);
    m_previous = m_fileSystem->getWorkingDirectory();
    m_fileSystem->changeWorkingDirectoryTo(m_folder.path().c_str());
    m_driver->getShaderManager()->setFileSystem(m_fileSystem.get(), false);
    m_resFiles = new zorvex::collada::CResFileManager(m_fileSystem.get(), m_driver->getTextureManager());
  }
  ~EngineEffectsFolder()
  {
    m_resFiles->drop();
    m_driver->getShaderManager()->setFileSystem(nullptr, false);
    m_fileSystem->changeWorkingDirectoryTo(m_previous.c_str());
  }
  EngineEffectsFolder(const EngineEffectsFolder&) = delete;
  EngineEffectsFolder& operator=(const EngineEffectsFolder&) = delete;

  bool written() const { return m_written; }

private:
  zorvex::video::IVideoDriver* m_driver;
  TempDir m_folder;
  boost::intrusive_ptr<zorvex::io::CFileSystem> m_fileSystem;
  std::string m_previous;
  zorvex::collada::CResFileManager* m_resFiles = nullptr;
  bool m_written = false;
};

} // namespace testsupport
