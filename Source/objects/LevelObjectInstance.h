#pragma once
// One placed level object as the track's level data gives it (type, id,
// name, parameters, position, rotation, scale) with the run-time state the
// level-object types drive: its animation state, scene node and animator,
// trigger sound, visibility flags, cached world box and rewind clock.
#include <cstdint>
#include <string>
#include <vector>

#include "Physics/Collisions/PhysList.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

class LevelObjectParam;
namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}

class LevelObjectInstance {
public:
    LevelObjectInstance();
    // Deletes the parameters (last first); with a node, drops the record's
    // reference to the animator and takes it off the node, then removes the
    // node from the scene.
    ~LevelObjectInstance();
    LevelObjectInstance(const LevelObjectInstance&) = delete;
    LevelObjectInstance& operator=(const LevelObjectInstance&) = delete;

    // Stores node, animator (the record takes over one reference), reset
    // delay, sound and whether the node was built from the model; a node is
    // hidden.
    void Attach(zorvex::scene::ISceneNode* node, zorvex::collada::ISceneNodeAnimator* animation, int respawnDelay,
                int sound, bool hasNode);
    std::uint8_t SetEnabled(std::uint8_t value) { return m_bEnabled = value; }
    // Shown = value, culled = not value, and the node follows.
    void SetVisible(bool value);
    // False without an animator. A name stores the clip's index and the loop
    // flag first; the clip is then played by name.
    bool PlayAnimation(const char* name, bool loop);
    // Stores index and loop even without an animator; false then, and for a
    // negative index.
    bool PlayAnimationIndex(int index, bool loop);
    // True without an animator.
    bool IsAnimationFinished() const;
    // The union of the world boxes of the node's leaf descendants; marks the
    // box valid (empty without a node).
    void ComputeBounds();

    // Parameter k as a flag, an integer or a text; k of -1 or past the list
    // reads as absent (false, -1, null).
    const LevelObjectParam* GetParam(int k) const;
    bool GetParamFlag(int k) const;
    int GetParamInt(int k) const;
    const char* GetParamText(int k) const;

    // Filled by the level reader.
    std::uint8_t m_bEnabled = 1;
    std::uint8_t m_nType = 0;
    std::uint16_t m_nId = 0xffff;
    std::string m_sModel;
    std::vector<LevelObjectParam*> m_params;
    zorvex::core::vector3df m_vPosition;
    zorvex::core::vector3df m_vRotation;
    zorvex::core::vector3df m_vScale;
    zorvex::core::quaternion m_qRotation;
    // Run-time state.
    zorvex::core::aabbox3d<float> m_box;
    int m_nState = 0;
    zorvex::scene::ISceneNode* m_pNode = nullptr;
    zorvex::collada::ISceneNodeAnimator* m_pAnim = nullptr;
    int m_nRespawnTimer = 0;
    int m_nRespawnDelay = -1;
    int m_nSoundId = -1;
    std::uint8_t m_bNodeBacked = 0;
    std::uint8_t m_bShown = 0;
    std::uint8_t m_bHiddenAfterHit = 0;
    std::uint8_t m_bCulled = 0;
    float m_fViewDistanceSq = 40000.0f;
    int m_nAnimIndex = 0;
    std::uint8_t m_bLoop = 0;
    std::uint8_t m_bAnimEndSeen = 0;
    // Work stack of ComputeBounds.
    PhysList<zorvex::scene::ISceneNode*> m_nodeStack{16, 16};
    std::uint8_t m_bBoxValid = 0;
    int m_nClock = 0;
};
