// The engine object factory and the process-wide current factory.
#include "zorvex/CObjectFactory.h"

#include "zorvex/scene/CSceneManager.h"

#include "zorvex/core/memory.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/io/CFileSystem.h"

namespace zorvex {

namespace {

// Makes the file system, scene manager and GUI environment of a device, and keeps one current
// factory for the whole process. Constructing a factory makes it current, so the one built last is
// the one getInstance returns. When none is current, getInstance falls back to a default factory
// that it builds on demand.
CObjectFactory* g_currentFactory = nullptr;
// The engine's own factory: created on first use, never destroyed, so that a
// device ending during static destruction still finds it.
CObjectFactory* g_defaultFactory = nullptr;

} // namespace

CObjectFactory::CObjectFactory()
{
  g_currentFactory = this;
}

CObjectFactory::~CObjectFactory()
{
  // Only pointers that still name this object are cleared, so destroying an older factory leaves a
  // newer current one in place.
  if (g_currentFactory == this)
    g_currentFactory = nullptr;
  if (g_defaultFactory == this)
    g_defaultFactory = nullptr;
}

boost::intrusive_ptr<io::IFileSystem> CObjectFactory::createFileSystem()
{
  return boost::intrusive_ptr<io::IFileSystem>(new (memory::EMH_DEFAULT) io::CFileSystem());
}

scene::ISceneManager* CObjectFactory::createSceneManager(video::IVideoDriver* driver,
                                                         const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                         gui::ICursorControl* cursorControl,
                                                         gui::IGUIEnvironment* guiEnvironment)
{
  return new (memory::EMH_DEFAULT) scene::CSceneManager(driver, fileSystem, cursorControl, nullptr, guiEnvironment);
}

gui::IGUIEnvironment* CObjectFactory::createGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                           video::IVideoDriver* driver, IOSOperator* osOperator)
{
  return new (memory::EMH_DEFAULT) gui::CGUIEnvironment(fileSystem, driver, osOperator);
}

CObjectFactory* CObjectFactory::getInstance()
{
  if (!g_currentFactory)
  {
    // The default can exist without being current, for instance after a later factory took its
    // place and was then destroyed. It is reused here instead of being built a second time.
    if (g_defaultFactory)
      g_currentFactory = g_defaultFactory;
    else
      g_defaultFactory = new (memory::EMH_DEFAULT) CObjectFactory(); // becomes current
  }
  return g_currentFactory;
}

} // namespace zorvex
