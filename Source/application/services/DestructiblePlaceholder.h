#pragma once
// Stand-in for the destructible street furniture (level-object type 25) until
// it is built: the entry table the car's impact sounds read. The level-object
// container does not make this type object yet, so a car finds none.
#include <cstdint>

#include "Physics/Collisions/PhysList.h"
#include "objects/LevelObjectTypes.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

class LevelObjectInstance;
namespace zorvex::scene {
class ISceneNode;
}

// One placed destructible: its kind (-1 for a model no kind names, else 0 to
// 27), its body in the physics world and its index in the list (the body's
// user data).
struct DestructibleEntry {
    LevelObjectInstance* instance = nullptr;
    std::int32_t kind = -1;
    zorvex::scene::ISceneNode* node = nullptr;
    std::int32_t body = -1;
    std::int32_t index = -1;
    zorvex::core::vector3df startPosition;
    zorvex::core::quaternion startOrientation;
};

class DestructibleObject : public PlainLevelObject {
public:
    DestructibleObject() : m_entries(250, 1) {}
    // Null outside the list.
    DestructibleEntry* GetEntry(int index) {
        return index >= 0 && index < m_entries.GetSize() ? &m_entries[index] : nullptr;
    }
    int GetEntryCount() const { return m_entries.GetSize(); }

    PhysList<DestructibleEntry> m_entries;
};
