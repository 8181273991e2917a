// One animation-event line, as a .bdae event key holds it: whatever the text,
// the command runs or does nothing, and its arguments read as numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "objects/LevelObjectContainer.h"
#include "world/AnimationEvents.h"
#include "world/SlowMotion.h"

namespace {

// Level objects with a few instance ids, so the object commands find some.
LevelObjectContainer* Objects() {
    static LevelObjectContainer* objects = [] {
        LevelObjectContainer* made = LevelObjectContainer::GetInstance();
        for (int type = 0; type < LevelObjectContainer::kTypeCount; type += 7) {
            for (int id : {0, 1, 7, 65535}) {
                auto* instance = new LevelObjectInstance();
                instance->m_nId = static_cast<std::uint16_t>(id + type);
                made->GetTypeObject(type)->AddInstance(instance);
            }
        }
        return made;
    }();
    return objects;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Objects();
    const std::string line(reinterpret_cast<const char*>(data), size);
    // Without an argument list every argument is missing (-1).
    const bool hasArguments = std::strchr(line.c_str(), '(') != nullptr;
    for (int n = 1; n <= 8; ++n) {
        const float value = ParseEventArgument(line.c_str(), n);
        if (!hasArguments && value != -1.0f) std::abort();
    }
    ExecuteAnimationEventCommand(line.c_str());
    StopSlowMotion();
    return 0;
}
