/*
 * Turns stored animation keys into values and writes them to scene nodes, lights, emitter storage
 * and materials. A key-based call decodes one or two keys from sampler 0 through the mixin,
 * interpolates them in a stack buffer and hands the finished value to the mixin's apply. For
 * blending, the getKeyBasedValue forms first fill tightly packed value records, which the blended
 * and added forms then reduce to one value with the caller's weights. The templates add no fields
 * of their own, so the accessor, target and weights come in with the call and one const instance
 * can serve many animations. The texture transform differs: it is evaluated by time, because its
 * five components lie in separate channels.
 */
#pragma once
// The animation track families and the four simple tracks.
//
// A family member is CVirtualEx over CApplyValueEx over a value type T and a
// target mixin: the mixin knows where a key is and how it decodes (float or
// quantised, whole value or one element), whether the other elements come
// from the animation's default value, and how the target is written and read
// (scene node, material parameter, light colour, emitter parameter);
// CApplyValueEx gives the value operations for T on top of it and CVirtualEx
// the one shared instance.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "zorvex/collada/IAnimationTrackEx.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CMaterial.h"

namespace zorvex::collada::animation_track {

// The element member index of a mixin that writes the whole value, and of
// one that writes its single key value into every element.
inline constexpr int kWholeValue = -1;
// Both markers are negative, so a test for Element >= 0 tells a real member index from a mode.
// Keep new modes negative as well.
inline constexpr int kEveryElement = -2;

// ---- value types -------------------------------------------------------------

template <class T>
struct SAnimationTypes;
// The primary template is declared but not defined, so a track over an unlisted value type fails
// to compile instead of getting a wrong element count.
template <>
struct SAnimationTypes<float> {
    using Element = float;
    static constexpr int N = 1;
};
// The array type serves as a tag for the element type and count: float[3] gives Element float and
// N 3.
template <int Count>
struct SAnimationTypes<float[Count]> {
    using Element = float;
    static constexpr int N = Count;
};
template <int Count>
struct SAnimationTypes<unsigned char[Count]> {
    using Element = unsigned char;
    static constexpr int N = Count;
};
// Gives the same Element and N as float[3], yet stays a distinct type, so tracks over the two are
// different classes.
template <>
struct SAnimationTypes<core::vector3d<float>> {
    using Element = float;
    static constexpr int N = 3;
};

// Element arithmetic: floats as they are; bytes modulo 256, floats turned
// into bytes by truncation keeping the low 8 bits.
template <class E>
struct SElementMath;
template <>
struct SElementMath<float> {
    static float toFloat(float v) { return v; }
    static float fromFloat(float v) { return v; }
    static float sub(float a, float b) { return a - b; }
    static float lerp(float p, float q, float f) { return p + (q - p) * f; }
};
// Byte values pass through float for weighting and come back through fromFloat.
template <>
struct SElementMath<unsigned char> {
    static float toFloat(unsigned char v) { return static_cast<float>(v); }
    static unsigned char fromFloat(float v) {
        // Out of the 64-bit range (or NaN): no integer part to keep.
        if (!(v > -9.2e18f && v < 9.2e18f)) return 0;
        // The conversion goes through a 64-bit integer because turning a negative or too large
        // float directly into a byte is undefined. 300.7 becomes 300 and then 44; -1.5 becomes -1
        // and then 255.
        return static_cast<unsigned char>(static_cast<std::int64_t>(v));
    }
    // Wraps below zero: 10 - 20 gives 246. Adding 246 to the reference 20 gives 266, which keeps
    // 10 in its low byte, so the original value comes back.
    static unsigned char sub(unsigned char a, unsigned char b) { return static_cast<unsigned char>(a - b); }
    static unsigned char lerp(unsigned char p, unsigned char q, float f) {
        // The difference is taken as a signed int so that falling values work: from 200 to 100 at
        // 0.25 gives 200 - 25 = 175.
        return fromFloat(static_cast<float>(p) + static_cast<float>(static_cast<int>(q) - static_cast<int>(p)) * f);
    }
};

// Reads one stored element by its position in an array of K. No bound is checked, so the index
// must be zero or more and inside the sampler's data; a negative one would turn into a huge
// unsigned offset.
template <class K>
inline K loadKey(const std::uint8_t* items, int index) {
    K k;
    // Copied byte by byte because the items pointer promises no alignment for K; dereferencing a
    // cast pointer could be undefined.
    std::memcpy(&k, items + sizeof(K) * static_cast<std::uint32_t>(index), sizeof(K));
    return k;
}

// Element i of key k of sampler 0 stored as K with `perKey` elements, decoded:
// quantised keys through scale[q] and offset[q].
template <class K, int PerKey>
inline float decodeKey(const SAnimationAccessor& acc, const std::uint8_t* items, int k, int i, int q) {
    // Keys are stored interleaved: with three elements per key, element 1 of key 4 is stored
    // element 4 * 3 + 1 = 13.
    const K stored = loadKey<K>(items, k * PerKey + i);
    // Float keys return before scale and offset are touched, so such an animation needs no
    // quantisation data. For other types, a stored 100 with scale 0.5 and offset -10 decodes to
    // 40.
    if constexpr (std::is_same_v<K, float>) return stored;
    else return static_cast<float>(stored) * acc.getQuantisationScale()[q] + acc.getQuantisationOffset()[q];
}
// Convenience form for mixins that read one element per key. Mixins with several elements fetch
// the item pointer once and use the form above.
template <class K, int PerKey>
inline float decodeKey(const SAnimationAccessor& acc, int k, int i, int q) {
    return decodeKey<K, PerKey>(acc, acc.getKeyValues(0).items, k, i, q);
}

// ---- element-vector values -----------------------------------------------------

template <class T, class Mixin>
class CApplyValueEx : public CAnimationTrackEx {
public:
    using E = typename SAnimationTypes<T>::Element;
    static constexpr int N = SAnimationTypes<T>::N;
    // The mixin's member index or mode. It selects the branches below at compile time, so the
    // mixin's key function must write N elements for kWholeValue and exactly one otherwise.
    static constexpr int C = Mixin::component;
    using M = SElementMath<E>;

    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using IAnimationTrackEx::applyAddedValue;
    using IAnimationTrackEx::applyBlendedValue;
    using IAnimationTrackEx::getAddedValue;
    using IAnimationTrackEx::getBlendedValue;

