/*
 * Computes animated values and writes them to their targets: rotations, floats, morph weights,
 * visibility flags and five-part texture transforms. The track classes share one pattern: read a
 * value from keys, plain or with a reference key, mix several weighted values into one, and apply
 * the result to a target. Values travel as raw bytes behind void pointers, so the caller and the
 * track must agree on the layout: one 4-byte float, one 4-byte integer flag, or five floats in a
 * row. Mixing differs by kind: numbers are summed, visibility lets one state win, and rotations
 * are chained by slerp or product.
 */
#include "zorvex/collada/AnimationTracks.h"

#include <cmath>

#include "zorvex/core/CMatrix4.h"

namespace zorvex::collada::animation_track {

// ---- rotations ---------------------------------------------------------------------

namespace rotation {

// The Hamilton product a * b. The order matters, since swapping the operands flips the sign of the
// cross terms. With vectors turned as q v q^-1, the result turns by b first and then by a.
Q product(const Q& a, const Q& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Multiplies v by the conjugate of ref, which gives the turn that leads from ref to v. For a ref
// of unit length, product(relative(ref, v), ref) gives v back.
Q relative(const Q& ref, const Q& v) {
    return {ref.w * v.x - ref.x * v.w + ref.y * v.z - ref.z * v.y, ref.w * v.y - ref.y * v.w + ref.z * v.x - ref.x * v.z,
            ref.w * v.z - ref.z * v.w + ref.x * v.y - ref.y * v.x, ref.w * v.w + ref.x * v.x + ref.y * v.y + ref.z * v.z};
}

// The shortest arc; the sum of the nearly-equal case scaled to unit length.
Q slerp(Q a, const Q& b, float f) {
    core::quaternion r;
    r.slerp(core::quaternion(a.x, a.y, a.z, a.w), core::quaternion(b.x, b.y, b.z, b.w), f);
    return {r.X, r.Y, r.Z, r.W};
}

// Folds the entries one by one: each new value is mixed into the running result by its share of
// the weight so far. Weights 0.25, 0.25 and 0.5 give slerp factors 0.25 / 0.5 = 0.5 and then 0.5 /
// 1 = 0.5. The weights need not add up to 1, because only their ratios count. As slerps do not
// commute, the order of three or more entries can change the result.
Q blend(const Q* values, const float* weights, int count) {
    int i = 0;
    while (i < count && weights[i] == 0.f) ++i;
    // With no entry, or only zero weights, there is nothing to mix.
    if (i >= count) return kIdentity;
    Q current = values[i];
    float sum = weights[i];
    // A first non-zero weight of exactly 1 is taken as the whole mix, and later entries are not
    // looked at.
    if (sum == 1.f) return current;
    for (int j = i + 1; j < count; ++j) {
        if (weights[j] == 0.f) continue;
        sum = sum + weights[j];
        current = slerp(current, values[j], weights[j] / sum);
    }
    return current;
}

// Scales each rotation by its weight, as a slerp from the identity, and multiplies the parts
// together. Each new part goes on the left of the total, so the order of the entries matters.
// Unlike blend, the weights are not divided by their sum: two entries of weight 1 both count in
// full.
Q add(const Q* values, const float* weights, int count) {
    Q total = kIdentity;
    for (int i = 0; i < count; ++i) {
        const float w = weights[i];
        Q part;
        // A negative weight turns the other way: the conjugate is the inverse of a unit rotation,
        // so -0.5 gives half of the inverse turn.
        if (w > 0.f) part = slerp(kIdentity, values[i], w);
        else if (w < 0.f) part = slerp(kIdentity, Q{-values[i].x, -values[i].y, -values[i].z, values[i].w}, -w);
        else continue;
        total = product(part, total);
    }
    return total;
}

// The angle is in radians and the axis must have unit length, or the quaternion will not have it
// either. Half angles are used because a quaternion acts twice on a vector: a half turn gives w =
// cos(pi / 2), about 0.
Q ofAngle(float angle, const float* axis) {
    const float s = std::sin(angle * 0.5f);
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(angle * 0.5f)};
}

} // namespace rotation

// ---- float and morph weight ----------------------------------------------------------

namespace {

inline float keyOf(const SAnimationAccessor& acc, int sampler, int key) {
    return loadKey<float>(acc.getKeyValues(sampler).items, key);
}
// The factor is not clamped here. Keys 2 and 6 with factor 0.25 give 2 + 4 * 0.25 = 3.
inline float lerpKeys(const SAnimationAccessor& acc, int sampler, int key0, int key1, float factor) {
    const float v0 = keyOf(acc, sampler, key0);
    return v0 + (keyOf(acc, sampler, key1) - v0) * factor;
}
// The sum is not divided by the total weight: values 2 and 4 give 3 with weights 0.5 and 0.5, but
// 6 with weights 1 and 1. No entries give 0, the same as the identity value of the tracks that use
// it.
inline float weightedSum(const void* values, const float* weights, int count) {
    const float* v = static_cast<const float*>(values);
    float sum = 0.f;
    for (int i = 0; i < count; ++i) sum = sum + v[i] * weights[i];
    return sum;
}
// These helpers copy bytes, so the untyped memory needs no particular alignment.
inline void storeFloat(void* out, float v) { std::memcpy(out, &v, 4); }
inline void storeInt(void* out, std::int32_t v) { std::memcpy(out, &v, 4); }
inline std::int32_t loadInt(const void* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

void CFloatEx::getIdentityValue(void* out) const { storeFloat(out, 0.f); }
void CFloatEx::getBlendedValue(void* values, const float* weights, int count, void* out) const {
    storeFloat(out, weightedSum(values, weights, count));
}
void CFloatEx::getAddedValue(void* values, const float* weights, int count, void* out) const {
    storeFloat(out, weightedSum(values, weights, count));
}
void CFloatEx::getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* out) const {
    storeFloat(out, lerpKeys(acc, 0, key0, key1, factor));
}
// The offset from the reference key: an interpolated 3 with a reference of 2 gives 1.
void CFloatEx::getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                                void* out) const {
    storeFloat(out, lerpKeys(acc, 0, key0, key1, factor) - keyOf(acc, 0, refKey));
}
void CFloatEx::getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const {
    storeFloat(out, keyOf(acc, 0, key));
}
void CFloatEx::getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* out) const {
    storeFloat(out, keyOf(acc, 0, key) - keyOf(acc, 0, refKey));
}
void CFloatEx::applyValue(const void* value, void* target, const CApplicatorInfo*) const { std::memcpy(target, value, 4); }

