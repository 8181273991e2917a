#pragma once
// Reading one animation's keys: the animation resolved from its .bdae records,
// the block of key data it reads from, the key searches over the three key
// time encodings with their hint probes and the shared search cache, the key
// time queries and the forwarders that evaluate an animation's track.
//
// Key data block: a count n, then n entries {s32 count; u32 offset of the
// elements, relative to the address of that offset word}. The records and the
// key data are checked once (validate) before anything evaluates them; the
// searches and the tracks then read them without further checks.
#include <climits>
#include <cstdint>
#include <cstring>

#include "zorvex/collada/RecordView.h"
#include "zorvex/collada/SColladaRecords.h"

namespace zorvex::collada {

class IAnimationTrackEx;
namespace animation_track {
class CApplicatorInfo;
}

// One frame of frame-numbered key times, in milliseconds (30 per second).
inline constexpr float kFrameMs = 33.333332f;
inline constexpr double kFrameMsDouble = 33.333332;

// A key vector: count elements from items.
struct SKeyVector {
    std::int32_t count = 0;
    const std::uint8_t* items = nullptr;
};

// What a track reads of an animation, for the checks of validate.
struct SKeyLayout {
    std::uint8_t elementBytes = 4; // one stored key element: 1, 2 or 4
    std::uint8_t valuesPerKey = 1; // elements per key
    std::uint8_t quantised = 0;    // scale and offset floats read for 8- and 16-bit keys
    std::uint8_t defaultBytes = 0; // bytes of the default value read when present
    bool allChannels = false;      // reads the sampler of every channel, not only sampler 0
};

// An animation record resolved into native pointers into its loaded image
// (every record checked to lie in it). Built when the file is loaded.
struct SResolvedAnimation {
    const SAnimationSampler* samplers = nullptr; // channelCount of them
    const SAnimationChannel* channels = nullptr;
    std::int32_t channelCount = 0;
    const IAnimationTrackEx* track = nullptr;
    const SComponentSelection* defaults = nullptr; // the default-value record, or null
    const std::uint8_t* defaultValue = nullptr;    // its value, or null
    std::uint32_t defaultValueBytes = 0;           // bytes readable at defaultValue
    std::int32_t keyFormat = 2;                    // 2 (float) without a key description
    const float* scale = nullptr;                  // quantisation, scaleCount floats
    const float* offset = nullptr;
    std::uint32_t scaleCount = 0;
    std::uint32_t offsetCount = 0;
    const char* targetName = nullptr; // of channel 0
};

// Resolves an animation record; false (and an empty result) when its sampler
// table or channel table does not cover its channel count (at least one).
bool resolveAnimation(const RecordView<SAnimation>& record, SResolvedAnimation& out);

// The key data of an in-image segment: its data and the bytes that follow it
// in the image (no more than the segment's size when it gives one); null when
// the segment has none there (a streamed segment).
struct SKeyDataSpan {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};
SKeyDataSpan inImageKeyData(const RecordView<SAnimationSegment>& segment);

class CResFile;
// Gives every animation of a loaded file its resolved records and its track
// (kept by the file, keyed by the record's track word). An animation whose
// key data fails validate in one of the file's in-image segments gets no track.
void attachAnimationTracks(CResFile& file);
// The resolved animation of a record of a loaded file, or null when its
// records could not be resolved. Its track is null when it got none.
const SResolvedAnimation* getResolvedAnimation(const CResFile& file, const RecordView<SAnimation>& record);

// The caller's search cache, shared by the accessors of one update.
struct SAnimationKeyCache {
    float factor = 0.f;
    std::int32_t time = INT_MIN;
    std::int32_t keyNo = 0;
    bool interpolate = false;
    bool enabled = false;
};

struct SAnimationAccessor {
    const SResolvedAnimation* animation = nullptr;
    const std::uint8_t* data = nullptr; // the key data block
    SAnimationKeyCache* cache = nullptr;

    // Whether the track of the animation may read this key data: every key
    // vector it reads lies in the block's size bytes, holds at least one key
    // and its values, and the quantisation and default records are long
    // enough. An animation without a track is not valid.
    bool validate(std::uint32_t size) const;

