#pragma once
// One placed instance of a named effect of the library: the emitter nodes
// built from the effect's node records, all under one parent scene node,
// and the operations applied to the whole effect at once.
#include <cstdint>
#include <string>
#include <vector>

#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/SColor.h"

namespace zorvex::scene {
class ISceneNode;
}
class ByteStreamReader;
class ParticleEffectSceneNode;

class EffectGroup {
public:
    EffectGroup() = default;
    // Detaches every node from its parent and drops the group's reference.
    ~EffectGroup();
    EffectGroup(const EffectGroup&) = delete;
    EffectGroup& operator=(const EffectGroup&) = delete;

    // The node the emitters hang under; before Load.
    void SetParent(zorvex::scene::ISceneNode* parent) { m_parent = parent; }
    zorvex::scene::ISceneNode* GetParent() const { return m_parent; }
    // Names the group and builds it the first time; then shows it and
    // restarts its emitters, or hides it. Without a parent nothing is built
    // and the group stays unloaded, so a later Load builds it.
    void Load(const char* name, bool visible);
    void SetVisible(bool visible);
    void ResetEmitters(bool clearParticles);
    void StopEmitters(bool stop);
    // Every node's absolute position, then its frame step (dt seconds).
    void Update(float dt);
    void SetPosition(const zorvex::core::vector3df& position);
    void SetRotation(const zorvex::core::quaternion& rotation);
    // True when every node is finished (an empty group is).
    bool IsFinished() const;
    bool IsAnyVisible() const;
    // The first node of that exact name starts its particles in `colour`.
    void SetNodeColor(const char* nodeName, zorvex::video::SColor colour);
    const std::vector<ParticleEffectSceneNode*>& GetNodes() const { return m_nodes; }
    const std::string& GetName() const { return m_name; }
    bool IsLoaded() const { return m_loaded; }

    // Whether the group's owner has it switched on (a placed effect clears
    // it when its effect has run out).
    std::uint8_t m_bActive = 0;

private:
    void RemoveNodes();
    // Builds the nodes from the record at the reader; stops at the first
    // broken node record, keeping the nodes built before it.
    void Build(ByteStreamReader& reader);

    std::vector<ParticleEffectSceneNode*> m_nodes;
    std::string m_name;
    bool m_loaded = false;
    zorvex::scene::ISceneNode* m_parent = nullptr;
};