void CWeightEx::getIdentityValue(void* out) const { storeFloat(out, 0.f); }
void CWeightEx::getBlendedValue(void* values, const float* weights, int count, void* out) const {
    storeFloat(out, weightedSum(values, weights, count));
}
void CWeightEx::getAddedValue(void* values, const float* weights, int count, void* out) const {
    storeFloat(out, weightedSum(values, weights, count));
}
// Writes the sum straight into the target, with the same result as blending into a buffer and then
// applying it.
void CWeightEx::applyBlendedValue(void* values, const float* weights, int count, void* target,
                                  const CApplicatorInfo*) const {
    storeFloat(target, weightedSum(values, weights, count));
}
void CWeightEx::getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* out) const {
    storeFloat(out, lerpKeys(acc, 0, key0, key1, factor));
}
// The relative forms give the plain value: the reference key has no effect.
void CWeightEx::getKeyBasedValue(const SAnimationAccessor& acc, int, int key0, int key1, float factor,
                                 void* out) const {
    storeFloat(out, lerpKeys(acc, 0, key0, key1, factor));
}
void CWeightEx::getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const {
    storeFloat(out, keyOf(acc, 0, key));
}
void CWeightEx::getKeyBasedValue(const SAnimationAccessor& acc, int, int key, void* out) const {
    storeFloat(out, keyOf(acc, 0, key));
}
void CWeightEx::applyValue(const void* value, void* target, const CApplicatorInfo*) const {
    std::memcpy(target, value, 4);
}

// ---- visibility ------------------------------------------------------------------------

