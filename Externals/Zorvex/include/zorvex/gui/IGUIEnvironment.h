#pragma once
// The part of the engine GUI environment that the device talks to: its event
// entry and the receiver that GUI elements report their events to.
#include "zorvex/IEventReceiver.h"
#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::gui {

class IGUIEnvironment : public virtual IReferenceCounted
{
public:
  ~IGUIEnvironment() override = default;

  // Offered every event the user receiver did not consume; true when a GUI
  // element consumed it.
  virtual bool postEventFromUser(const SEvent& event) = 0;
  // The application's receiver (not counted; may be null).
  virtual void setUserEventReceiver(IEventReceiver* receiver) = 0;
};

} // namespace zorvex::gui
