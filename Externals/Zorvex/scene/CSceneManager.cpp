// The engine's scene manager.
#include "zorvex/scene/CSceneManager.h"

namespace zorvex::scene {

bool CSceneManager::postEventFromUser(const SEvent& event)
{
  (void)event;
  return false;
}

} // namespace zorvex::scene
