#pragma once
// The scene-side objects the physics engine reads or moves: a scene node
// (name, extra text, pose, render) and a mesh (buffers with positions,
// colours, indices and a material name). These small interfaces stand in for
// the engine's scene nodes and meshes; an adapter over the real scene types
// implements them.
#include "Physics/Collisions/PhysMath.h"

class IPhysSceneNode
{
public:
    virtual ~IPhysSceneNode() = default;
    virtual const char* GetName() const = 0;
    // First word of the node's extra record; null for plain nodes.
    virtual const char* GetExtraText() const = 0;
    virtual void SetPosition(const PhysVec3& position) = 0;
    virtual void SetRotation(const PhysQuat& rotation) = 0;
    virtual void UpdateAbsolutePosition() = 0;
    virtual void Render() = 0;
};

// One mesh buffer as the triangle mesh imports it.
struct PhysMeshBuffer
{
    const char* materialName = nullptr;
    const u8* positions = nullptr; // three f32 per vertex, `positionStride` bytes apart
    u32 positionStride = 12;
    u32 vertexCount = 0;
    const u8* colours = nullptr;   // vertex attribute 18: u8 components, null when absent
    u32 colourStride = 4;
    u32 colourComponents = 0;
    const u16* indices = nullptr;
    u32 indexCount = 0;
};

class IPhysMesh
{
public:
    virtual ~IPhysMesh() = default;
    virtual u32 GetBufferCount() const = 0;
    // False when the index is out of range.
    virtual bool GetBuffer(u32 index, PhysMeshBuffer& buffer) const = 0;
};
