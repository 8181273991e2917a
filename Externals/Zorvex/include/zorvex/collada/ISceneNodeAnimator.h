#pragma once
// The base of the animators that play a loaded .bdae database on a scene
// graph. It knows its tracks only through pure operations (count, channel,
// track singleton, binding) and builds on them the binder that resolves every
// track's target below the node the animator is bound to, the matching
// queries, and the timing glue: the time controller advanced once per update,
// its moves reported to the events manager.
#include <cstdint>

#include "zorvex/collada/SAnimationEvent.h"
#include "zorvex/collada/SColladaRecords.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::collada {

class IAnimationTrackEx;
class IEventsManager;
namespace animation_track {
class CApplicatorInfo;
}

// What a query asks about: a target's name, a channel target type and, for a
// morph weight (type 14), the morph target index in the low byte of index.
struct SAnimationTarget {
    const char* targetName = nullptr;
    std::int32_t targetType = 0;
    std::uint32_t targetIndex = 0;
};

// Channel target types the binder knows by name.
enum E_ANIMATION_TARGET_TYPE : std::int32_t {
    EATT_POSITION = 1,
    EATT_ROTATION = 5,
    EATT_ROTATION_ANGLE = 9,
    EATT_SCALE = 10,
    EATT_MORPH_WEIGHT = 14,
    EATT_ROOT = 15,
    EATT_LIGHT_COLOR = 16,
    EATT_VISIBILITY = 20,
    EATT_MATERIAL = 26,
    EATT_FIRST_PARTICLE_PARAMETER = 28,
    EATT_LAST_PARTICLE_PARAMETER = 88,
    EATT_MATERIAL_PARAMETER = 104,
    EATT_LAST_TEXTURE_TRANSFORM = 109,
};

// "Default", "Step", "Linear"; tracks interpolate between keys unless Step.
enum E_ANIMATION_INTERPOLATION : std::int32_t { EAI_DEFAULT = 0, EAI_STEP = 1, EAI_LINEAR = 2 };
// The three names, then null.
extern const char* const animationInterpolationNames[];

// Whether a track of type trackType drives the target of a query of type
// queryType: equal types, or both in one group of components (position,
// rotations, scale, texture transform and four further groups). False for a
// type outside 0 to 109.
bool animationTargetTypesOverlap(std::int32_t trackType, std::int32_t queryType);

// The particle-system parameter a channel type 28 to 88 animates (null for
// another type), and the lock that can freeze its binding (-1: none).
const char* getParticleParameterName(std::int32_t targetType);
int getParticleParameterLock(std::int32_t targetType);

// What the binder asks of a collada particle-system node registered with
// the root (found there through IRootParticleSystem).
class IParticleSystemParameters {
public:
    enum E_PARAMETER_LOCK { EPL_SIZE_SCALE = 0, EPL_SPEED_SCALE, EPL_SPIN_SCALE, EPL_MOTION_RANDOM_SCALE };

    virtual ~IParticleSystemParameters() = default;
    // The storage of the named parameter (one float, or three for a vector
    // parameter), null when the system has no such parameter.
    virtual void* getParticleSystemParameter(const char* name) = 0;
    // While a lock is set the binder leaves the bindings of its parameter
    // alone; nothing is locked unless the node says so.
    virtual bool isParameterLocked(E_PARAMETER_LOCK lock) const {
        (void)lock;
        return false;
    }
};

class ISceneNodeAnimator : public scene::ISceneNodeAnimator {
public:
    ISceneNodeAnimator();
    // Drops the events manager (the scene base drops the time controller).
    ~ISceneNodeAnimator() override;

    // Advances the time controller and reports the move to the events manager.
    void updateTimeController(u32 timeMs) override;
    // Animators of a database are not copied.
    scene::ISceneNodeAnimator* createClone() override { return nullptr; }
    // Binds every track below a new root; the same root again does nothing.
    void onBind(scene::ISceneNode* node) override;
    // Unbinds the tracks bound to the node (found without regard to case)
    // and the other tracks named by its unique id, except those bound to
    // another node (one of a later root's, named alike).
    void onUnbind(scene::ISceneNode* node) override;
    s32 getAnimationLength() const override { return m_length; }

    // ---- the tracks (implemented by the concrete animator)
    virtual const SAnimationChannel* getTrackChannel(s32 index) const = 0;
    virtual const IAnimationTrackEx* getAnimationTrack(s32 index) const = 0;
    // Whether some track drives the queried target; for type 14 the morph
    // index bytes are compared instead of the types.
    virtual bool isAnimating(const SAnimationTarget& query) const;
    // Binds the first matching track to the target; false when none matches.
    virtual bool bindMatchingTrack(const SAnimationTarget& query, void* target);
    // Binds the first track of that target name.
    virtual void bindTrackByTargetName(const char* name, void* target);
    // Makes target (null: none) the target of a track; a non-null info is
    // cloned and kept, replacing the one kept before.
    virtual void bindTrack(s32 index, void* target, const animation_track::CApplicatorInfo* info) = 0;
    // The target a track is bound to (null: unbound).
    virtual const void* getTrackTarget(s32 index) const = 0;
    virtual const char* getTrackTargetName(s32 index) const = 0;
    // The parameter name a material-parameter channel names (null for others).
    virtual const char* getTrackParameterName(s32 index) const = 0;
    virtual s32 getTrackCount() const = 0;
    virtual s32 getTrackValueSize(s32 index) const = 0;
    virtual s32 getTotalValueSize() const = 0;
    virtual void getTrackValue(s32 index, s32 timeMs, void* out) = 0;
    virtual bool isTrackEnabled(s32 index) const {
        (void)index;
        return true;
    }
    // Detaches from every target node, unbinds every track and forgets the root.
    virtual void onUnbindAll();

    // Resolves every track's target below the bound root.
    void bindTracks();
    void unbindTracksByTargetName(const char* name);

    // The callback (and its user data) animation events are handed to; the
    // events manager, present or later installed, uses the same.
    void setEventsCallback(AnimationEventCallback callback, void* userData);
    AnimationEventCallback getEventsCallback() const { return m_eventsCallback; }
    void* getEventsCallbackData() const { return m_eventsCallbackData; }
    // Takes a reference on the manager (null: none) and releases the old one.
    void setEventsManager(IEventsManager* manager);
    IEventsManager* getEventsManager() const { return m_eventsManager; }

    scene::ISceneNode* getRootNode() const { return m_rootNode; }
    s32 getInterpolationType() const { return m_interpolationType; }
    void setInterpolationType(s32 type) { m_interpolationType = type; }
    // For the owner's use; the engine never reads it.
    s32 getUserValue() const { return m_userValue; }
    void setUserValue(s32 value) { m_userValue = value; }

protected:
    s32 m_interpolationType = EAI_DEFAULT;
    scene::ISceneNode* m_rootNode = nullptr; // not counted
    s32 m_length = 0;
    IEventsManager* m_eventsManager = nullptr; // counted
    AnimationEventCallback m_eventsCallback = defaultAnimationEventCallback;
    void* m_eventsCallbackData = nullptr;
    s32 m_userValue = 0;

private:
    // The track's name equals text, byte for byte (null matches nothing).
    bool trackNamed(s32 index, const char* text) const;
    bool matches(s32 index, const SAnimationTarget& query) const;
};

} // namespace zorvex::collada
