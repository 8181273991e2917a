#pragma once
// The physics engine's view of a real engine mesh: each mesh buffer hands out
// its float positions, its four-byte Color0 values, its 16-bit indices and its
// material's name, read in place from the buffers' client memory. The adapter
// holds one reference to the mesh for its lifetime; the pointers it gives stay
// valid as long as the mesh's buffers keep their contents.
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "zorvex/scene/IMesh.h"

class PhysMeshAdapter : public IPhysMesh
{
public:
    explicit PhysMeshAdapter(const boost::intrusive_ptr<zorvex::scene::IMesh>& mesh) : m_mesh(mesh) {}

    const boost::intrusive_ptr<zorvex::scene::IMesh>& GetMesh() const { return m_mesh; }

    u32 GetBufferCount() const override { return m_mesh ? m_mesh->getMeshBufferCount() : 0; }
    // Also false for a buffer whose positions are not float triples in client
    // memory, whose indices are not 16-bit, or whose data does not fit its buffers.
    bool GetBuffer(u32 index, PhysMeshBuffer& buffer) const override;

private:
    boost::intrusive_ptr<zorvex::scene::IMesh> m_mesh;
};
