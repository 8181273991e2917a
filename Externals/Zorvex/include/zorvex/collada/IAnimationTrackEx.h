#pragma once
// The animation track interface: a stateless object that knows how one kind
// of animated value is stored, decoded, interpolated, combined and written
// into its target. The generic base turns a time into a key-based operation.
// All evaluation state (key hint, search cache, buffers, target) is the
// caller's; tracks never allocate and check nothing: the loader checks key
// data against getKeyLayout before any track reads it.
#include <cstdint>

#include "zorvex/collada/SAnimationAccessor.h"

namespace zorvex::collada {

namespace animation_track {

// Extra addressing handed to the apply operations.
class CApplicatorInfo {
public:
    virtual ~CApplicatorInfo() = default;
    virtual CApplicatorInfo* clone() const = 0;
};

// Names one material parameter: its name and, in the low 16 bits of the
// second word, its id in the material's renderer (0xffff: none).
class CMaterialApplicatorInfo : public CApplicatorInfo {
public:
    explicit CMaterialApplicatorInfo(const char* name = nullptr, std::uint32_t parameter = 0xffff)
        : m_name(name), m_parameter(parameter) {}
    CApplicatorInfo* clone() const override { return new CMaterialApplicatorInfo(*this); }
    const char* getName() const { return m_name; }
    std::uint16_t getParameterID() const { return static_cast<std::uint16_t>(m_parameter & 0xffff); }
    void setParameter(const char* name, std::uint32_t parameter) {
        m_name = name;
        m_parameter = parameter;
    }

private:
    const char* m_name;
    std::uint32_t m_parameter;
};

} // namespace animation_track

using animation_track::CApplicatorInfo;

class IAnimationTrackEx {
public:
    virtual ~IAnimationTrackEx() = default;

