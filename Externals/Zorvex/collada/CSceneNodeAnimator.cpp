// The database's scene-node animator: bindings of the database's animations,
// per-frame evaluation through the key data of the current time, single
// track values and the animator's attributes.
#include "zorvex/collada/CSceneNodeAnimator.h"

#include "AnimationTime.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CTimelineController.h"
#include "zorvex/collada/IAnimationTrackEx.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::collada {

// Without a root record the start, end and shared-key flag keep their initial values, and the
// length is still worked out from them.
CSceneNodeAnimator::CSceneNodeAnimator(const CColladaDatabase& database, const ListView<SAnimationClip>& clips)
    : IObject(database), m_clips(clips) {
    const RecordView<SCollada> root = database.getRoot();
    if (root) {
        m_sharedKeyTimes = root->animatorFlag != 0;
        m_startTime = root->defaultClip.start;
        m_endTime = root->defaultClip.end;
    }
    // Clip times come from the file: their difference may not fit an int.
    m_length = detail::clampToInt(std::int64_t(m_endTime) - m_startTime);
    CTimelineController* timeline = new CTimelineController();
    // The table has to be set before clip 0 is chosen, because setCurrentClip ignores an index
    // that is not in the table. setRange is left to the other branch, since a controller that has
    // a table does not take a new range.
    if (!m_clips.empty()) {
        timeline->setClipTable(m_clips);
        timeline->setCurrentClip(0);
    } else {
        timeline->setRange(m_startTime, m_endTime, true);
    }
    setTimeController(timeline);
    timeline->drop();
}

CSceneNodeAnimator::~CSceneNodeAnimator() {
    // The bindings hold their applicator infos as raw owned pointers, so emptying the vector alone
    // would not free them.
    clearApplicatorInfos();
    if (m_keyBlock) m_keyBlock->drop();
}

// ---- bindings ------------------------------------------------------------------------------

void CSceneNodeAnimator::addAnimation(const RecordView<SAnimation>& animation) {
    // An animation without a resolved track is dropped here without a message. Each binding made
    // here therefore has a track, and the getters below use it without a check.
    const CResFile* file = m_database.getResFile();
    const SResolvedAnimation* resolved = file && animation ? getResolvedAnimation(*file, animation) : nullptr;
    if (!resolved || !resolved->track) return;
    SBinding binding;
    binding.animation = resolved;
    // The record's address is the identity by which removeAnimation finds this binding again.
    binding.record = animation.address();
    const ListView<SAnimationChannel> channels =
        animation.array(&SAnimation::channel, static_cast<std::int32_t>(animation->word0c));
    // The name comes from the first channel only; an animation without channels keeps the
    // binding's initial name.
    if (!channels.empty()) binding.parameterName = textAt(channels[0].field(&SAnimationChannel::subTarget));
    m_bindings.push_back(binding);
}

// Only the first match goes, so a record added twice must be removed twice. The return must follow
// the erase at once, because the iterator is invalid by then. Bindings behind the removed one move
// down by one index.
void CSceneNodeAnimator::removeAnimation(const RecordView<SAnimation>& animation) {
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it) {
        if (!(it->record == animation.address())) continue;
        delete it->applicatorInfo;
        m_bindings.erase(it);
        return;
    }
}

void CSceneNodeAnimator::clearApplicatorInfos() {
    for (SBinding& binding : m_bindings) {
        delete binding.applicatorInfo;
        binding.applicatorInfo = nullptr;
    }
}

// The binding stores its own clone of the info, so the caller keeps ownership of what it passed.
// The target is not owned and must outlive its use here. The index is not checked, as in the
// getters below.
void CSceneNodeAnimator::bindTrack(s32 index, void* target, const animation_track::CApplicatorInfo* info) {
    SBinding& binding = m_bindings[static_cast<std::size_t>(index)];
    binding.target = target;
    delete binding.applicatorInfo;
    binding.applicatorInfo = info ? info->clone() : nullptr;
}