    // Also the stride between records in the arrays given to the blended and added forms: 12 bytes
    // for a float vector, 3 for a three-byte colour. The using-declarations above are needed
    // because overriding one overload hides the inherited ones of the same name.
    int getValueSize() const override { return static_cast<int>(sizeof(E) * N); }
    // All bits zero is zero for floats and bytes alike, which is the neutral value when results
    // are summed.
    void getIdentityValue(void* out) const override { std::memset(out, 0, sizeof(E) * N); }
    // Expects count packed records of N elements in values, and one weight per record. The array
    // is read but not changed, although the pointer is not const.
    void getBlendedValue(void* values, const float* weights, int count, void* out) const override {
        combine(static_cast<const E*>(values), weights, count, static_cast<E*>(out));
    }
    void getAddedValue(void* values, const float* weights, int count, void* out) const override {
        combine(static_cast<const E*>(values), weights, count, static_cast<E*>(out));
    }
    // Combines into a local array first, so the target sees one complete write. This matters for
    // targets that are reached through a setter, not through plain memory.
    void applyBlendedValue(void* values, const float* weights, int count, void* target,
                           const CApplicatorInfo* info) const override {
        E v[N];
        combine(static_cast<const E*>(values), weights, count, v);
        Mixin::apply(v, target, info);
    }
    void applyAddedValue(void* values, const float* weights, int count, void* target,
                         const CApplicatorInfo* info) const override {
        applyBlendedValue(values, weights, count, target, info);
    }