    // ---- records
    std::int32_t getInterpolation(int sampler) const { return animation->samplers[sampler].word00; }
    std::int32_t getTimeFormat(int sampler) const { return animation->samplers[sampler].keyTimeFormat; }
    SKeyVector getKeyVector(std::int32_t index) const {
        const std::uint8_t* entry = data + 4 + 8 * static_cast<std::uint32_t>(index);
        SKeyVector v;
        std::uint32_t relative;
        std::memcpy(&v.count, entry, 4);
        std::memcpy(&relative, entry + 4, 4);
        v.items = entry + 4 + relative;
        return v;
    }
    SKeyVector getKeyTimes(int sampler) const { return getKeyVector(animation->samplers[sampler].keyArrayIndex); }
    SKeyVector getKeyValues(int sampler) const { return getKeyVector(animation->samplers[sampler].word18); }
    std::int32_t getChannelCount() const { return animation->channelCount; }
    const SAnimationChannel& getChannel(int index) const { return animation->channels[index]; }
    std::int32_t getChannelType(int index) const { return animation->channels[index].targetType; }
    const char* getTargetName() const { return animation->targetName; }
    const IAnimationTrackEx* getTrack() const { return animation->track; }
    bool hasDefaultValue() const { return animation->defaults != nullptr; }
    const std::uint8_t* getDefaultValue() const { return animation->defaultValue; }
    std::int32_t getKeyValueFormat() const { return animation->keyFormat; }
    const float* getQuantisationScale() const { return animation->scale; }
    const float* getQuantisationOffset() const { return animation->offset; }

    // ---- key search
    template <class Time, int UnitsPerSecond>
    static bool findKeyFrameNo(const SKeyVector& keyTimes, std::int32_t timeMs, std::int32_t& keyNo,
                               std::int32_t keyHint);
    bool findKeyFrame(int sampler, std::int32_t timeMs, std::int32_t& keyNo, float& factor,
                      std::int32_t keyHint) const;
    bool findKeyFrame(int sampler, std::int32_t timeMs, std::int32_t& keyNo, float& factor) const;
    bool findKeyNo(int sampler, std::int32_t timeMs, std::int32_t& keyNo, std::int32_t keyHint) const;
    bool findKeyNo(int sampler, std::int32_t timeMs, std::int32_t& keyNo) const;

    // ---- key times (ms); key numbers are kept within the keys; 0 for a
    // format without an encoding (whose key times are never read)
    std::int32_t getKeyTime(int sampler, std::int32_t keyNo) const;
    std::int32_t getFirstKeyTime(int sampler) const { return getKeyTime(sampler, 0); }
    std::int32_t getLastKeyTime(int sampler) const { return getKeyTime(sampler, INT_MAX); }
    std::int32_t getDuration(int sampler) const { return getLastKeyTime(sampler) - getFirstKeyTime(sampler); }

    // ---- evaluation through the animation's track
    void getValue(std::int32_t timeMs, void* out, std::int32_t& keyHint, bool interpolate) const;
    void applyValue(std::int32_t timeMs, void* target, const animation_track::CApplicatorInfo* info,
                    std::int32_t& keyHint, bool interpolate) const;
    void applyValue(std::int32_t timeMs, void* target, std::int32_t& keyHint, bool interpolate) const {
        applyValue(timeMs, target, nullptr, keyHint, interpolate);
    }
    void getValue(std::int32_t refTimeMs, std::int32_t timeMs, void* out, std::int32_t& keyHint,
                  bool interpolate) const;
    void applyValue(std::int32_t refTimeMs, std::int32_t timeMs, void* target,
                    const animation_track::CApplicatorInfo* info, std::int32_t& keyHint, bool interpolate) const;
    void applyValue(std::int32_t refTimeMs, std::int32_t timeMs, void* target, std::int32_t& keyHint,
                    bool interpolate) const {
        applyValue(refTimeMs, timeMs, target, nullptr, keyHint, interpolate);
    }

private:
    template <class Time, int UnitsPerSecond>
    static bool searchSampler(const SKeyVector& keyTimes, std::int32_t timeMs, std::int32_t& keyNo,
                              std::int32_t keyHint, bool useHint);
    template <class Time, int UnitsPerSecond>
    static float factorAt(const SKeyVector& keyTimes, std::int32_t keyNo, std::int32_t timeMs);
    bool search(int sampler, std::int32_t timeMs, std::int32_t& keyNo, float* factor, std::int32_t keyHint,
                bool useHint) const;
};

} // namespace zorvex::collada
