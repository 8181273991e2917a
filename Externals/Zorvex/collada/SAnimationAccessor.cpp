/*
 * Resolves an animation record into plain pointers and counts, checks a block of key data against
 * them, and finds the keys around a given time. resolveAnimation has to succeed first, and
 * validate then tells whether the block's time and value vectors fit, which the key search relies
 * on without checking again. A search picks the time type from the first sampler's format, goes
 * through the optional cache, and yields a key number and a blend factor. Evaluation itself
 * belongs to the track, to which getValue and applyValue hand the accessor.
 */
#include "zorvex/collada/SAnimationAccessor.h"

#include <cmath>

#include "zorvex/collada/IAnimationTrackEx.h"

namespace zorvex::collada {

namespace {

// Brings the wanted time into the unit of the keys, so that the search can compare them without
// converting each one.
template <class Time, int UnitsPerSecond>
inline float searchTime(std::int32_t timeMs) {
    if constexpr (UnitsPerSecond == 1000) return static_cast<float>(timeMs);
    else return static_cast<float>(timeMs) / kFrameMs;
}

// A key's time in ms as the factor uses it (truncated toward zero).
template <class Time, int UnitsPerSecond>
inline std::int64_t keyMs(Time key) {
    if constexpr (UnitsPerSecond == 1000) return static_cast<std::int64_t>(static_cast<float>(key));
    else return static_cast<std::int64_t>(static_cast<float>(key) * kFrameMs);
}

// Whether a search at timeMs that found `key` lies exactly on it.
template <class Time, int UnitsPerSecond>
inline bool onKey(Time key, std::int32_t timeMs) {
    // The key is not truncated here, so a frame key that falls on a fraction of a millisecond is
    // never hit exactly.
    if constexpr (UnitsPerSecond == 1000) return static_cast<float>(timeMs) == static_cast<float>(key);
    else return static_cast<float>(timeMs) == static_cast<float>(key) * kFrameMs;
}

template <class Time>
inline Time timeAt(const std::uint8_t* items, std::int32_t i) {
    // Copying the bytes reads the value without needing an aligned pointer or an object of that
    // type at the address.
    Time t;
    std::memcpy(&t, items + sizeof(Time) * static_cast<std::uint32_t>(i), sizeof(Time));
    return t;
}

std::uint32_t timeBytes(std::int32_t format) {
    // An unknown format gives 0, which validate takes as having no key times to check.
    return format == 1 ? 1 : format == 3 ? 2 : format == 4 ? 4 : 0;
}

// Whether `bytes` bytes at a relative offset lie in the block, aligned.
const std::uint8_t* vectorIn(const std::uint8_t* data, std::uint32_t size, std::int32_t index, std::uint32_t alignment,
                             SKeyVector& out) {
    // The block starts with the number of its entries, followed by a count and an offset for each.
    // The first four bytes are read unchecked, so the size must be at least 4. The table's length
    // is worked out in 64 bits, where a huge entry number cannot wrap round.
    std::uint32_t entries;
    std::memcpy(&entries, data, 4);
    if (index < 0 || static_cast<std::uint32_t>(index) >= entries ||
        4 + 8 * static_cast<std::uint64_t>(entries) > size)
        return nullptr;
    // The offset counts from its own position. For index 1 the count is at byte 12 and the offset
    // at byte 16, so an offset of 24 puts the items at byte 40.
    const std::uint32_t word = 8 + 8 * static_cast<std::uint32_t>(index);
    std::uint32_t relative;
    std::memcpy(&out.count, data + word - 4, 4);
    std::memcpy(&relative, data + word, 4);
    const std::uint64_t start = static_cast<std::uint64_t>(word) + relative;
    // Only the start is checked, and it may equal the size. Whether all items fit is left to the
    // caller, who knows how large one is.
    if (out.count < 0 || start > size || start % alignment != 0) return nullptr;
    out.items = data + start;
    return out.items;
}

} // namespace

bool resolveAnimation(const RecordView<SAnimation>& record, SResolvedAnimation& out) {
    // Every failure returns before anything else is written, so a false result leaves this empty
    // state. Defaults and key scales are optional: where they are missing, their pointers stay
    // null and their counts 0. The rest are pointers and not copies, so the record's data must
    // outlive them.
    out = {};
    if (!record) return false;
    const std::int32_t n = static_cast<std::int32_t>(record->word0c);
    const ListView<SAnimationSampler> samplers = record.array(&SAnimation::samplers, n);
    const ListView<SAnimationChannel> channels = record.array(&SAnimation::channel, n);
    // Both lists must have exactly n entries, as later code indexes them up to channelCount. A
    // count too large for a signed number turns negative and is refused too.
    if (n <= 0 || samplers.size() != static_cast<std::uint32_t>(n) || channels.size() != static_cast<std::uint32_t>(n))
        return false;
    out.samplers = samplers[0].get();
    out.channels = channels[0].get();
    out.channelCount = n;
    out.targetName = channels[0].text(&SAnimationChannel::targetId);
    if (RecordView<SComponentSelection> defaults = record.follow(&SAnimation::components)) {
        out.defaults = defaults.get();
        const SRecordAddress value = followSlot(defaults.field(&SComponentSelection::defaultValue));
        const std::size_t span = value ? imageSpan(*value.image, value.offset) : 0;
        const std::uint8_t* bytes = span ? checkedBytes(value, span, 4) : nullptr;
        if (bytes) {
            out.defaultValue = bytes;
            // This is the span found in the image, not the size of one value; validate compares it
            // with what the track needs.
            out.defaultValueBytes = static_cast<std::uint32_t>(span);
        }
    }
    if (RecordView<SKeyDescription> keys = record.follow(&SAnimation::keys)) {
        out.keyFormat = keys->valueFormat;
        auto floats = [](const SRecordAddress& slot, const float*& at, std::uint32_t& count) {
            const SRecordAddress first = followSlot(slot);
            const std::size_t span = first ? imageSpan(*first.image, first.offset) : 0;
            const std::uint8_t* bytes = span >= 4 ? checkedBytes(first, span, 4) : nullptr;
            if (!bytes) return;
            at = reinterpret_cast<const float*>(bytes);
            // Bytes that do not fill a float are left out: a span of 10 gives 2 floats.
            count = static_cast<std::uint32_t>(span / 4);
        };
        floats(keys.field(&SKeyDescription::scale), out.scale, out.scaleCount);
        floats(keys.field(&SKeyDescription::offset), out.offset, out.offsetCount);
    }
    return true;
}

SKeyDataSpan inImageKeyData(const RecordView<SAnimationSegment>& segment) {
    if (!segment) return {};
    const SRecordAddress at = followSlot(segment.field(&SAnimationSegment::data));
    const std::size_t span = at ? imageSpan(*at.image, at.offset) : 0;
    const std::uint8_t* bytes = span >= 4 ? checkedBytes(at, span, 4) : nullptr;
    if (!bytes) return {};
    // The segment's size, when it gives one, bounds its data further.
    const std::size_t size = segment->size != 0 && segment->size < span ? segment->size : span;
    return {bytes, static_cast<std::uint32_t>(size > 0xffffffffu ? 0xffffffffu : size)};
}

bool SAnimationAccessor::validate(std::uint32_t size) const {
    // The size is tested before anything is read, because vectorIn starts with a four-byte read.
    if (!animation || !animation->track || !data || size < 4) return false;
    const SResolvedAnimation& a = *animation;
    const SKeyLayout layout = a.track->getKeyLayout();
    const std::uint32_t timeSize = timeBytes(a.samplers[0].keyTimeFormat);
    // When the layout does not take in all channels, sampler 0 is the only one checked. The time
    // format comes from sampler 0 in either case, as it does in search.
    const int samplers = layout.allChannels ? a.channelCount : 1;
    for (int s = 0; s < samplers; ++s) {
        SKeyVector times, values;
        if (timeSize) {
            // The times must hold at least one key and end inside the block: 5 keys of 2 bytes at
            // byte 40 need a size of 50. The start never exceeds the size here, so the subtraction
            // cannot wrap.
            if (!vectorIn(data, size, a.samplers[s].keyArrayIndex, timeSize, times) || times.count < 1 ||
                static_cast<std::uint64_t>(times.count) * timeSize > size - static_cast<std::uint64_t>(times.items - data))
                return false;
        } else {
            times.count = 1; // never searched: key 0 is read
        }
        if (!vectorIn(data, size, a.samplers[s].word18, layout.elementBytes, values)) return false;
        // The values have to cover every key, so 5 keys with 3 values each need a count of 15.
        // That count must then fit into the rest of the block as well.
        const std::uint64_t needed = static_cast<std::uint64_t>(times.count) * layout.valuesPerKey;
        if (static_cast<std::uint64_t>(values.count) < needed ||
            static_cast<std::uint64_t>(values.count) * layout.elementBytes >
                size - static_cast<std::uint64_t>(values.items - data))
            return false;
    }
    // For key formats 0 and 1 a quantised layout needs that many scales and as many offsets.
    if (layout.quantised && (a.keyFormat == 0 || a.keyFormat == 1) &&
        (a.scaleCount < layout.quantised || a.offsetCount < layout.quantised))
        return false;
    // An animation without a default passes; one whose default is too short does not.
    if (layout.defaultBytes && a.defaultValue && a.defaultValueBytes < layout.defaultBytes) return false;
    return true;
}

// ---- key search ------------------------------------------------------------

template <class Time, int UnitsPerSecond>
bool SAnimationAccessor::searchSampler(const SKeyVector& keyTimes, std::int32_t timeMs, std::int32_t& keyNo,
                                       std::int32_t keyHint, bool useHint) {
    // Finds the key at or before the time and returns whether there is something to blend towards
    // the next one. Key times must ascend. A time before the first key gives key 0 and, if there
    // are more keys, true; factorAt then yields 0.
    const std::int32_t count = keyTimes.count;
    if (count <= 0) {
        keyNo = 0;
        return false;
    }
    const std::int32_t last = count - 1;
    const std::uint8_t* items = keyTimes.items;
    auto key = [items](std::int32_t i) { return static_cast<float>(timeAt<Time>(items, i)); };
    const float t = searchTime<Time, UnitsPerSecond>(timeMs);
    auto binary = [&]() {
        // Starting at 1 makes key 0 the answer when no later key fits. With keys 0, 10, 20, 30 and
        // time 15, the middle key 2 is too late, key 1 is not, and the search ends with hi = 1.
        std::int32_t lo = 1, hi = last;
        while (lo <= hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            if (key(mid) > t) hi = mid - 1;
            else lo = mid + 1;
        }
        return hi;
    };
    std::int32_t result;
    if (!useHint) {
        result = binary();
    } else {
        // Playback mostly moves on by little, so the keys next to the hint are tried before the
        // binary search. The hint is clamped first, since it may come from a longer track.
        const std::int32_t h = keyHint < 0 ? 0 : keyHint > last ? last : keyHint;
        if (key(h) > t && h > 0) {
            result = key(h - 1) <= t ? h - 1 : binary();
        } else if (h == last) {
            result = last;
        } else if (t <= key(h + 1)) {
            // A time equal to the next key's stays with the earlier key, for which factorAt gives
            // 1; the binary search would return the later key. The first case is reached only with
            // h = 0 and a time before all keys.
            result = key(h) > t ? binary() : h;
        } else if (h + 1 == last) {
            result = last;
        } else if (t <= key(h + 2)) {
            result = h + 1;
        } else if (h + 2 == last) {
            result = last;
        } else if (t <= key(h + 3)) {
            result = h + 2;
        } else {
            result = binary();
        }
    }
    keyNo = result;
    // The last key has no successor, and factorAt reads the key after this one, so true must not
    // be returned here.
    if (result == last) return false;
    return !onKey<Time, UnitsPerSecond>(timeAt<Time>(items, result), timeMs);
}

template <class Time, int UnitsPerSecond>
bool SAnimationAccessor::findKeyFrameNo(const SKeyVector& keyTimes, std::int32_t timeMs, std::int32_t& keyNo,
                                        std::int32_t keyHint) {
    return searchSampler<Time, UnitsPerSecond>(keyTimes, timeMs, keyNo, keyHint, true);
}

// The template's body is in this file, so other files can link only to the versions named here. A
// further time type needs its own line.
template bool SAnimationAccessor::findKeyFrameNo<unsigned char, 30>(const SKeyVector&, std::int32_t, std::int32_t&,
                                                                     std::int32_t);
template bool SAnimationAccessor::findKeyFrameNo<unsigned short, 30>(const SKeyVector&, std::int32_t, std::int32_t&,
                                                                      std::int32_t);
template bool SAnimationAccessor::findKeyFrameNo<int, 1000>(const SKeyVector&, std::int32_t, std::int32_t&,
                                                             std::int32_t);

template <class Time, int UnitsPerSecond>
float SAnimationAccessor::factorAt(const SKeyVector& keyTimes, std::int32_t keyNo, std::int32_t timeMs) {
    const std::int64_t t0 = keyMs<Time, UnitsPerSecond>(timeAt<Time>(keyTimes.items, keyNo));
    const std::int64_t t1 = keyMs<Time, UnitsPerSecond>(timeAt<Time>(keyTimes.items, keyNo + 1));
    // Two keys in the same millisecond would divide by zero; 1 selects the later one.
    if (t1 == t0) return 1.f;
    // With keys at 100 and 300 ms, time 150 gives 50 / 200 = 0.25. The clamp below serves times
    // outside the pair, such as one before the first key.
    const float f = static_cast<float>(timeMs - t0) / static_cast<float>(t1 - t0);
    return f < 0.f ? 0.f : f > 1.f ? 1.f : f;
}

bool SAnimationAccessor::search(int sampler, std::int32_t timeMs, std::int32_t& keyNo, float* factor,
                                std::int32_t keyHint, bool useHint) const {
    const std::int32_t format = getTimeFormat(0);
    if (format != 1 && format != 3 && format != 4) return false; // no encoding: nothing found, nothing written
    const SKeyVector times = getKeyTimes(sampler);
    const bool interpolating = getInterpolation(sampler) != 0;
    auto run = [&](std::int32_t& k) {
        switch (format) {
        case 1: return searchSampler<unsigned char, 30>(times, timeMs, k, keyHint, useHint);
        case 3: return searchSampler<unsigned short, 30>(times, timeMs, k, keyHint, useHint);
        default: return searchSampler<int, 1000>(times, timeMs, k, keyHint, useHint);
        }
    };
    auto factorOf = [&](std::int32_t k) {
        switch (format) {
        case 1: return factorAt<unsigned char, 30>(times, k, timeMs);
        case 3: return factorAt<unsigned short, 30>(times, k, timeMs);
        default: return factorAt<int, 1000>(times, k, timeMs);
        }
    };
    if (cache && cache->enabled) {
        // The time is the cache's whole key, so a second call at the same time neither searches
        // nor looks at its hint. The factor is stored only when blending applies and is not read
        // otherwise.
        if (cache->time != timeMs) {
            cache->time = timeMs;
            const bool found = run(cache->keyNo);
            cache->interpolate = found && interpolating;
            if (cache->interpolate) cache->factor = factorOf(cache->keyNo);
        }
        // The cache may come from other key times: its key is kept in range.
        const std::int32_t last = times.count > 0 ? times.count - 1 : 0;
        // A cached key 7 used with 4 key times becomes key 3. That is the last one, so nothing is
        // blended.
        const std::int32_t k = cache->keyNo < 0 ? 0 : cache->keyNo > last ? last : cache->keyNo;
        keyNo = k;
        const bool between = cache->interpolate && k < last;
        if (between && factor) *factor = cache->factor;
        return between;
    }
    // The search has to stand first: it writes keyNo, which a sampler without interpolation needs
    // too.
    const bool between = run(keyNo) && interpolating;
    if (between && factor) *factor = factorOf(keyNo);
    return between;
}

// The factor is written only when the result is true. The overloads without a hint pass 0, which
// is ignored, and start with the binary search.
bool SAnimationAccessor::findKeyFrame(int sampler, std::int32_t timeMs, std::int32_t& keyNo, float& factor,
                                      std::int32_t keyHint) const {
    return search(sampler, timeMs, keyNo, &factor, keyHint, true);
}
bool SAnimationAccessor::findKeyFrame(int sampler, std::int32_t timeMs, std::int32_t& keyNo, float& factor) const {
    return search(sampler, timeMs, keyNo, &factor, 0, false);
}
bool SAnimationAccessor::findKeyNo(int sampler, std::int32_t timeMs, std::int32_t& keyNo,
                                   std::int32_t keyHint) const {
    return search(sampler, timeMs, keyNo, nullptr, keyHint, true);
}
bool SAnimationAccessor::findKeyNo(int sampler, std::int32_t timeMs, std::int32_t& keyNo) const {
    return search(sampler, timeMs, keyNo, nullptr, 0, false);
}

std::int32_t SAnimationAccessor::getKeyTime(int sampler, std::int32_t keyNo) const {
    const std::int32_t format = getTimeFormat(0);
    if (format != 1 && format != 3 && format != 4) return 0;
    const SKeyVector times = getKeyTimes(sampler);
    if (times.count <= 0) return 0;
    // A number outside the keys is moved to the nearest one: -1 gives the first key's time, the
    // count itself the last key's.
    if (keyNo < 0) keyNo = 0;
    if (keyNo >= times.count) keyNo = times.count - 1;
    switch (format) {
    case 1: return static_cast<std::int32_t>(timeAt<unsigned char>(times.items, keyNo) * kFrameMsDouble);
    case 3: return static_cast<std::int32_t>(timeAt<unsigned short>(times.items, keyNo) * kFrameMsDouble);
    case 4: return timeAt<int>(times.items, keyNo);
    default: return 0;
    }
}

// ---- forwarders (an animation without a track evaluates nothing) ---------------

void SAnimationAccessor::getValue(std::int32_t timeMs, void* out, std::int32_t& keyHint, bool interpolate) const {
    // Without a track the output and the hint keep the values the caller gave them.
    if (const IAnimationTrackEx* track = getTrack()) track->getValue(*this, timeMs, out, keyHint, interpolate);
}
void SAnimationAccessor::applyValue(std::int32_t timeMs, void* target, const animation_track::CApplicatorInfo* info,
                                    std::int32_t& keyHint, bool interpolate) const {
    if (const IAnimationTrackEx* track = getTrack()) track->applyValue(*this, timeMs, target, info, keyHint, interpolate);
}
void SAnimationAccessor::getValue(std::int32_t refTimeMs, std::int32_t timeMs, void* out, std::int32_t& keyHint,
                                  bool interpolate) const {
    if (const IAnimationTrackEx* track = getTrack()) track->getValue(*this, refTimeMs, timeMs, out, keyHint, interpolate);
}
void SAnimationAccessor::applyValue(std::int32_t refTimeMs, std::int32_t timeMs, void* target,
                                    const animation_track::CApplicatorInfo* info, std::int32_t& keyHint,
                                    bool interpolate) const {
    if (const IAnimationTrackEx* track = getTrack())
        track->applyValue(*this, refTimeMs, timeMs, target, info, keyHint, interpolate);
}

} // namespace zorvex::collada