namespace {

// Keys are stored as floats, and only values of 1 or more count as visible: 0.99 is hidden, and so
// is a NaN.
inline std::int32_t visibleKey(const SAnimationAccessor& acc, int key) { return keyOf(acc, 0, key) >= 1.f ? 1 : 0; }
inline void setVisible(void* node, bool visible) { static_cast<scene::ISceneNode*>(node)->setVisible(visible); }
// Whether an entry with a non-zero weight holds `value`.
inline bool anyWeighted(const void* values, const float* weights, int count, std::int32_t value) {
    const std::uint8_t* v = static_cast<const std::uint8_t*>(values);
    for (int i = 0; i < count; ++i)
        if (weights[i] != 0.f && loadInt(v + 4 * i) == value) return true;
    return false;
}

} // namespace

void CVisibilityEx::getIdentityValue(void* out) const { storeInt(out, 1); }
// Hidden wins: one hidden entry hides the result however small its weight, and with no weighted
// entry the result is visible.
void CVisibilityEx::getBlendedValue(void* values, const float* weights, int count, void* out) const {
    storeInt(out, anyWeighted(values, weights, count, 0) ? 0 : 1);
}
// Visible wins here, the reverse of blending: one weighted visible entry is enough, and with none
// the result is hidden.
void CVisibilityEx::getAddedValue(void* values, const float* weights, int count, void* out) const {
    storeInt(out, anyWeighted(values, weights, count, 1) ? 1 : 0);
}
void CVisibilityEx::applyBlendedValue(void* values, const float* weights, int count, void* target,
                                      const CApplicatorInfo*) const {
    // The node is first set to the outcome for no match and then corrected, so setVisible can run
    // twice in one call. The end state agrees with getBlendedValue.
    setVisible(target, true);
    if (anyWeighted(values, weights, count, 0)) setVisible(target, false);
}
void CVisibilityEx::applyAddedValue(void* values, const float* weights, int count, void* target,
                                    const CApplicatorInfo*) const {
    setVisible(target, false);
    if (anyWeighted(values, weights, count, 1)) setVisible(target, true);
}
// A flag has no middle state, so the value of key0 holds until the next key and the factor plays
// no part. The forms with a reference key ignore that key as well.
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& acc, int key0, int, float, void* out) const {
    storeInt(out, visibleKey(acc, key0));
}
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& acc, int, int key0, int, float, void* out) const {
    storeInt(out, visibleKey(acc, key0));
}
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const {
    storeInt(out, visibleKey(acc, key));
}
void CVisibilityEx::getKeyBasedValue(const SAnimationAccessor& acc, int, int key, void* out) const {
    storeInt(out, visibleKey(acc, key));
}
void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& acc, int key0, int, float, void* target,
                                       const CApplicatorInfo*) const {
    setVisible(target, visibleKey(acc, key0) != 0);
}
void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& acc, int, int key0, int, float, void* target) const {
    setVisible(target, visibleKey(acc, key0) != 0);
}
void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                                       const CApplicatorInfo*) const {
    setVisible(target, visibleKey(acc, key) != 0);
}
void CVisibilityEx::applyKeyBasedValue(const SAnimationAccessor& acc, int, int key, void* target) const {
    setVisible(target, visibleKey(acc, key) != 0);
}
void CVisibilityEx::applyValue(const void* value, void* target, const CApplicatorInfo*) const {
    setVisible(target, loadInt(value) != 0);
}
void CVisibilityEx::retrieveValue(const void* target, void* out) const {
    storeInt(out, static_cast<const scene::ISceneNode*>(target)->isVisible() ? 1 : 0);
}

// ---- texture transform ---------------------------------------------------------------------

