#pragma once
// A level-object type object: it owns every placed instance of one of the
// thirty level-object types, builds their scene nodes and animators when the
// track loads, runs each through its start-up animation states (a one-shot
// state-0 clip, then a looping state-1 clip), decides every frame which are
// drawn, lets racers step them, and records each change of an instance in
// the race rewind history so that a rewind can undo and redo it. Types
// override the parameter queries and a few hooks.
#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "objects/LevelObjectInstance.h"
#include "world/RewindManager.h"

class RaceCar;
namespace zorvex::video {
class CMaterialRenderer;
}

class LevelObject : public RewindEntity {
public:
    // Instance event codes of the rewind history.
    static constexpr int kStateEvent = 0;
    static constexpr int kEnabledEvent = 1;
    static constexpr int kClipEvent = 3;
    static constexpr int kClipEndEvent = 4;
    static constexpr int kVisibleEvent = 5;
    static constexpr float kDefaultViewDistanceSq = 40000.0f;
    static constexpr float kPropViewDistanceSq = 90000.0f;

    // Registers with the rewind history as an event-replaying entity.
    LevelObject();
    // Leaves the rewind history (its events with it); the instances must be
    // deleted first (DeleteInstances).
    ~LevelObject() override;
    LevelObject(const LevelObject&) = delete;
    LevelObject& operator=(const LevelObject&) = delete;

    // Rewind: a positive step moves back in time and undoes the events
    // passed over, a negative one redoes them.
    void OnRewindStep(const RewindEventList* events, int stepMs) override;
    void OnRewindStart() override;
    void OnRewindEnd() override;

    // Where the instances keep each setting (parameter indices, -1 none).
    virtual int GetModelParam() const = 0;
    virtual int GetValueParam() const = 0;
    virtual int GetResetDelayParam() const = 0;
    virtual int GetSnapToFloorParam() const = 0;
    virtual int GetSoundParam() const = 0;
    virtual int GetStateAnimParam(int state) const = 0;
    // The clip name of that state; null without one or without instances.
    virtual const char* GetStateAnimName(int index, int state) const;
    virtual bool ReactsToAnyRacer(int /*index*/) const { return true; }
    // Stores the type number, builds every instance's node and animator
    // (with createNodes and a model parameter), binds it, then calls
    // OnInstanceLoaded for it. `third` has no effect.
    virtual void Load(bool createNodes, int typeIndex, bool third = false);
    // Every instance back to state 0, enabled, its state-0 clip started.
    virtual void Reset();
    virtual void OnInstanceLoaded(int /*index*/) {}
    // Steps every enabled instance for one racer (null: a once-a-frame pass).
    virtual void UpdateForRacer(int dtMs, RaceCar* racer);
    // The state cycle of one instance; true when the racer triggered it.
    virtual bool StepInstance(int index, int dtMs, LevelObjectInstance* instance, RaceCar* racer);
    // View distance, frustum and group decision of every instance.
    virtual void UpdateVisibility();
    virtual void SetViewDistanceSq(int /*index*/, float /*distSq*/) {}
    virtual float GetViewDistanceSq(int /*index*/) const { return kDefaultViewDistanceSq; }
    virtual bool IsAlwaysVisible(int /*index*/) const { return false; }
    virtual bool UsesVisibilityGroups() const { return false; }
    virtual int GetVisibilityGroup(int /*index*/) const { return -1; }
    virtual bool ListContains(int key, const std::vector<int>& list) const;
    virtual bool IsSound2D(int /*index*/) const { return false; }
    virtual void OnTriggered(int /*index*/, RaceCar* /*racer*/) {}
    virtual bool IsTriggeredBy(int /*dtMs*/, int /*index*/, LevelObjectInstance* /*instance*/, RaceCar* /*racer*/) {
        return false;
    }
    // The setters record their changes for the rewind.
    virtual bool SetEnabled(int index, bool on);
    virtual void SetVisible(int index, bool on);
    // Starts a clip by index (instances with an animator only).
    virtual void PlayAnimation(int index, int clip, bool loop);
    virtual void BindInstance(int index, zorvex::scene::ISceneNode* node, zorvex::collada::ISceneNodeAnimator* animator,
                              int soundId, bool nodeBacked);
    // The type object owns the instance from now on.
    virtual void AddInstance(LevelObjectInstance* instance);
    virtual int GetInstanceCount() const { return static_cast<int>(m_instances.size()); }
    // Deletes every instance, the last first.
    virtual void DeleteInstances();
    virtual std::uint16_t GetInstanceId(int index) const { return Instance(index)->m_nId; }
    // Starts the looping clip of that state without changing the state or
    // recording; ignored for an index past the list.
    virtual void PlayStateAnimation(int index, int state);

    // The index of the first instance with that id, -1 when none.
    int FindInstanceById(int id) const;
    // Hands the instance's "dummy_collision" nodes to the collision manager.
    void RegisterCollisionDummies(int index);
    int GetType() const { return m_nType; }
    // Instance accessors for scripts and other types.
    const zorvex::core::vector3df& GetPosition(int index) const { return Instance(index)->m_vPosition; }
    const zorvex::core::vector3df& GetRotation(int index) const { return Instance(index)->m_vRotation; }
    const zorvex::core::vector3df& GetScale(int index) const { return Instance(index)->m_vScale; }
    const zorvex::core::quaternion& GetRotationQuaternion(int index) const { return Instance(index)->m_qRotation; }
    int GetInstanceType(int index) const { return Instance(index)->m_nType; }
    const std::string& GetInstanceName(int index) const { return Instance(index)->m_sModel; }
    // Parameter k of an instance; k of -1 or past its list reads as absent.
    bool GetParamBool(int index, int k) const { return Instance(index)->GetParamFlag(k); }
    int GetParamInt(int index, int k) const { return Instance(index)->GetParamInt(k); }
    const char* GetParamString(int index, int k) const { return Instance(index)->GetParamText(k); }
    LevelObjectInstance* Instance(int index) const { return m_instances[static_cast<std::size_t>(index)]; }
    const std::vector<LevelObjectInstance*>& GetInstances() const { return m_instances; }

protected:
    // Records one instance event (code, old/new value and extra).
    void RecordInstanceEvent(int code, int index, int oldValue, int newValue, int oldExtra = 0, int newExtra = 0);
    // Starts the clip of state s (clears the end flag, stores index and loop).
    void StartStateClip(LevelObjectInstance* instance, int index, int state, bool loop);
    // Plays the character material over a character instance's meshes.
    void ApplyCharacterMaterial(zorvex::scene::ISceneNode* node);

    int m_nType = -1;
    std::vector<LevelObjectInstance*> m_instances;
    boost::intrusive_ptr<zorvex::video::CMaterialRenderer> m_charRenderer;

private:
    // Loads one instance's node, animator and sound and binds it.
    void LoadInstance(int index, bool createNodes);
    int LookUpSound(const LevelObjectInstance* instance) const;
};

// The model file name of a level-data model path: the part after its last
// backslash.
const char* LevelObjectModelFileName(const char* path);
// Whether a model file name (after the last backslash) is a character's.
bool IsCharacterModel(const char* fileName);
// The character material's value for a track id (1.0 outside 0 to 9).
float GetCharacterValue(int trackId);
