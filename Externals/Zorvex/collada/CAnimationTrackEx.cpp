/*
 * Evaluates an animation track at a time in milliseconds. Every getValue and applyValue searches
 * the keys of sampler 0 first and then calls the key-based overload, either for one key or for two
 * neighbouring keys and a factor. Forms with a reference time look up one more key and pass it
 * ahead of the others. Forms with keyHint start the search from the caller's key and write the
 * found key back, so what is remembered between calls lies with the caller and not in the track.
 */
#include <cstring>

#include "zorvex/collada/IAnimationTrackEx.h"

namespace zorvex::collada {

namespace {

// The key search of sampler 0 at a time; between: whether key k + 1 is
// interpolated with the factor.
struct SFound {
    // These values stand if the search writes nothing: key 0, used alone.
    int key = 0;
    float factor = 0.f;
    bool between = false;
};

inline SFound find(const SAnimationAccessor& acc, int timeMs, bool interpolate) {
    SFound f;
    // The search stands left of the && so that it runs even when interpolate is false; the other
    // way round, key would stay 0.
    f.between = acc.findKeyFrame(0, timeMs, f.key, f.factor) && interpolate;
    return f;
}
inline SFound find(const SAnimationAccessor& acc, int timeMs, int keyHint, bool interpolate) {
    SFound f;
    // The hint goes in by value, so the callers store f.key themselves afterwards.
    f.between = acc.findKeyFrame(0, timeMs, f.key, f.factor, keyHint) && interpolate;
    return f;
}
// Gives a single key and no factor: a reference time between two keys is not interpolated.
inline int referenceKey(const SAnimationAccessor& acc, int refTimeMs) {
    int refKey = 0;
    acc.findKeyNo(0, refTimeMs, refKey);
    return refKey;
}

} // namespace

void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int timeMs, void* out, bool interpolate) const {
    const SFound f = find(acc, timeMs, interpolate);
    // With key 4 and factor 0.25 this blends keys 4 and 5; with between false, key 4 is used alone
    // and the factor is dropped.
    if (f.between) getKeyBasedValue(acc, f.key, f.key + 1, f.factor, out);
    else getKeyBasedValue(acc, f.key, out);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info,
                                   bool interpolate) const {
    const SFound f = find(acc, timeMs, interpolate);
    if (f.between) applyKeyBasedValue(acc, f.key, f.key + 1, f.factor, target, info);
    else applyKeyBasedValue(acc, f.key, target, info);
}

// keyHint is read before it is written, so the caller must set it before the first call and should
// keep one per animation being played.
void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int timeMs, void* out, int& keyHint,
                                 bool interpolate) const {
    const SFound f = find(acc, timeMs, keyHint, interpolate);
    if (f.between) getKeyBasedValue(acc, f.key, f.key + 1, f.factor, out);
    else getKeyBasedValue(acc, f.key, out);
    keyHint = f.key;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info,
                                   int& keyHint, bool interpolate) const {
    const SFound f = find(acc, timeMs, keyHint, interpolate);
    if (f.between) applyKeyBasedValue(acc, f.key, f.key + 1, f.factor, target, info);
    else applyKeyBasedValue(acc, f.key, target, info);
    keyHint = f.key;
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int refTimeMs, int timeMs, void* out, int& keyHint,
                                 bool interpolate) const {
    const SFound f = find(acc, timeMs, keyHint, interpolate);
    const int refKey = referenceKey(acc, refTimeMs);
    // The reference key comes first in both calls; swapping it with f.key would compile without
    // complaint, as both are int.
    if (f.between) getKeyBasedValue(acc, refKey, f.key, f.key + 1, f.factor, out);
    else getKeyBasedValue(acc, refKey, f.key, out);
    keyHint = f.key;
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int timeMs, void* out, float weight,
                                 bool interpolate) const {
    const SFound f = find(acc, timeMs, interpolate);
    // The weight is only handed on; it has no part in choosing the keys.
    if (f.between) getKeyBasedValue(acc, f.key, f.key + 1, f.factor, out, weight);
    else getKeyBasedValue(acc, f.key, out, weight);
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int timeMs, void* out, int& keyHint, float weight,
                                 bool interpolate) const {
    const SFound f = find(acc, timeMs, keyHint, interpolate);
    if (f.between) getKeyBasedValue(acc, f.key, f.key + 1, f.factor, out, weight);
    else getKeyBasedValue(acc, f.key, out, weight);
    keyHint = f.key;
}

// The info is left unnamed because the key-based overloads that take a reference key are called
// without it.
void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int refTimeMs, int timeMs, void* target,
                                   const CApplicatorInfo* /*info*/, int& keyHint, bool interpolate) const {
    const SFound f = find(acc, timeMs, keyHint, interpolate);
    const int refKey = referenceKey(acc, refTimeMs);
    if (f.between) applyKeyBasedValue(acc, refKey, f.key, f.key + 1, f.factor, target);
    else applyKeyBasedValue(acc, refKey, f.key, target);
    keyHint = f.key;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info,
                                   float weight, bool interpolate) const {
    const SFound f = find(acc, timeMs, interpolate);
    if (f.between) applyKeyBasedValue(acc, f.key, f.key + 1, f.factor, target, info, weight);
    else applyKeyBasedValue(acc, f.key, target, info, weight);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info,
                                   int& keyHint, float weight, bool interpolate) const {
    const SFound f = find(acc, timeMs, keyHint, interpolate);
    if (f.between) applyKeyBasedValue(acc, f.key, f.key + 1, f.factor, target, info, weight);
    else applyKeyBasedValue(acc, f.key, target, info, weight);
    keyHint = f.key;
}

// Copies the raw bytes of one value, so both buffers must hold getValueSize() bytes and must not
// overlap.
void CAnimationTrackEx::retrieveValue(const void* target, void* out) const {
    std::memcpy(out, target, static_cast<std::size_t>(getValueSize()));
}

} // namespace zorvex::collada
