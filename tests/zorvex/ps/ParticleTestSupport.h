#pragma once
// Shared pieces of the particle tests: a null driver, a billboard quad
// template with its material, systems owned by unique pointers and an output
// buffer in client memory.
#include <cstring>
#include <memory>
#include <vector>

#include "zorvex/ps/PSManager.h"
#include "zorvex/ps/ZNPSSystems.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CNullDriver.h"
#include "support/video/BareMaterial.h"

namespace particle_test {

using namespace zorvex;
using ps::SParticle;
using System = std::unique_ptr<ps::IParticleSystem<SParticle>>;

inline constexpr u32 kQuadMask = (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) |
                                 (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);

// A template mesh buffer over borrowed vertex memory: positions of its
// vertices as given, other attributes zero.
struct TemplateMesh
{
    TemplateMesh(video::IVideoDriver* driver, u32 mask, const std::vector<core::vector3df>& positions)
    {
        streams = video::CVertexStreams::allocateForMask(mask);
        const u16 stride = streams->setupInterleaved(nullptr, mask);
        bytes.assign(std::size_t(stride) * positions.size(), 0);
        for (std::size_t i = 0; i < positions.size(); ++i)
            std::memcpy(&bytes[i * stride], &positions[i].X, 12);
        buffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, u32(bytes.size()), bytes.data(), false);
        streams->setupInterleaved(buffer, mask);
        streams->setVertexCount(u32(positions.size()));
        video::CPrimitiveStream primitives(video::EPT_TRIANGLES, 0, u32(positions.size()));
        primitives.IndexCount = 6;
        mesh = new scene::CMeshBuffer(streams, primitives);
    }

    std::vector<u8> bytes;
    boost::intrusive_ptr<video::IBuffer> buffer;
    boost::intrusive_ptr<video::CVertexStreams> streams;
    boost::intrusive_ptr<scene::CMeshBuffer> mesh;
};

inline std::vector<core::vector3df> unitQuad()
{
    return {{0.f, 0.f, 0.f}, {0.f, 1.f, 0.f}, {1.f, 1.f, 0.f}, {1.f, 0.f, 0.f}};
}

// The billboard or mesh composition of a particle kind.
inline ps::IParticleSystem<SParticle>* createSystem(bool billboard, const SParticle*)
{
    return billboard ? ps::PSManager::getInstance()->createBillboardParticleSystem()
                     : ps::PSManager::getInstance()->createMeshParticleSystem();
}
inline ps::IParticleSystem<ps::ZNPSParticle>* createSystem(bool billboard, const ps::ZNPSParticle*)
{
    return billboard ? ps::createZNPSBillboardParticleSystem() : ps::createZNPSMeshParticleSystem();
}

// A system with its template and material set, ready for init().
template <class P>
struct BasicRenderedSystem
{
    explicit BasicRenderedSystem(bool billboard = true, u32 mask = kQuadMask,
                                 std::vector<core::vector3df> positions = unitQuad())
        : driver(video::createNullDriver(nullptr, {8, 8}), false), quad(driver.get(), mask, positions),
          material(testsupport::bareMaterial(driver.get())),
          system(createSystem(billboard, static_cast<const P*>(nullptr)))
    {
        system->setParameter("RenderMesh", quad.mesh.get());
        system->setParameter("RenderMaterial", material);
    }

    // Gives the output streams client memory for `particles` particles.
    void attachOutput(u32 particles)
    {
        auto streams = system->getRenderVertexStreams();
        const u32 mask = quad.streams->getActiveAttributeMask();
        const u16 stride = streams->setupInterleaved(nullptr, mask);
        output.assign(std::size_t(stride) * quad.streams->getVertexCount() * particles, 0xEE);
        outputBuffer =
            driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, u32(output.size()), output.data(), false);
        streams->setupInterleaved(outputBuffer, mask);
    }

    boost::intrusive_ptr<video::CNullDriver> driver;
    TemplateMesh quad;
    boost::intrusive_ptr<video::CMaterial> material;
    std::unique_ptr<ps::IParticleSystem<P>> system;
    std::vector<u8> output;
    boost::intrusive_ptr<video::IBuffer> outputBuffer;
};

using RenderedSystem = BasicRenderedSystem<SParticle>;

} // namespace particle_test