    // Interpolates between two decoded keys. The factor is not clamped: 0 yields key0, 1 yields
    // key1, and values outside that range extrapolate. Both key indices must be valid even when
    // the factor selects just one of them.
    void getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* out) const override {
        E* o = static_cast<E*>(out);
        if constexpr (C == kWholeValue) {
            E v0[N], v1[N];
            Mixin::key(acc, key0, v0);
            Mixin::key(acc, key1, v1);
            const float rest = 1.f - factor;
            for (int i = 0; i < N; ++i) {
                // The sum stays in float and is converted once for each element, so bytes lose
                // their fraction a single time: 10 and 13 at 0.5 give 11.5, stored as 11.
                float sum = 0.f;
                sum = sum + rest * M::toFloat(v0[i]);
                sum = sum + factor * M::toFloat(v1[i]);
                o[i] = M::fromFloat(sum);
            }
        } else {
            // A single-component track interpolates its one number, and complete then places it in
            // the full vector.
            complete(acc, M::lerp(element(acc, key0), element(acc, key1), factor), o);
        }
    }
    // Gives the interpolated value as a difference from the reference key, for additive use.
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                          void* out) const override {
        E* o = static_cast<E*>(out);
        if constexpr (C == kWholeValue) {
            E v0[N], v1[N], r[N];
            Mixin::key(acc, key0, v0);
            Mixin::key(acc, key1, v1);
            Mixin::key(acc, refKey, r);
            // The reference is taken away after interpolation: floats 2 and 6 at 0.25 give 3, and
            // with a reference of 1 the result is 2.
            for (int i = 0; i < N; ++i) o[i] = M::sub(M::lerp(v0[i], v1[i], factor), r[i]);
        } else {
            // Decoded once and kept, since it is subtracted from both keys before they are
            // interpolated.
            const E r = element(acc, refKey);
            complete(acc, M::lerp(M::sub(element(acc, key0), r), M::sub(element(acc, key1), r), factor), o);
        }
    }
    // Used when no interpolation is wanted. A whole-value mixin decodes straight into the caller's
    // buffer, which must hold N elements.
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override {
        E* o = static_cast<E*>(out);
        if constexpr (C == kWholeValue) Mixin::key(acc, key, o);
        else complete(acc, element(acc, key), o);
    }
    // The difference of two keys without interpolation. With key equal to refKey a float result is
    // zero, the same as the identity value.
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* out) const override {
        E* o = static_cast<E*>(out);
        if constexpr (C == kWholeValue) {
            E v[N], r[N];
            Mixin::key(acc, key, v);
            Mixin::key(acc, refKey, r);
            for (int i = 0; i < N; ++i) o[i] = M::sub(v[i], r[i]);
        } else {
            complete(acc, M::sub(element(acc, key), element(acc, refKey)), o);
        }
    }

    void applyKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* target,
                            const CApplicatorInfo* info) const override {
        // The zeros matter for component tracks: without a default value, complete sets one
        // element and leaves the rest as they were, so an uninitialised buffer would send garbage
        // to the target. An X track with key 5 then writes (5, 0, 0).
        E v[N] = {};
        getKeyBasedValue(acc, key0, key1, factor, v);
        Mixin::apply(v, target, info);
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                            const CApplicatorInfo* info) const override {
        // Zeroed for the same reason as in the two-key form.
        E v[N] = {};
        getKeyBasedValue(acc, key, v);
        Mixin::apply(v, target, info);
    }
    // The relative apply forms would write over an object that is no plain
    // value: they do nothing for such targets.
    void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                            void* target) const override {
        // The target doubles as the output buffer, so it must be laid out as N elements. Unlike
        // the absolute forms, a component track without a default value keeps the target's present
        // values in the other elements here.
        if constexpr (Mixin::plainTarget) getKeyBasedValue(acc, refKey, key0, key1, factor, target);
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* target) const override {
        if constexpr (Mixin::plainTarget) getKeyBasedValue(acc, refKey, key, target);
    }
    // Writes a value computed earlier, for example by getKeyBasedValue. The source must hold
    // getValueSize() bytes; copying it first removes any alignment demand on it.
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override {
        E v[N];
        std::memcpy(v, value, sizeof v);
        Mixin::apply(v, target, info);
    }
    // The reverse of applyValue as far as the mixin supports it; a mixin with an empty retrieve
    // leaves out unchanged.
    void retrieveValue(const void* target, void* out) const override { Mixin::retrieve(target, static_cast<E*>(out)); }
    SKeyLayout getKeyLayout() const override { return Mixin::layout(); }

private:
    // For mixins that write one element per key. A whole-value mixin would write N elements past
    // the single local, which is why the calls sit in the branches for the other modes.
    static E element(const SAnimationAccessor& acc, int key) {
        E e;
        Mixin::key(acc, key, &e);
        return e;
    }
    // Places the computed element: the default value's other elements when
    // the animation has one, the caller's otherwise.
    static void complete(const SAnimationAccessor& acc, E e, E* out) {
        // The one number fills the vector, so the default value is not consulted in this mode.
        if constexpr (C == kEveryElement) {
            for (int i = 0; i < N; ++i) out[i] = e;
        } else {
            // Must come before out[C] is set, or the default would overwrite the animated element.
            // The default block has to hold all N elements, although the track drives one of them:
            // default (1, 2, 3) with a Y key of 9 gives (1, 9, 3).
            if (acc.hasDefaultValue() && acc.getDefaultValue()) std::memcpy(out, acc.getDefaultValue(), sizeof(E) * N);
            out[C] = e;
        }
    }
    // Blend and add alike: one value as it is, otherwise the weighted sum.
    static void combine(const E* values, const float* weights, int count, E* out) {
        // A lone value is copied and its weight ignored, so a weight of 0.3 still yields the full
        // value. It also spares bytes the trip through float.
        if (count == 1) {
            std::memcpy(out, values, sizeof(E) * N);
            return;
        }
        // Summing in float keeps fractions until the end: bytes 3 and 3 at 0.5 each give 3, while
        // rounding each term would give 2. Weights are not normalised, so they should add up to 1
        // for a true blend. A count of zero leaves all zeros.
        float sum[N] = {};
        for (int k = 0; k < count; ++k)
            for (int i = 0; i < N; ++i) sum[i] = sum[i] + weights[k] * M::toFloat(values[k * N + i]);
        for (int i = 0; i < N; ++i) out[i] = M::fromFloat(sum[i]);
    }
};

// ---- rotations -------------------------------------------------------------------

namespace rotation {
// Four packed floats in the order x, y, z, w. Values are copied to and from raw 16-byte records,
// so neither the order nor the size may change.
struct Q {
    float x, y, z, w;
};
inline constexpr Q kIdentity{0.f, 0.f, 0.f, 1.f};
Q product(const Q& a, const Q& b);
// The reference comes first, then the rotation to express against it; swapping the arguments would
// still compile.
Q relative(const Q& ref, const Q& v);
// Used by the relative two-key form of the rotation tracks; the absolute form interpolates through
// blend or through the angle.
Q slerp(Q a, const Q& b, float f);
// Serves both for mixing whole animations and for interpolating two neighbouring keys with the
// weights 1 - f and f.
Q blend(const Q* values, const float* weights, int count);
Q add(const Q* values, const float* weights, int count);
// The axis points to three floats and the angle is in radians.
Q ofAngle(float angle, const float* axis);
} // namespace rotation

