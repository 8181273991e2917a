#pragma once
// The race's single markers that the level data only places: the pickup of
// a single-player race, the nitro zone and the rabbit-race zone. Each type
// object (26, 27, 28) gathers its instances' positions into a process-wide
// spawn list and keeps no instances; the marker, owned by the Game while a
// track is loaded, shows itself at a random spot of its list and reacts to
// racers driving within 100 units of it.
#include <cstdint>
#include <vector>

#include "objects/LevelObjectTypes.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}

// A type object that turns every instance into a spawn position and deletes
// it at once; DeleteInstances empties the list.
class SpawnPointObject : public PlainLevelObject {
public:
    explicit SpawnPointObject(std::vector<zorvex::core::vector3df>& points) : m_points(points) {}
    void AddInstance(LevelObjectInstance* instance) override;
    void DeleteInstances() override;
    const std::vector<zorvex::core::vector3df>& GetPoints() const { return m_points; }

private:
    std::vector<zorvex::core::vector3df>& m_points;
};

// The spawn lists, in level-data order.
std::vector<zorvex::core::vector3df>& PickupPositions();
std::vector<zorvex::core::vector3df>& NitroSpawnPoints();
std::vector<zorvex::core::vector3df>& RabbitZonePositions();

// Type 26.
class PickupPoints : public SpawnPointObject {
public:
    PickupPoints() : SpawnPointObject(PickupPositions()) {}
};
// Type 27.
class NitroZoneObject : public SpawnPointObject {
public:
    NitroZoneObject() : SpawnPointObject(NitroSpawnPoints()) {}
};
// Type 28.
class RabbitRaceZonePoints : public SpawnPointObject {
public:
    RabbitRaceZonePoints() : SpawnPointObject(RabbitZonePositions()) {}
};

// The collectible of a single-player race: one of eleven kinds, collected by
// the local player's car within 100 units (height ignored).
class Pickup {
public:
    static constexpr int kKindCount = 11;
    struct Kind {
        int nameText;
        int descriptionText;
        const char* model;
    };
    static const Kind kKinds[kKindCount];

    Pickup() = default;
    ~Pickup() { Unload(); }
    Pickup(const Pickup&) = delete;
    Pickup& operator=(const Pickup&) = delete;

    // A random position and kind; nothing without positions.
    void SpawnAtRandomPoint();
    // The collection test of one race frame.
    void Update();
    // A rewind's snapshot: a pickup collected after it waits again.
    void Restore(bool collected);
    void Unload();
    void Load(const char* modelFile);

    int m_nKind = 0;
    zorvex::scene::ISceneNode* m_pNode = nullptr;
    zorvex::collada::ISceneNodeAnimator* m_pAnim = nullptr;
    std::uint8_t m_bCollected = 0;
};

// The nitro marker: one more nitro charge (up to 4) for the local player's
// car within 100 units; moved to a new spot at every new race stage.
class NitroZone {
public:
    static constexpr const char* kModel = "Objects/nitro_zone_01.bdae";
    static constexpr int kMaxCharges = 4;

    NitroZone() = default;
    ~NitroZone() { Unload(); }
    NitroZone(const NitroZone&) = delete;
    NitroZone& operator=(const NitroZone&) = delete;

    void Init();
    void LoadModel(const char* path);
    void SpawnAtRandomPoint();
    void Update();
    // A rewind's snapshot: a marker picked after it is available again.
    void RestorePickup(bool pickedInSnapshot);
    void Unload();

    std::uint8_t m_bPicked = 0;
    zorvex::scene::ISceneNode* m_pNode = nullptr;
    zorvex::collada::ISceneNodeAnimator* m_pAnim = nullptr;
};

// The rabbit race's zone: in a multiplayer race the server makes the racer
// that reaches it the rabbit.
class RabbitRaceZone {
public:
    static constexpr const char* kModel = "Objects/rabbit_race_zone_01.bdae";
    static constexpr int kHintFlag = 5;
    static constexpr int kCountdownMs = 3000;

    RabbitRaceZone() = default;
    ~RabbitRaceZone() { Unload(); }
    RabbitRaceZone(const RabbitRaceZone&) = delete;
    RabbitRaceZone& operator=(const RabbitRaceZone&) = delete;

    void SpawnAtRandomPoint();
    void Update();
    void Unload();
    void Load(const char* modelFile);

    std::uint8_t m_bTaken = 0;
    zorvex::scene::ISceneNode* m_pNode = nullptr;
};
