#pragma once
// The animator a loaded .bdae database builds for its scene: one binding per
// animated channel, a timeline over the database's clips and the database
// handle through which it reaches the key data (possibly streamed in blocks).
// Bound to the scene's root, it evaluates every bound track at the
// timeline's time each frame and writes the values into their targets.
#include <cstdint>
#include <vector>

#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/collada/SAnimationAccessor.h"

namespace zorvex::collada {

class CAnimationBlock;

class CSceneNodeAnimator : public ISceneNodeAnimator, public IObject {
public:
    struct SBinding {
        const SResolvedAnimation* animation = nullptr; // its first channel and track define the binding
        SRecordAddress record;                          // the animation record
        const char* parameterName = nullptr;            // material-parameter channels: the parameter's name
        void* target = nullptr;                         // null: unbound, skipped
        animation_track::CApplicatorInfo* applicatorInfo = nullptr; // owned clone
        std::int32_t keyHint = 0;
    };

    // Plays the clips (none: the database's default range).
    CSceneNodeAnimator(const CColladaDatabase& database, const ListView<SAnimationClip>& clips);
    ~CSceneNodeAnimator() override;

    // "BlendOutWeight", "Start", "End", "Length" (seconds), "Interpolation
    // Type", "Binded to" (the root's id, empty when unbound) and "Source".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    // Plays the animation at the scene time (the node is not used).
    void animateNode(scene::ISceneNode* node, u32 timeMs) override;
    // Without bindings time stands still; otherwise as the base.
    void updateTimeController(u32 timeMs) override;
    // Advances the time and writes every bound track's value into its target.
    void applyAnimationValues(u32 timeMs) override;
    // Advances the time and writes every bound track's value into its target
    // taken as an output buffer of the track's value size.
    void computeAnimationValues(u32 timeMs) override;

    const SAnimationChannel* getTrackChannel(s32 index) const override;
    const IAnimationTrackEx* getAnimationTrack(s32 index) const override;
    void bindTrack(s32 index, void* target, const animation_track::CApplicatorInfo* info) override;
    const void* getTrackTarget(s32 index) const override;
    const char* getTrackTargetName(s32 index) const override;
    const char* getTrackParameterName(s32 index) const override;
    s32 getTrackCount() const override { return static_cast<s32>(m_bindings.size()); }
    s32 getTrackValueSize(s32 index) const override;
    s32 getTotalValueSize() const override;
    // The track's value at an animation time (the timeline is not consulted).
    void getTrackValue(s32 index, s32 timeMs, void* out) override;

    // Appends a binding for an animation record of the database that has a
    // track (others are ignored); removes the first binding of a record.
    virtual void addAnimation(const RecordView<SAnimation>& animation);
    virtual void removeAnimation(const RecordView<SAnimation>& animation);
    virtual void clearApplicatorInfos();

    // The key data covering a time of the current clip (clamped into it),
    // null when none can be had.
    const std::uint8_t* getKeyData(s32 timeMs);

    const std::vector<SBinding>& getBindings() const { return m_bindings; }
    bool hasSharedKeyTimes() const { return m_sharedKeyTimes; }
    s32 getStartTime() const { return m_startTime; }
    s32 getEndTime() const { return m_endTime; }

private:
    // Advances the time, then evaluates every bound track at the animation
    // time over the key data of that time.
    template <class Evaluate>
    void evaluateBound(u32 timeMs, const Evaluate& evaluate);
    // The range played: the current clip, or the default range.
    RecordView<SAnimationClip> currentRange() const;

    f32 m_blendOutWeight = 1.f;
    bool m_sharedKeyTimes = false;
    s32 m_startTime = 0;
    s32 m_endTime = 0;
    ListView<SAnimationClip> m_clips;
    std::vector<SBinding> m_bindings;
    CAnimationBlock* m_keyBlock = nullptr;
};

} // namespace zorvex::collada