const void* CSceneNodeAnimator::getTrackTarget(s32 index) const {
    return m_bindings[static_cast<std::size_t>(index)].target;
}

const SAnimationChannel* CSceneNodeAnimator::getTrackChannel(s32 index) const {
    return m_bindings[static_cast<std::size_t>(index)].animation->channels;
}

const IAnimationTrackEx* CSceneNodeAnimator::getAnimationTrack(s32 index) const {
    return m_bindings[static_cast<std::size_t>(index)].animation->track;
}

const char* CSceneNodeAnimator::getTrackTargetName(s32 index) const {
    return m_bindings[static_cast<std::size_t>(index)].animation->targetName;
}

const char* CSceneNodeAnimator::getTrackParameterName(s32 index) const {
    return m_bindings[static_cast<std::size_t>(index)].parameterName;
}

s32 CSceneNodeAnimator::getTrackValueSize(s32 index) const { return getAnimationTrack(index)->getValueSize(); }

// Adds up the value sizes of the tracks in binding order; sizes of 12 and 16 give 28, and no
// bindings give 0.
s32 CSceneNodeAnimator::getTotalValueSize() const {
    s32 total = 0;
    for (s32 i = 0; i < getTrackCount(); ++i) total += getAnimationTrack(i)->getValueSize();
    return total;
}

// ---- key data ------------------------------------------------------------------------------

RecordView<SAnimationClip> CSceneNodeAnimator::currentRange() const {
    // The controller's current clip is used if its record is there, clip 0 if there is no
    // controller. Otherwise the root's default clip serves as the range. The cast is needed
    // because getCurrentClipIndex is not a const method.
    if (!m_clips.empty()) {
        const scene::ITimelineController* timeline = getTimeController();
        const s32 clip = timeline ? const_cast<scene::ITimelineController*>(timeline)->getCurrentClipIndex() : 0;
        if (RecordView<SAnimationClip> range = m_clips[static_cast<std::uint32_t>(clip)]) return range;
    }
    const RecordView<SCollada> root = m_database.getRoot();
    return root ? RecordView<SAnimationClip>(root.field(&SCollada::defaultClip)) : RecordView<SAnimationClip>();
}

// Clamps the time to the current range before asking for a block: with a range of 1000 to 2000, a
// time of 2500 asks for 2000 and 300 asks for 1000. The result is null without a range, a manager
// or a block, and callers must check for that.
const std::uint8_t* CSceneNodeAnimator::getKeyData(s32 timeMs) {
    const RecordView<SAnimationClip> range = currentRange();
    if (!range) return nullptr;
    s32 k = timeMs;
    if (k < range->start) k = range->start;
    if (k > range->end) k = range->end;
    CAnimationStreamingManager* manager = CAnimationStreamingManager::getInstance();
    if (!manager) return nullptr;
    // The manager puts the block into m_keyBlock, which the animator holds until the destructor
    // drops it. The returned pointer belongs to that block, so it should not be kept beyond the
    // next request.
    manager->getAnimationBlock(SAnimationBlockKey{&m_database, range, k}, m_keyBlock);
    return m_keyBlock ? m_keyBlock->getKeyData() : nullptr;
}

// ---- evaluation ----------------------------------------------------------------------------

void CSceneNodeAnimator::animateNode(scene::ISceneNode* node, u32 timeMs) {
    (void)node;
    applyAnimationValues(timeMs);
}

// With nothing bound the controller is not advanced at all; evaluateBound applies the same rule.
void CSceneNodeAnimator::updateTimeController(u32 timeMs) {
    if (m_bindings.empty()) return;
    ISceneNodeAnimator::updateTimeController(timeMs);
}

