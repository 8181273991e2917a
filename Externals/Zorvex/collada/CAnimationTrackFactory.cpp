// The track an animation gets: by its first channel's target type, the key
// format for node transforms and, for material parameters, the first
// sampler's value class and values per key and the default-value record.
#include "zorvex/collada/AnimationTracks.h"
#include "zorvex/collada/CResFileManager.h"

namespace zorvex::collada {

using namespace animation_track;

namespace {

// Maps the key format to the key type the track is instantiated with: 0 is char, 1 is short, 2 is
// float. Any other format gives null. The result is the address of the class's own instance, so
// the caller must not delete it.
template <template <class> class Track>
const IAnimationTrackEx* byKeyFormat(std::int32_t format) {
    switch (format) {
    case 0: return &Track<char>::getInstance();
    case 1: return &Track<short>::getInstance();
    case 2: return &Track<float>::getInstance();
    default: return nullptr;
    }
}

// Fixes the component index of a track template, which leaves one type parameter, the shape
// byKeyFormat expects.
template <template <class, int> class Track, int Index>
struct SComponent {
    template <class K>
    using type = Track<K, Index>;
};

// The index has to become a compile-time argument, hence one case per component. Both callers pass
// 0 to 2, so the default case stands for 2.
template <template <class, int> class Track>
const IAnimationTrackEx* componentByKeyFormat(int index, std::int32_t format) {
    switch (index) {
    case 0: return byKeyFormat<SComponent<Track, 0>::template type>(format);
    case 1: return byKeyFormat<SComponent<Track, 1>::template type>(format);
    default: return byKeyFormat<SComponent<Track, 2>::template type>(format);
    }
}

// The gaps between these ranges, from 28 to 88, are exactly the types emitterComponent knows: 33,
// 39, 51 to 62, 66 to 73 and 82 to 85. A type added to one function must stay out of the other, as
// this one is asked first.
bool isFloatParameter(std::int32_t t) {
    return (t >= 28 && t <= 32) || (t >= 34 && t <= 38) || (t >= 40 && t <= 50) || (t >= 63 && t <= 65) ||
           (t >= 74 && t <= 81) || (t >= 86 && t <= 88);
}

// The emitter parameter's component for the types of the X, Y, Z triples
// (-1 for a whole vector, -2 for none).
int emitterComponent(std::int32_t t) {
    switch (t) {
    case 33: case 39: case 51: case 55: case 59: case 66: case 70: case 82: return -1;
    case 52: case 56: case 60: case 67: case 71: case 83: return 0;
    case 53: case 57: case 61: case 68: case 72: case 84: return 1;
    case 54: case 58: case 62: case 69: case 73: case 85: return 2;
    default: return -2;
    }
}

// 1, 2, 3, 4 for the single-bit masks 1, 2, 4, 8; 0 for any other mask.
int selectedElement(std::uint32_t mask) {
    switch (mask) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    default: return 0;
    }
}

// Picks the track that writes one element of T, or all of them. The if constexpr keeps tracks with
// an index past the end of the array from being instantiated, so element 2 of a float[2] gives
// null.
template <class T>
const IAnimationTrackEx* elementOf(int element) {
    constexpr int n = SAnimationTypes<T>::N;
    switch (element) {
    case kEveryElement: return &CMaterialTrack<T, kEveryElement>::getInstance();
    case 0: return &CMaterialTrack<T, 0>::getInstance();
    case 1: return &CMaterialTrack<T, 1>::getInstance();
    case 2: if constexpr (n > 2) return &CMaterialTrack<T, 2>::getInstance(); else return nullptr;
    case 3: if constexpr (n > 3) return &CMaterialTrack<T, 3>::getInstance(); else return nullptr;
    default: return nullptr;
    }
}

const IAnimationTrackEx* materialTrack(const SResolvedAnimation& a) {
    const SAnimationSampler& sampler = a.samplers[0];
    const int perKey = sampler.componentCount;
    if (sampler.valueClass == 6) {
        // With two to four values per key the keys describe the whole parameter, and the
        // default-value record is not needed.
        switch (perKey) {
        case 2: return &CMaterialTrack<float[2]>::getInstance();
        case 3: return &CMaterialTrack<float[3]>::getInstance();
        case 4: return &CMaterialTrack<float[4]>::getInstance();
        case 1: break;
        default: return nullptr;
        }
        // A single value per key does not say how wide the parameter is or which element it
        // drives; the default-value record supplies both.
        if (!a.defaults) return nullptr;
        const int n = a.defaults->componentCount;
        const int c = selectedElement(a.defaults->mask);
        // The last test refuses a mask that names an element the parameter lacks: with n = 2, mask
        // 4 gives c = 3 and so null.
        if (n < 1 || n > 4 || c > n) return nullptr;
        if (n == 1) return &CMaterialTrack<float>::getInstance();
        // One value per key without a single element: written into every element.
        const int element = c == 0 ? kEveryElement : c - 1;
        // For n = 3, mask 2 gives c = 2 and element 1, while mask 7 gives c = 0 and so every
        // element. Only 2, 3 and 4 get this far, which makes the default case 4.
        switch (n) {
        case 2: return elementOf<float[2]>(element);
        case 3: return elementOf<float[3]>(element);
        default: return elementOf<float[4]>(element);
        }
    }
    if (sampler.valueClass == 1) {
        switch (perKey) {
        case 3: return &CMaterialTrack<unsigned char[3]>::getInstance();
        case 4: return &CMaterialTrack<unsigned char[4]>::getInstance();
        case 1: break;
        default: return nullptr;
        }
        if (!a.defaults || a.defaults->componentCount < 2) return nullptr;
        // Stricter than the float branch: only the full mask 15 means every element, and any other
        // mask with several bits gives null.
        if (a.defaults->mask == 15) return elementOf<unsigned char[4]>(kEveryElement);
        const int c = selectedElement(a.defaults->mask);
        return c == 0 ? nullptr : elementOf<unsigned char[4]>(c - 1);
    }
    return nullptr;
}

} // namespace

