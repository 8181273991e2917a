#pragma once
// Loose street furniture that cars knock about (level-object type 25):
// every placed object gets its model and a rigid body in the physics world
// whose shape is a cluster of spheres chosen by the model's file name. The
// body rests where it was placed until a car hits it; the physics world
// moves and draws it. A race restart puts every body back at its start pose.
#include <memory>

#include "Physics/Collisions/PhysList.h"
#include "objects/LevelObjectTypes.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

class PhysSceneNodeAdapter;
class PhysShape;
namespace zorvex::scene {
class ISceneNode;
}

struct DestructibleEntry {
    LevelObjectInstance* instance = nullptr;
    // 0 to 27, -1 for a model that no kind names.
    int kind = -1;
    // The model's mesh node, outside the scene graph; the entry holds one
    // reference.
    zorvex::scene::ISceneNode* node = nullptr;
    // The body's index in the physics world, -1 none.
    int body = -1;
    // The entry's own position in the list; the body's user data.
    int index = -1;
    zorvex::core::vector3df startPosition;
    zorvex::core::quaternion startOrientation;
    // The body's view of the node (owned; lives as long as the body).
    PhysSceneNodeAdapter* adapter = nullptr;
};

class DestructibleObject : public PlainLevelObject {
public:
    static constexpr int kKindCount = 28;
    static constexpr int kMaxEntries = 249;
    static constexpr int kPathCapacity = 1024;

    // What a kind loads and builds: its model names, its impact sound (a
    // uid, or a bank with `bank`), and its sphere cluster.
    struct Sphere {
        float radius;
        float x, y, z;
    };
    struct KindInfo {
        int sound;      // -1 none
        bool bank;      // the sound is an event bank
        int sphereCount;
        const Sphere* spheres;
    };

    DestructibleObject();
    // Removes the bodies, releases the nodes and deletes the records still held.
    ~DestructibleObject() override;

    // Keeps the record in every case; the first 249 usable ones get a model
    // and, with a physics world, a body.
    void AddInstance(LevelObjectInstance* instance) override;
    // Removes the bodies, releases the nodes, then deletes the records.
    void DeleteInstances() override;
    // Every body back at its start pose, still and at rest.
    void ResetBodies();

    // The entry at that list position; null outside the list.
    const DestructibleEntry* GetEntry(int index) const;
    int GetEntryCount() const { return m_entries.GetSize(); }

    // The kind a model path names (-1 none): the first name of the search
    // order contained in the path.
    static int FindKind(const char* path);
    static const KindInfo& GetKindInfo(int kind);
    // A new shape for that kind: one sphere, or a compound of spheres.
    static PhysShape* BuildShape(int kind);

private:
    void ReleaseEntries();

    PhysList<DestructibleEntry> m_entries;
};
