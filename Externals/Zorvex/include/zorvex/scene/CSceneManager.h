#pragma once
// The engine's scene manager.
#include "zorvex/scene/ISceneManager.h"

namespace zorvex::scene {

class CSceneManager : public ISceneManager
{
public:
  CSceneManager() = default;
  ~CSceneManager() override = default;

  // Forwards an unconsumed event to the active camera; without one nothing
  // consumes it.
  bool postEventFromUser(const SEvent& event) override;

  // Marks the scene graph (and with it the camera) as changed.
  void markSceneChanged()
  {
    SceneChanged = true;
    CameraChanged = true;
  }

protected:
  // Read and cleared by deriving managers, never by this class.
  bool SceneChanged = true;
  bool CameraChanged = true;
};

} // namespace zorvex::scene