// Only the first channel decides. Null means that no track fits: no animation, no channel, or a
// type, key format or value layout that is not covered.
const IAnimationTrackEx* createAnimationTrack(const SResolvedAnimation* animation) {
    if (!animation || animation->channelCount < 1) return nullptr;
    const SResolvedAnimation& a = *animation;
    const std::int32_t type = a.channels[0].targetType;
    const std::int32_t format = a.keyFormat;
    switch (type) {
    case 1: return byKeyFormat<CPositionTrack>(format);
    // The subtraction turns the type into a component index: 2, 3, 4 become 0, 1, 2, just as 11,
    // 12, 13 do for scale below.
    case 2: case 3: case 4: return componentByKeyFormat<CPositionComponentTrack>(type - 2, format);
    case 5: return byKeyFormat<CQuaternionTrack>(format);
    case 6: case 7: case 8: case 9: return byKeyFormat<CAngleTrack>(format);
    case 10: return byKeyFormat<CScaleTrack>(format);
    case 11: case 12: case 13: return componentByKeyFormat<CScaleComponentTrack>(type - 11, format);
    case 14: return &g_weightTrack;
    case 16: return &CLightColorTrack::getInstance();
    case 20: return &g_visibilityTrack;
    case 104: return materialTrack(a);
    default: break;
    }
    // The ranges are tested after the switch, and the emitter types last, since emitterComponent
    // answers -2 for whatever is left and that ends in null.
    if (type >= 105 && type <= 109) return &g_textureTransformTrack;
    if (isFloatParameter(type)) return &g_floatTrack;
    switch (emitterComponent(type)) {
    case -1: return &CEmitterTrack::getInstance();
    case 0: return &CEmitterComponentTrack<0>::getInstance();
    case 1: return &CEmitterComponentTrack<1>::getInstance();
    case 2: return &CEmitterComponentTrack<2>::getInstance();
    default: return nullptr;
    }
}

namespace {

// A file's resolved animation, kept with the file.
class CResolvedAnimation : public IReferenceCounted {
public:
    // Held by value, so a pointer to it is good only while this object lives.
    SResolvedAnimation animation;
};

} // namespace

// Resolves each animation of the file, chooses its track and checks that track against the key
// data in the image. An animation that cannot be resolved is skipped and gets nothing attached.
void attachAnimationTracks(CResFile& file) {
    const RecordView<SCollada> root = file.getRoot();
    const ListView<SAnimationSegment> segments =
        ListView<SAnimationSegment>::at(root.follow(&SCollada::segments).address());
    for (RecordView<SAnimation> record : root.list(&SCollada::animations)) {
        if (!record) continue;
        // The false makes the pointer take over the reference the new object starts with instead
        // of adding a second one, which nobody would drop.
        boost::intrusive_ptr<CResolvedAnimation> resolved(new CResolvedAnimation(), false);
        if (!resolveAnimation(record, resolved->animation)) continue;
        SResolvedAnimation& a = resolved->animation;
        // Set before the loop because the accessor built there points at this same animation,
        // track included.
        a.track = createAnimationTrack(&a);
        for (RecordView<SAnimationSegment> segment : segments) {
            const SKeyDataSpan data = inImageKeyData(segment);
            if (!a.track || !data.data) continue; // a streamed segment is checked once it is read
            // One segment that fails takes the track away for the whole animation, and the
            // remaining segments are then skipped.
            if (!SAnimationAccessor{&a, data.data, nullptr}.validate(data.size)) a.track = nullptr;
        }
        const SRecordAddress word = record.field(&SAnimation::runtimeTrack);
        // The same record field serves as the place of the track and as the key of the attached
        // object. Both are stored even when the track is null, so the resolved data can still be
        // found.
        file.setRuntimeObject(word, const_cast<IAnimationTrackEx*>(a.track));
        // The local pointer drops its reference at the end of this pass; the object lives on only
        // through the one the file holds.
        file.attachObject(word, resolved.get());
    }
}

// Reads back what attachAnimationTracks stored under the same field. The cast relies on nothing
// but a CResolvedAnimation being attached there. The result belongs to the file, and its track may
// be null, which callers have to test.
const SResolvedAnimation* getResolvedAnimation(const CResFile& file, const RecordView<SAnimation>& record) {
    if (!record) return nullptr;
    auto* resolved = static_cast<CResolvedAnimation*>(file.getAttachedObject(record.field(&SAnimation::runtimeTrack)));
    return resolved ? &resolved->animation : nullptr;
}

} // namespace zorvex::collada
