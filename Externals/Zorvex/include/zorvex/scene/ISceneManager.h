#pragma once
// The part of the engine scene manager that the device talks to: the event
// entry that forwards an unconsumed event to the active camera.
#include "zorvex/IEventReceiver.h"
#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::scene {

class ISceneManager : public virtual IReferenceCounted
{
public:
  ~ISceneManager() override = default;

  // Receives the events that neither the user receiver nor the GUI
  // environment consumed; true when consumed.
  virtual bool postEventFromUser(const SEvent& event) = 0;
};

} // namespace zorvex::scene
