#pragma once
// The engine object factory: decides which file system, scene manager and
// GUI environment a device creates. Constructing a factory makes it the
// current one; the game constructs its own during static initialisation.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/io/IFileSystem.h"

namespace zorvex {

class IOSOperator;

namespace video {
class IVideoDriver;
}
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui
namespace scene {
class ISceneManager;
}

class CObjectFactory
{
public:
  CObjectFactory();
  // A factory that is current when destroyed stops being current; the next
  // getInstance falls back to the engine's default factory.
  virtual ~CObjectFactory();

  CObjectFactory(const CObjectFactory&) = delete;
  CObjectFactory& operator=(const CObjectFactory&) = delete;

  // A new disk-and-archive file system.
  virtual boost::intrusive_ptr<io::IFileSystem> createFileSystem();
  // A new scene manager holding one reference for the caller, or null.
  virtual scene::ISceneManager* createSceneManager(video::IVideoDriver* driver,
                                                   const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                   gui::ICursorControl* cursorControl,
                                                   gui::IGUIEnvironment* gui);
  // A new GUI environment holding one reference for the caller, or null.
  virtual gui::IGUIEnvironment* createGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                                     video::IVideoDriver* driver, IOSOperator* osOperator);

  // The current factory; the default engine factory (created on first use,
  // alive until program exit) when no other one is current.
  static CObjectFactory* getInstance();
};

} // namespace zorvex
