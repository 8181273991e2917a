#pragma once
// Shared set-up of the animation tests: .bdae files with animations and one
// in-image segment of key data, loaded through the resource-file manager,
// and an accessor over each animation; a bare scene node as target.
#include <string>
#include <vector>

#include "ColladaTestSupport.h"
#include "zorvex/collada/AnimationTracks.h"
#include "zorvex/collada/SAnimationAccessor.h"
#include "zorvex/scene/ISceneNode.h"

namespace colladatest {

// One animation over keys (times in ms unless the sampler says otherwise).
inline testsupport::BdaeAnimation Animation(std::int32_t targetType, std::int32_t keyTimeFormat = 4) {
    testsupport::BdaeAnimation a;
    a.id = "anim";
    a.targetId = "target";
    a.targetType = targetType;
    a.samplers = {testsupport::BdaeSampler{}};
    a.samplers[0].keyTimeFormat = keyTimeFormat;
    return a;
}

template <class T>
std::vector<std::uint8_t> ValueBytes(const std::vector<T>& values) {
    return testsupport::KeyVector(values).bytes;
}

struct AnimationFixture : ManagerFixture {
    zorvex::collada::CResFile* file = nullptr;
    testsupport::BdaeFile bdae;
    zorvex::collada::SKeyDataSpan data;
    zorvex::collada::SAnimationKeyCache cache;

    // Loads the animations with the key data as the file's one segment.
    void load(const std::vector<testsupport::BdaeAnimation>& animations,
              const std::vector<testsupport::BdaeKeyVector>& keys) {
        static int serial = 0;
        bdae.animations = animations;
        bdae.segments = std::vector<testsupport::BdaeSegment>{{0, 1000000, testsupport::BdaeKeyData(keys)}};
        file = manager->get(write("anim" + std::to_string(++serial) + ".bdae", bdae).c_str());
        ASSERT_NE(file, nullptr);
        const auto segments = zorvex::collada::ListView<zorvex::collada::SAnimationSegment>::at(
            file->getRoot().follow(&zorvex::collada::SCollada::segments).address());
        data = zorvex::collada::inImageKeyData(segments[0]);
        ASSERT_NE(data.data, nullptr);
    }
    const zorvex::collada::SResolvedAnimation* resolved(std::uint32_t index = 0) const {
        return zorvex::collada::getResolvedAnimation(
            *file, file->getRoot().list(&zorvex::collada::SCollada::animations)[index]);
    }
    const zorvex::collada::IAnimationTrackEx* track(std::uint32_t index = 0) const {
        const auto* a = resolved(index);
        return a ? a->track : nullptr;
    }
    zorvex::collada::SAnimationAccessor accessor(std::uint32_t index = 0) {
        return {resolved(index), data.data, &cache};
    }
};

class TestNode : public zorvex::scene::ISceneNode {
public:
    void render(void*) override {}
    const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return m_box; }

private:
    zorvex::core::aabbox3d<zorvex::f32> m_box;
};

} // namespace colladatest