namespace {

// The order used throughout: two offsets, an angle in degrees, and two factors whose neutral value
// is 1.
constexpr float kTextureIdentity[5] = {0.f, 0.f, 0.f, 1.f, 1.f};

// The five components at a time; relative to the keys at refTimeMs when given.
void textureTransformAt(const SAnimationAccessor& acc, int timeMs, const int* refTimeMs, bool interpolate,
                        float* out) {
    // Starting from a full set of values matters, because the channels below may cover only some
    // of the five components. The rest keep the default, even when a reference time is given.
    if (acc.hasDefaultValue() && acc.getDefaultValue()) std::memcpy(out, acc.getDefaultValue(), 20);
    else std::memcpy(out, kTextureIdentity, 20);
    for (int i = 0; i < acc.getChannelCount(); ++i) {
        // Channel types 105 to 109 map to components 0 to 4, so 107 lands in slot 2, the angle.
        // Other channels are skipped.
        const int c = acc.getChannelType(i) - 105;
        if (c < 0 || c > 4) continue;
        int k = 0;
        float factor = 0.f;
        // Each channel has its own keys, so the search is repeated per channel. Key k + 1 is read
        // only when the time lies between two keys.
        const bool between = acc.findKeyFrame(i, timeMs, k, factor);
        float v = interpolate && between ? lerpKeys(acc, i, k, k + 1, factor) : keyOf(acc, i, k);
        if (refTimeMs) {
            int refKey = 0;
            // The reference is the value of one key and is not interpolated, even when the value
            // at timeMs is.
            acc.findKeyNo(i, *refTimeMs, refKey);
            v = v - keyOf(acc, i, refKey);
        }
        out[c] = v;
    }
}

} // namespace

void CTextureTransformEx::getIdentityValue(void* out) const { std::memcpy(out, kTextureIdentity, 20); }
// The values array doubles as scratch space: its entries are multiplied by their weights in place,
// so the caller cannot use them again afterwards. The result is built in a local array, so out may
// overlap values.
void CTextureTransformEx::getBlendedValue(void* values, const float* weights, int count, void* out) const {
    float result[5];
    std::memcpy(result, kTextureIdentity, 20);
    float* v = static_cast<float*>(values);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 5; ++c) {
            v[5 * i + c] = v[5 * i + c] * weights[i];
            result[c] = result[c] + v[5 * i + c];
        }
    std::memcpy(out, result, 20);
}
void CTextureTransformEx::getAddedValue(void* values, const float* weights, int count, void* out) const {
    getBlendedValue(values, weights, count, out);
}
void CTextureTransformEx::getValue(const SAnimationAccessor& acc, int timeMs, void* out, int&, bool interpolate) const {
    textureTransformAt(acc, timeMs, nullptr, interpolate, static_cast<float*>(out));
}
void CTextureTransformEx::getValue(const SAnimationAccessor& acc, int refTimeMs, int timeMs, void* out, int&,
                                   bool interpolate) const {
    textureTransformAt(acc, timeMs, &refTimeMs, interpolate, static_cast<float*>(out));
}
void CTextureTransformEx::applyValue(const SAnimationAccessor& acc, int timeMs, void* target,
                                     const CApplicatorInfo* info, int&, bool interpolate) const {
    float value[5];
    textureTransformAt(acc, timeMs, nullptr, interpolate, value);
    applyValue(value, target, info);
}
void CTextureTransformEx::applyValue(const void* value, void* target, const CApplicatorInfo* info) const {
    // Without a target or an applicator info there is no parameter to set, so nothing happens.
    // Otherwise the casts below rely on the target being a material and the info being of the
    // material kind, as neither is checked.
    if (!target || !info) return;
    float v[5];
    std::memcpy(v, value, 20);
    // The angle is kept in degrees up to this point and becomes radians here, so 90 turns into
    // about 1.5708.
    const float rotation = v[2] / 180.f * 3.141596f;
    const core::CMatrix4<float> matrix = core::buildTextureTransform(
        rotation, core::vector2df(0.5f, 0.5f), core::vector2df(v[0], v[1]), core::vector2df(v[3], v[4]));
    static_cast<video::CMaterial*>(target)->setParameterMatrix(
        static_cast<const CMaterialApplicatorInfo*>(info)->getParameterID(), 0, matrix);
}

// A const object at namespace scope is visible only in its own file unless an extern declaration
// comes before it, so use from elsewhere depends on such a declaration.
const CFloatEx g_floatTrack;
const CWeightEx g_weightTrack;
const CVisibilityEx g_visibilityTrack;
const CTextureTransformEx g_textureTransformTrack;

} // namespace zorvex::collada::animation_track
