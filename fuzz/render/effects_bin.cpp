// Any bytes as the particle effect library: loaded, then every effect it
// names built into a group under a scene node, stepped five frames forward
// and five backwards and drawn by the race scene manager on the recording
// driver.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzVideoDriver.h"
#include "render/RaceSceneManager.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/EffectManager.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "world/RewindManager.h"
#include "zorvex/core/random.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"

using namespace zorvex;

// Takes one input through the shared EffectManager: load, build groups, step and draw, tear down.
// The random state and g_bRewindBackwards outlive a call, so the first is reset before loading and
// the second after the last frame, which keeps one input from changing the next. Inputs over 1 MiB
// are skipped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    testsupport::CRecordingVideoDriver* driver = fuzzsupport::VideoDriver();
    core::randomReset();
    EffectManager* library = EffectManager::GetInstance();
    if (library->LoadFromMemory(data, size) != 0) {
        EffectManager::Instance(true);
        return 0;
    }
    auto* smgr = new RaceSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
    auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 5.f, -20.f), core::vector3df(0.f, 0.f, 0.f));
    smgr->getRootSceneNode()->addChild(camera);
    // The root node's reference keeps the camera alive after this drop, so it can still be made
    // active below.
    camera->drop();
    smgr->setActiveCamera(camera);
    auto* parent = new scene::CEmptySceneNode();
    smgr->getRootSceneNode()->addChild(parent);
    parent->drop();

    std::vector<EffectGroup*> groups;
    // At most 64 groups are built: a library with 200 effects gives only its first 64.
    const std::uint32_t count = library->GetEffectCount() < 64 ? library->GetEffectCount() : 64;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto* group = new EffectGroup();
        group->SetParent(parent);
        group->Load(library->GetEffectName(i).c_str(), true);
        groups.push_back(group);
    }
    for (int frame = 0; frame < 10; ++frame) {
        // Frames 0 to 4 run forward, 5 to 9 backwards.
        g_bRewindBackwards = frame >= 5;
        for (EffectGroup* group : groups) group->Update(1.f / 30.f);
        smgr->drawAll();
        // Checked after each frame, since a step in either direction must keep a node's particles
        // within its pool.
        for (EffectGroup* group : groups)
            for (ParticleEffectSceneNode* node : group->GetNodes())
                if (node->GetParticleCount() > ParticleEffectSceneNode::kPoolSize) __builtin_trap();
    }
    g_bRewindBackwards = false;
    // Groups go first, while the scene node they were parented to still exists.
    for (EffectGroup* group : groups) delete group;
    smgr->drop();
    EffectManager::Instance(true);
    fuzzsupport::ForgetInput();
    return 0;
}
