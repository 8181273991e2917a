#pragma once
// An animator that notes the key events (key, pressed) a camera hands on to
// the animators it carries: tests add it to a scene's camera to see which
// keys reach the camera.
#include <utility>
#include <vector>

#include "zorvex/IEventReceiver.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace gametest {

using KeyLog = std::vector<std::pair<int, bool>>;

class CameraKeyLog : public zorvex::scene::ISceneNodeAnimator {
public:
    explicit CameraKeyLog(KeyLog* log) : m_log(log) {}
    void animateNode(zorvex::scene::ISceneNode*, zorvex::u32) override {}
    ISceneNodeAnimator* createClone() override { return nullptr; }
    bool isEventReceiverEnabled() const override { return true; }
    bool OnEvent(const zorvex::SEvent& event) override {
        if (event.EventType == zorvex::EET_KEY_INPUT_EVENT)
            m_log->emplace_back(event.KeyInput.Key, event.KeyInput.PressedDown);
        return false;
    }

private:
    KeyLog* m_log;
};

} // namespace gametest