// Rotations cannot be summed element by element like vectors, so this specialisation replaces the
// arithmetic with the quaternion functions above. Blending and adding are separate operations
// here, unlike in the general template. Its target is a scene node.
template <class Mixin>
class CApplyValueEx<core::quaternion, Mixin> : public CAnimationTrackEx {
public:
    using Q = rotation::Q;
    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using IAnimationTrackEx::applyAddedValue;
    using IAnimationTrackEx::applyBlendedValue;
    using IAnimationTrackEx::getAddedValue;
    using IAnimationTrackEx::getBlendedValue;

    int getValueSize() const override { return 16; }
    // No rotation is (0, 0, 0, 1); four zeros, as the general template would write, are not a
    // rotation at all.
    void getIdentityValue(void* out) const override { store(out, rotation::kIdentity); }
    // The records are read in place as Q, so the array must be aligned for floats and spaced by 16
    // bytes.
    void getBlendedValue(void* values, const float* weights, int count, void* out) const override {
        store(out, rotation::blend(static_cast<const Q*>(values), weights, count));
    }
    void getAddedValue(void* values, const float* weights, int count, void* out) const override {
        store(out, rotation::add(static_cast<const Q*>(values), weights, count));
    }
    void applyBlendedValue(void* values, const float* weights, int count, void* target,
                           const CApplicatorInfo*) const override {
        set(target, rotation::blend(static_cast<const Q*>(values), weights, count));
    }
    void applyAddedValue(void* values, const float* weights, int count, void* target,
                         const CApplicatorInfo*) const override {
        set(target, rotation::add(static_cast<const Q*>(values), weights, count));
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* out) const override {
        store(out, between(acc, key0, key1, factor));
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                          void* out) const override {
        // The two keys are interpolated first and the reference is applied to the result. Angle
        // tracks take this path as well, since their key function already returns a quaternion.
        store(out, rotation::relative(Mixin::key(acc, refKey),
                                      rotation::slerp(Mixin::key(acc, key0), Mixin::key(acc, key1), factor)));
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override {
        store(out, Mixin::key(acc, key));
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* out) const override {
        store(out, rotation::relative(Mixin::key(acc, refKey), Mixin::key(acc, key)));
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* target,
                            const CApplicatorInfo*) const override {
        set(target, between(acc, key0, key1, factor));
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target, const CApplicatorInfo*) const override {
        set(target, Mixin::key(acc, key));
    }
    // A scene node is no plain value: the relative apply forms do nothing.
    void applyKeyBasedValue(const SAnimationAccessor&, int, int, int, float, void*) const override {}
    void applyKeyBasedValue(const SAnimationAccessor&, int, int, void*) const override {}
    void applyValue(const void* value, void* target, const CApplicatorInfo*) const override {
        Q q;
        std::memcpy(&q, value, sizeof q);
        set(target, q);
    }
    // Copies member by member into Q, so the record's order does not depend on how
    // core::quaternion lays out its members.
    void retrieveValue(const void* target, void* out) const override {
        const core::quaternion& r = static_cast<const scene::ISceneNode*>(target)->getRotation();
        store(out, Q{r.X, r.Y, r.Z, r.W});
    }
    SKeyLayout getKeyLayout() const override { return Mixin::layout(); }

private:
    static Q between(const SAnimationAccessor& acc, int key0, int key1, float factor) {
        if constexpr (Mixin::angleKeys) {
            const float a0 = Mixin::angle(acc, key0), a1 = Mixin::angle(acc, key1);
            // The angle itself is interpolated, so the node turns the way the keys say, even past
            // half a turn: 0 and 6 radians at 0.5 give 3 radians about the same axis.
            return rotation::ofAngle(a0 + (a1 - a0) * factor, Mixin::axis(acc));
        } else {
            const Q pair[2] = {Mixin::key(acc, key0), Mixin::key(acc, key1)};
            // The weights add up to 1 for every factor, so key0 alone counts at 0 and key1 alone
            // at 1.
            const float weights[2] = {1.f - factor, factor};
            return rotation::blend(pair, weights, 2);
        }
    }
    static void store(void* out, const Q& q) { std::memcpy(out, &q, sizeof q); }
    // The void pointer must have been made from an ISceneNode pointer. One made from a derived
    // class pointer may hold another address, and the cast back cannot correct that.
    static void set(void* target, const Q& q) {
        static_cast<scene::ISceneNode*>(target)->setRotation(core::quaternion(q.x, q.y, q.z, q.w));
    }
};

// ---- the shared instance -------------------------------------------------------

template <class X>
class CVirtualEx final : public X {
public:
    // Built on the first call, which C++ makes thread-safe, and kept until the program ends;
    // callers must not delete it. Each mixin and key type combination is a class of its own and so
    // has its own instance.
    static const CVirtualEx& getInstance() {
        static const CVirtualEx instance;
        return instance;
    }
};

// ---- scene-node mixins -----------------------------------------------------------

// Writes a whole vector through the node's position or scale setter.
struct SNodePosition {
    // Needs three floats even when one axis is animated, because the setter takes the whole
    // vector.
    static void set(void* node, const float* v) {
        static_cast<scene::ISceneNode*>(node)->setPosition(core::vector3df(v[0], v[1], v[2]));
    }
    // Returns the node's own reference, so the values must be copied out before the node changes.
    static const core::vector3df& get(const void* node) {
        return static_cast<const scene::ISceneNode*>(node)->getPosition();
    }
};
struct SNodeScale {
    static void set(void* node, const float* v) {
        static_cast<scene::ISceneNode*>(node)->setScale(core::vector3df(v[0], v[1], v[2]));
    }
    static const core::vector3df& get(const void* node) {
        return static_cast<const scene::ISceneNode*>(node)->getScale();
    }
};

// K is the stored key type and Access selects the node property, so position and scale share one
// decoder.
template <class K, class Access>
struct CSceneNodeVectorMixin {
    static constexpr int component = kWholeValue;
    // The node is changed through its setters, so the relative apply forms, which write into raw
    // memory, are switched off.
    static constexpr bool plainTarget = false;
    static void key(const SAnimationAccessor& acc, int k, float* out) {
        const std::uint8_t* items = acc.getKeyValues(0).items;
        // The axis number is also the quantisation index, since each axis has its own scale and
        // offset. Key 2 reads the stored elements 6, 7 and 8.
        for (int i = 0; i < 3; ++i) out[i] = decodeKey<K, 3>(acc, items, k, i, i);
    }
    static void apply(const float* v, void* target, const CApplicatorInfo*) { Access::set(target, v); }
    static void retrieve(const void* target, float* out) {
        const core::vector3df& v = Access::get(target);
        out[0] = v.X;
        out[1] = v.Y;
        out[2] = v.Z;
    }
    // Has to agree with key: the element size, three elements per key and three scale and offset
    // pairs. The 0 fits a whole-value track, which takes nothing from the default value.
    static SKeyLayout layout() { return {sizeof(K), 3, 3, 0, false}; }
};

// One component per key, stored as K; quantised through scale[0], offset[0].
template <class K, int Index, class Access>
struct CSceneNodeComponentEx {
    static constexpr int component = Index;
    static constexpr bool plainTarget = false;
    // Key k is simply the k-th stored number. The quantisation index is 0 whichever axis is
    // driven, because the channel holds one component.
    static void key(const SAnimationAccessor& acc, int k, float* out) { *out = decodeKey<K, 1>(acc, k, 0, 0); }
    static void apply(const float* v, void* target, const CApplicatorInfo*) { Access::set(target, v); }
    // Reads back the whole vector, not just the animated axis, so the result has the full value
    // size.
    static void retrieve(const void* target, float* out) { CSceneNodeVectorMixin<K, Access>::retrieve(target, out); }
    // One element and one quantisation pair per key; 12 is the size in bytes of the three-float
    // default value that complete copies.
    static SKeyLayout layout() { return {sizeof(K), 1, 1, 12, false}; }
};

template <class K>
using CSceneNodePositionMixin = CSceneNodeVectorMixin<K, SNodePosition>;
template <class K>
using CSceneNodeScaleMixin = CSceneNodeVectorMixin<K, SNodeScale>;
template <class K>
using CSceneNodePositionXEx = CSceneNodeComponentEx<K, 0, SNodePosition>;
template <class K>
using CSceneNodePositionYEx = CSceneNodeComponentEx<K, 1, SNodePosition>;
template <class K>
using CSceneNodePositionZEx = CSceneNodeComponentEx<K, 2, SNodePosition>;
template <class K>
using CSceneNodeScaleXEx = CSceneNodeComponentEx<K, 0, SNodeScale>;
template <class K>
using CSceneNodeScaleYEx = CSceneNodeComponentEx<K, 1, SNodeScale>;
template <class K>
using CSceneNodeScaleZEx = CSceneNodeComponentEx<K, 2, SNodeScale>;
// Resolves to ComponentEx itself and ignores Index and K, so using this name creates no new track
// class and no second instance.
template <class ComponentEx, int Index, class K>
using CSceneNodePositionComponentMixin = ComponentEx;
template <class ComponentEx, int Index, class K>
using CSceneNodeScaleComponentMixin = ComponentEx;

template <class Mixin>
using CVectorTrack = CVirtualEx<CApplyValueEx<core::vector3d<float>, Mixin>>;
template <class K>
using CPositionTrack = CVectorTrack<CSceneNodePositionMixin<K>>;
template <class K>
using CScaleTrack = CVectorTrack<CSceneNodeScaleMixin<K>>;
// With Index 0 this is the same type as a vector track over CSceneNodePositionXEx<K>, so both
// spellings reach the same shared instance.
template <class K, int Index>
using CPositionComponentTrack = CVectorTrack<CSceneNodeComponentEx<K, Index, SNodePosition>>;
template <class K, int Index>
using CScaleComponentTrack = CVectorTrack<CSceneNodeComponentEx<K, Index, SNodeScale>>;

// Quaternion keys: x, y, z, w stored as K, quantised per component; not normalised.
template <class K>
struct CSceneNodeQuaternionMixin {
    // Tells the interpolation that the keys are quaternions, to be blended as such.
    static constexpr bool angleKeys = false;
    static rotation::Q key(const SAnimationAccessor& acc, int k) {
        const std::uint8_t* items = acc.getKeyValues(0).items;
        // Each component has its own scale and offset; key 2 reads the stored elements 8 to 11.
        return {decodeKey<K, 4>(acc, items, k, 0, 0), decodeKey<K, 4>(acc, items, k, 1, 1),
                decodeKey<K, 4>(acc, items, k, 2, 2), decodeKey<K, 4>(acc, items, k, 3, 3)};
    }
    static SKeyLayout layout() { return {sizeof(K), 4, 4, 0, false}; }
};

// One angle (radians) per key about the axis of the default value (the zero
// axis without one).
template <class K>
struct CSceneNodeQuaternionAngleMixin {
    static constexpr bool angleKeys = true;
    static float angle(const SAnimationAccessor& acc, int k) { return decodeKey<K, 1>(acc, k, 0, 0); }
    // The axis is shared by all keys of the animation, which is what lets two keys be interpolated
    // by angle alone.
    static const float* axis(const SAnimationAccessor& acc) {
        // Static so that the returned pointer stays valid after the call.
        static const float none[3] = {0.f, 0.f, 0.f};
        if (!acc.hasDefaultValue() || !acc.getDefaultValue()) return none;
        // The default value is read in place, so it must be aligned for floats and hold at least
        // the three axis components.
        return reinterpret_cast<const float*>(acc.getDefaultValue());
    }
    // Offers the same interface as the quaternion mixin, so the single-key and relative forms need
    // no special case for angles.
    static rotation::Q key(const SAnimationAccessor& acc, int k) { return rotation::ofAngle(angle(acc, k), axis(acc)); }
    // One quantised angle per key; 12 is the size in bytes of the axis taken from the default
    // value.
    static SKeyLayout layout() { return {sizeof(K), 1, 1, 12, false}; }
};

template <class K>
using CQuaternionTrack = CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionMixin<K>>>;
template <class K>
using CAngleTrack = CVirtualEx<CApplyValueEx<core::quaternion, CSceneNodeQuaternionAngleMixin<K>>>;

// ---- light colour and emitter parameters -------------------------------------------

// Bytes r, g, b per key; written as the light's diffuse colour.
template <class K>
struct CLightColorMixin {
    static constexpr int component = kWholeValue;
    static constexpr bool plainTarget = false;
    // Keys are packed without padding, so key 2 starts at byte 6. The stored type is taken as a
    // byte whatever K is.
    static void key(const SAnimationAccessor& acc, int k, unsigned char* out) {
        std::memcpy(out, acc.getKeyValues(0).items + 3 * static_cast<std::uint32_t>(k), 3);
    }
    static void apply(const unsigned char* v, void* target, const CApplicatorInfo*) {
        video::SColorf& diffuse = static_cast<video::CLight*>(target)->DiffuseColor;
        // Maps 0 to 255 onto 0 to 1: a byte of 51 becomes 0.2.
        diffuse.r = static_cast<float>(v[0]) / 255.f;
        diffuse.g = static_cast<float>(v[1]) / 255.f;
        diffuse.b = static_cast<float>(v[2]) / 255.f;
        // Keys carry no alpha, so it is set to opaque on each write and any earlier value is lost.
        diffuse.a = 1.f;
    }
    // Converts back by truncation, so a colour of 0.5 gives 127. Alpha is not part of the value.
    static void retrieve(const void* target, unsigned char* out) {
        const video::SColorf& diffuse = static_cast<const video::CLight*>(target)->DiffuseColor;
        out[0] = SElementMath<unsigned char>::fromFloat(diffuse.r * 255.f);
        out[1] = SElementMath<unsigned char>::fromFloat(diffuse.g * 255.f);
        out[2] = SElementMath<unsigned char>::fromFloat(diffuse.b * 255.f);
    }
    static SKeyLayout layout() { return {1, 3, 0, 0, false}; }
};

// Three consecutive floats of a particle system's parameter storage.
template <class K>
struct CEmitter3dParamMixin {
    static constexpr int component = kWholeValue;
    // The target is raw float storage, so the relative forms may write straight into it.
    static constexpr bool plainTarget = true;
    static void key(const SAnimationAccessor& acc, int k, float* out) {
        // Stored numbers are used as they are, with no scale or offset.
        for (int i = 0; i < 3; ++i) out[i] = loadKey<K>(acc.getKeyValues(0).items, 3 * k + i);
    }
    // Copies three floats, so the target must have 12 writable bytes.
    static void apply(const float* v, void* target, const CApplicatorInfo*) { std::memcpy(target, v, 12); }
    static void retrieve(const void* target, float* out) { std::memcpy(out, target, 12); }
    static SKeyLayout layout() { return {4, 3, 0, 0, false}; }
};

template <class K, int Index>
struct CEmitter3dParamComponentEx {
    static constexpr int component = Index;
    static constexpr bool plainTarget = true;
    // Holds one number per key; its place in the vector is decided later by Index, in the value
    // template.
    static void key(const SAnimationAccessor& acc, int k, float* out) { *out = loadKey<K>(acc.getKeyValues(0).items, k); }
    // Writes all three floats although one is animated, so the target must point to the first of
    // the three and not to the animated one. The other two come from the default value, or are
    // zero without one.
    static void apply(const float* v, void* target, const CApplicatorInfo*) { std::memcpy(target, v, 12); }
    static void retrieve(const void* target, float* out) { std::memcpy(out, target, 12); }
    static SKeyLayout layout() { return {4, 1, 0, 12, false}; }
};
template <class K>
using CEmitter3dParamXEx = CEmitter3dParamComponentEx<K, 0>;
template <class K>
using CEmitter3dParamYEx = CEmitter3dParamComponentEx<K, 1>;
template <class K>
using CEmitter3dParamZEx = CEmitter3dParamComponentEx<K, 2>;

using CLightColorTrack = CVirtualEx<CApplyValueEx<unsigned char[3], CLightColorMixin<unsigned char>>>;
using CEmitterTrack = CVectorTrack<CEmitter3dParamMixin<float>>;
template <int Index>
using CEmitterComponentTrack = CVectorTrack<CEmitter3dParamComponentEx<float, Index>>;

// ---- material parameters -------------------------------------------------------------

// Writes N elements into a material parameter: floats through the setter
// of their count, bytes as one colour (a missing alpha byte 255).
template <class E, int N>
struct SMaterialSetParam {
    // The element count picks the setter at compile time. Any float count other than 1 to 3 ends
    // in the four-component setter, which reads four floats.
    static void set(video::CMaterial* material, std::uint16_t id, const E* v) {
        if constexpr (std::is_same_v<E, float>) {
            if constexpr (N == 1) material->setParameterFromFloat(id, 0, v[0]);
            else if constexpr (N == 2) material->setParameterFromVector2(id, 0, v);
            else if constexpr (N == 3) material->setParameterFromVector3(id, 0, v);
            else material->setParameterFromVector4(id, 0, v);
        } else {
            // Alpha starts at 255 and is replaced when four bytes are given: 10, 20, 30 becomes
            // 10, 20, 30, 255. N must not exceed 4, or the copy would overrun the array.
            unsigned char bytes[4] = {0, 0, 0, 255};
            std::memcpy(bytes, v, N);
            std::uint32_t word;
            // The colour word is formed from the bytes in memory order, so their order in the key
            // data must match the colour's own layout.
            std::memcpy(&word, bytes, 4);
            material->setParameterColor(id, 0, video::SColor(word));
        }
    }
};

// E elements, N of them; Element the member index (kWholeValue: N per key;
// otherwise one per key); keys stored as KeyE, used as stored.
template <class E, int N, class Policy, int Element, class KeyE>
struct CMixin {
    static constexpr int component = Element;
    static constexpr bool plainTarget = false;
    // A four-float parameter has 4 elements per key when animated whole, and 1 when a single
    // member or every member is driven by one number.
    static constexpr int perKey = Element == kWholeValue ? N : 1;
    static void key(const SAnimationAccessor& acc, int k, E* out) {
        // A raw copy without conversion or quantisation, so KeyE must have the same representation
        // as E. For three floats per key, key 2 starts at byte 24.
        std::memcpy(out, acc.getKeyValues(0).items + sizeof(KeyE) * perKey * static_cast<std::uint32_t>(k),
                    sizeof(KeyE) * perKey);
    }
    static void apply(const E* v, void* target, const CApplicatorInfo* info) {
        // The parameter to write is known through info alone, so without it, or without a
        // material, nothing is changed.
        if (!info || !target) return;
        Policy::set(static_cast<video::CMaterial*>(target),
                    static_cast<const CMaterialApplicatorInfo*>(info)->getParameterID(), v);
    }
    // Material values are not read back; the caller's buffer keeps what it held.
    static void retrieve(const void*, E*) {}
    static SKeyLayout layout() {
        return {sizeof(KeyE), static_cast<std::uint8_t>(perKey), 0,
                static_cast<std::uint8_t>(Element >= 0 ? sizeof(E) * N : 0), false};
    }
};

// Uses the element type as the key type too, which satisfies the raw copy in CMixin::key. Without
// a member index the whole parameter is animated.
template <class T, int Element = kWholeValue>
using CMaterialTrack =
    CVirtualEx<CApplyValueEx<T, CMixin<typename SAnimationTypes<T>::Element, SAnimationTypes<T>::N,
                                       SMaterialSetParam<typename SAnimationTypes<T>::Element, SAnimationTypes<T>::N>,
                                       Element, typename SAnimationTypes<T>::Element>>>;

// ---- the simple tracks ---------------------------------------------------------------

// One float per key into a float target; relative forms subtract the reference key.
class CFloatEx : public CAnimationTrackEx {
public:
    using CAnimationTrackEx::getKeyBasedValue;
    using IAnimationTrackEx::getAddedValue;
    using IAnimationTrackEx::getBlendedValue;
    using IAnimationTrackEx::applyValue;
    int getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(void* values, const float* weights, int count, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                          void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* out) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    // One plain float per key, with no quantisation pair and no default value.
    SKeyLayout getKeyLayout() const override { return {4, 1, 0, 0, false}; }
};

// One morph-target weight; the reference key has no effect.
class CWeightEx : public CAnimationTrackEx {
public:
    using CAnimationTrackEx::getKeyBasedValue;
    using IAnimationTrackEx::applyBlendedValue;
    using IAnimationTrackEx::getAddedValue;
    using IAnimationTrackEx::getBlendedValue;
    using IAnimationTrackEx::applyValue;
    int getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(void* values, const float* weights, int count, void* out) const override;
    // The blended form is overridden here but the added form is not, so adding weights onto a
    // target goes through the inherited implementation.
    void applyBlendedValue(void* values, const float* weights, int count, void* target,
                           const CApplicatorInfo* info) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                          void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* out) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    SKeyLayout getKeyLayout() const override { return {4, 1, 0, 0, false}; }
};