// The common path of applyAnimationValues and computeAnimationValues: advance the controller,
// settle the time, fetch the key data once, then hand each bound track to the callback.
template <class Evaluate>
void CSceneNodeAnimator::evaluateBound(u32 timeMs, const Evaluate& evaluate) {
    if (m_bindings.empty()) return;
    ISceneNodeAnimator::updateTimeController(timeMs);
    s32 time;
    // The controller's time comes first. Without one the time wraps around the length: start 500,
    // length 1000 and timeMs 2300 give 300 + 500 = 800. The test for a positive length also keeps
    // the remainder from dividing by zero.
    if (const scene::ITimelineController* timeline = getTimeController())
        time = timeline->getCurrentTime();
    else if (m_length > 0)
        time = detail::clampToInt(std::int64_t(timeMs % static_cast<u32>(m_length)) + m_startTime);
    else
        time = m_startTime;
    // Without key data (a streamed segment that could not be had) the
    // targets keep their values.
    const std::uint8_t* data = getKeyData(time);
    if (!data) return;
    const bool interpolate = m_interpolationType != EAI_STEP;
    // With shared key times the first binding's search serves every other.
    SAnimationKeyCache cache;
    cache.enabled = m_sharedKeyTimes;
    // This is a reference into the binding, so a hint stored by a track is still there in the next
    // frame. Taking element 0 relies on the empty check at the top.
    std::int32_t& sharedHint = m_bindings[0].keyHint;
    for (SBinding& binding : m_bindings) {
        if (!binding.target) continue;
        const SAnimationAccessor accessor{binding.animation, data, &cache};
        evaluate(*binding.animation->track, accessor, time, binding,
                 m_sharedKeyTimes ? sharedHint : binding.keyHint, interpolate);
    }
}

void CSceneNodeAnimator::applyAnimationValues(u32 timeMs) {
    evaluateBound(timeMs, [](const IAnimationTrackEx& track, const SAnimationAccessor& accessor, s32 time,
                             const SBinding& binding, std::int32_t& hint, bool interpolate) {
        track.applyValue(accessor, time, binding.target, binding.applicatorInfo, hint, interpolate);
    });
}

// Writes the plain values to the bound targets, without the applicator info. Each target must
// therefore have room for its track's value, as the out buffer of getTrackValue must.
void CSceneNodeAnimator::computeAnimationValues(u32 timeMs) {
    evaluateBound(timeMs, [](const IAnimationTrackEx& track, const SAnimationAccessor& accessor, s32 time,
                             const SBinding& binding, std::int32_t& hint, bool interpolate) {
        track.getValue(accessor, time, binding.target, hint, interpolate);
    });
}

// Reads one track without moving the controller or touching its bound target. If there is no key
// data, out is left as it was.
void CSceneNodeAnimator::getTrackValue(s32 index, s32 timeMs, void* out) {
    const std::uint8_t* data = getKeyData(timeMs);
    if (!data) return;
    SBinding& binding = m_bindings[static_cast<std::size_t>(index)];
    SAnimationKeyCache cache;
    const SAnimationAccessor accessor{binding.animation, data, &cache};
    binding.animation->track->getValue(accessor, timeMs, out, binding.keyHint, m_interpolationType != EAI_STEP);
}

// ---- attributes ----------------------------------------------------------------------------

void CSceneNodeAnimator::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    (void)options;
    if (!out) return;
    // Times are kept in milliseconds but written in seconds, so 1500 appears as 1.5.
    out->addFloat("BlendOutWeight", m_blendOutWeight, false);
    out->addFloat("Start", static_cast<f32>(m_startTime) / 1000.f, true);
    out->addFloat("End", static_cast<f32>(m_endTime) / 1000.f, true);
    out->addFloat("Length", static_cast<f32>(m_length) / 1000.f, true);
    out->addEnum("Interpolation Type", m_interpolationType, animationInterpolationNames, false);
    const char* boundTo = m_rootNode ? m_rootNode->getUID() : nullptr;
    out->addString("Binded to", boundTo ? boundTo : "", true);
    out->addString("Source", m_database.getFileName(), true);
}

} // namespace zorvex::collada
