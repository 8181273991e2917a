#pragma once
// Shared pieces of the collada particle-node tests: a scene manager over the
// recording driver with a process buffer heap, emitter records of billboard
// and mesh particles, and nodes made by the default factory.
#include <string>

#include "ColladaSceneTestSupport.h"
#include "ColladaTestSupport.h"
#include "zorvex/collada/CColladaFactory.h"
#include "zorvex/collada/CForceSceneNode.h"
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/ps/PModels.h"

namespace particlenode {

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using namespace colladatest;
using core::vector3df;

// An emitter whose particles live long, born at `rate` per second, drawn as
// billboards (shape code 3) or as the 24-vertex box (shape code 2).
inline BdaeEmitter Emitter(const std::string& id, s32 maxParticles, f32 rate = 10.f, std::uint32_t code = 3) {
    BdaeEmitter e;
    e.id = id;
    e.maxParticles = maxParticles;
    e.birthRate = rate;
    e.life = 100.f;
    e.targetSize = 1.f;
    e.emitterType = 0;
    e.dimensions = {1, 1, 1};
    e.shape = BdaeEmitterShape{code, 0, 0, {0, 0, 0}, {0, 0, 0}};
    return e;
}

// The forces a node's system holds.
inline std::size_t ForceCount(CParticleSystemSceneNode* node) {
    auto* forces = dynamic_cast<ps::PForcesModel<ps::SParticle>*>(node->getParticleSystem());
    return forces ? forces->forces.size() : 0;
}

struct NodeFixture : ManagerFixture {
    boost::intrusive_ptr<CRecordingSceneManager> smgr{new CRecordingSceneManager(driver.get(), fileSystem), false};

    NodeFixture() {
        CParticleSystemSceneNode::releaseSharedBuffers();
        EXPECT_EQ(core::resizeProcessBufferHeap(1u << 22), 0);
    }
    ~NodeFixture() override { EXPECT_EQ(core::resizeProcessBufferHeap(0), 0); }

    CColladaDatabase open(const BdaeFile& file, const std::string& name = "particles.bdae") {
        return CColladaDatabase(write(name, file).c_str(), nullptr);
    }
    // The factory's node for an emitter record, in the scene, with a
    // blending material when asked; its tracks bound (the system initialised).
    CParticleSystemSceneNode* make(const CColladaDatabase& db, const char* id, bool withMaterial = true,
                                   CRootSceneNode* root = nullptr, const SRecordAddress& references = {}) {
        return adopt<CParticleSystemSceneNode>(
            getDefaultFactory().createParticleSystemSceneNode(db, driver.get(), db.getEmitter(id), references, root),
            id, withMaterial);
    }
    // A node the factory made, with a blending material named `id` when
    // asked, its tracks bound, in the scene.
    template <class Node>
    Node* adopt(scene::ISceneNode* made, const char* id, bool withMaterial = true) {
        auto* particles = dynamic_cast<Node*>(made);
        EXPECT_NE(particles, nullptr);
        if (!particles) return nullptr;
        if (withMaterial) {
            boost::intrusive_ptr<video::CMaterial> material = MakeMaterial(driver.get(), true, id);
            material->setName(id);
            particles->addMaterial(material);
        }
        particles->bindMaterialTracks();
        smgr->getRootSceneNode()->addChild(particles);
        particles->drop();
        return particles;
    }
    std::vector<testsupport::CRecordingVideoDriver::SCall> draws() const {
        return driver->callsOf(testsupport::CRecordingVideoDriver::ECall::Draw);
    }
};

} // namespace particlenode