// A scene node's visibility: a key is visible at 1.0 or more; two-key forms
// use the first key.
class CVisibilityEx : public CAnimationTrackEx {
public:
    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using IAnimationTrackEx::applyAddedValue;
    using IAnimationTrackEx::applyBlendedValue;
    using IAnimationTrackEx::getAddedValue;
    using IAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::applyValue;
    int getValueSize() const override { return 4; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(void* values, const float* weights, int count, void* out) const override;
    void applyBlendedValue(void* values, const float* weights, int count, void* target,
                           const CApplicatorInfo* info) const override;
    void applyAddedValue(void* values, const float* weights, int count, void* target,
                         const CApplicatorInfo* info) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                          void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override;
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* out) const override;
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* target,
                            const CApplicatorInfo* info) const override;
    // The relative apply forms are overridden as well, so they do not depend on the inherited
    // behaviour for a target that is a node and not a plain value.
    void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                            void* target) const override;
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                            const CApplicatorInfo* info) const override;
    void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* target) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    void retrieveValue(const void* target, void* out) const override;
    SKeyLayout getKeyLayout() const override { return {4, 1, 0, 0, false}; }
};

// A material's texture matrix from five components (translation u, v,
// rotation in degrees, scale u, v), one channel each (target types 105 to
// 109); components without a channel keep the default value, or the
// identity (0, 0, 0, 1, 1) without one.
class CTextureTransformEx : public CAnimationTrackEx {
public:
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::getValue;
    using IAnimationTrackEx::getAddedValue;
    using IAnimationTrackEx::getBlendedValue;
    // Five floats of 4 bytes each, in the order translation u, v, rotation, scale u, v.
    int getValueSize() const override { return 20; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, const float* weights, int count, void* out) const override;
    void getAddedValue(void* values, const float* weights, int count, void* out) const override;
    // The key-based forms do nothing: a key index belongs to one channel, while a full value needs
    // up to five. They leave out untouched, so callers must use the time-based forms below.
    void getKeyBasedValue(const SAnimationAccessor&, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, int, void*) const override {}
    // Takes a time in milliseconds in place of key indices, so keys can be looked up for each
    // component's channel. keyHint is passed by reference and must be a variable the caller keeps.
    void getValue(const SAnimationAccessor& acc, int timeMs, void* out, int& keyHint, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info, int& keyHint,
                    bool interpolate) const override;
    void applyValue(const void* value, void* target, const CApplicatorInfo* info) const override;
    // The form with a reference time, the counterpart of the reference key in the other tracks.
    void getValue(const SAnimationAccessor& acc, int refTimeMs, int timeMs, void* out, int& keyHint,
                  bool interpolate) const override;
    // The components cannot be read back from the material here, so out is left as it was.
    void retrieveValue(const void*, void*) const override {}
    // 20 is the size in bytes of the five-float default value. This is the one layout in these
    // tracks whose last entry is true.
    SKeyLayout getKeyLayout() const override { return {4, 1, 0, 20, true}; }
};

// The simple tracks have one named object each in place of getInstance. extern is required because
// a const object at namespace scope would otherwise be private to each source file.
extern const CFloatEx g_floatTrack;
extern const CWeightEx g_weightTrack;
extern const CVisibilityEx g_visibilityTrack;
extern const CTextureTransformEx g_textureTransformTrack;

} // namespace zorvex::collada::animation_track