    virtual int getValueSize() const = 0;
    virtual void getIdentityValue(void* out) const = 0;
    virtual void getBlendedValue(void* values, const float* weights, int count, void* out) const = 0;
    virtual void getAddedValue(void* values, const float* weights, int count, void* out) const = 0;
    virtual void applyBlendedValue(void* /*values*/, const float* /*weights*/, int /*count*/, void* /*target*/,
                                   const CApplicatorInfo* /*info*/) const {}
    virtual void applyAddedValue(void* /*values*/, const float* /*weights*/, int /*count*/, void* /*target*/,
                                 const CApplicatorInfo* /*info*/) const {}
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor,
                                  void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                                  void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* out) const = 0;
    // The weighted forms: no track of this engine gives them a body.
    virtual void getBlendedValue(void*, const float*, int, void*, float /*weight*/) const {}
    virtual void getAddedValue(void*, const float*, int, void*, float /*weight*/) const {}
    virtual void getKeyBasedValue(const SAnimationAccessor&, int, int, float, void*, float /*weight*/) const {}
    virtual void getKeyBasedValue(const SAnimationAccessor&, int, void*, float /*weight*/) const {}
    // The apply forms compute straight into target unless a track overrides them.
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int key0, int key1, float factor, void* target,
                                    const CApplicatorInfo* /*info*/) const {
        getKeyBasedValue(acc, key0, key1, factor, target);
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key0, int key1, float factor,
                                    void* target) const {
        getKeyBasedValue(acc, refKey, key0, key1, factor, target);
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                                    const CApplicatorInfo* /*info*/) const {
        getKeyBasedValue(acc, key, target);
    }
    virtual void applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, void* target) const {
        getKeyBasedValue(acc, refKey, key, target);
    }
    virtual void applyBlendedValue(void*, const float*, int, void*, const CApplicatorInfo*, float /*weight*/) const {}
    virtual void applyAddedValue(void*, const float*, int, void*, const CApplicatorInfo*, float /*weight*/) const {}
    virtual void applyKeyBasedValue(const SAnimationAccessor&, int, int, float, void*, const CApplicatorInfo*,
                                    float /*weight*/) const {}
    virtual void applyKeyBasedValue(const SAnimationAccessor&, int, void*, const CApplicatorInfo*,
                                    float /*weight*/) const {}
    // Evaluation at a time.
    virtual void getValue(const SAnimationAccessor& acc, int timeMs, void* out, bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor&, int /*timeMs*/, void* /*target*/, const CApplicatorInfo*,
                            bool /*interpolate*/) const {}
    virtual void getValue(const SAnimationAccessor& acc, int timeMs, void* out, int& keyHint,
                          bool interpolate) const = 0;
    virtual void applyValue(const SAnimationAccessor&, int /*timeMs*/, void* /*target*/, const CApplicatorInfo*,
                            int& /*keyHint*/, bool /*interpolate*/) const {}
    // Writes one ready value into the target.
    virtual void applyValue(const void* value, void* target, const CApplicatorInfo* info) const = 0;
    virtual void getValue(const SAnimationAccessor&, int /*refTimeMs*/, int /*timeMs*/, void* /*out*/,
                          int& /*keyHint*/, bool /*interpolate*/) const {}
    virtual void getValue(const SAnimationAccessor&, int /*timeMs*/, void* /*out*/, float /*weight*/,
                          bool /*interpolate*/) const {}
    virtual void getValue(const SAnimationAccessor&, int /*timeMs*/, void* /*out*/, int& /*keyHint*/,
                          float /*weight*/, bool /*interpolate*/) const {}
    virtual void applyValue(const SAnimationAccessor&, int /*refTimeMs*/, int /*timeMs*/, void* /*target*/,
                            const CApplicatorInfo*, int& /*keyHint*/, bool /*interpolate*/) const {}
    virtual void applyValue(const SAnimationAccessor&, int /*timeMs*/, void* /*target*/, const CApplicatorInfo*,
                            float /*weight*/, bool /*interpolate*/) const {}
    virtual void applyValue(const SAnimationAccessor&, int /*timeMs*/, void* /*target*/, const CApplicatorInfo*,
                            int& /*keyHint*/, float /*weight*/, bool /*interpolate*/) const {}
    // Reads the target's current value.
    virtual void retrieveValue(const void* /*target*/, void* /*out*/) const {}

    // What the track reads of an animation's records and key data.
    virtual SKeyLayout getKeyLayout() const = 0;
};

// The generic time-based operations over sampler 0 and a retrieveValue that
// copies the value from the target.
class CAnimationTrackEx : public IAnimationTrackEx {
public:
    using IAnimationTrackEx::applyValue;
    using IAnimationTrackEx::getValue;

    void getValue(const SAnimationAccessor& acc, int timeMs, void* out, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info,
                    bool interpolate) const override;
    void getValue(const SAnimationAccessor& acc, int timeMs, void* out, int& keyHint, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info, int& keyHint,
                    bool interpolate) const override;
    void getValue(const SAnimationAccessor& acc, int refTimeMs, int timeMs, void* out, int& keyHint,
                  bool interpolate) const override;
    void getValue(const SAnimationAccessor& acc, int timeMs, void* out, float weight, bool interpolate) const override;
    void getValue(const SAnimationAccessor& acc, int timeMs, void* out, int& keyHint, float weight,
                  bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int refTimeMs, int timeMs, void* target,
                    const CApplicatorInfo* info, int& keyHint, bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info, float weight,
                    bool interpolate) const override;
    void applyValue(const SAnimationAccessor& acc, int timeMs, void* target, const CApplicatorInfo* info,
                    int& keyHint, float weight, bool interpolate) const override;
    void retrieveValue(const void* target, void* out) const override;
};

// The track of an animation, chosen by its first channel's target type, its
// key format and, for material parameters, its first sampler and default-
// value record; null when the animation gets none. Every animation of one
// kind gets the same object.
const IAnimationTrackEx* createAnimationTrack(const SResolvedAnimation* animation);

} // namespace zorvex::collada
