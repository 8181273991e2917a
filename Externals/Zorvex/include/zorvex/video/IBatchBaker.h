#pragma once
// Batch bakers: what lets many small draws that share one material be drawn
// as one. A baker knows the vertex attributes one shader consumes, lays an
// append buffer out for them, tells whether a material may join the current
// batch, keeps the single baked material a batch is drawn with and appends
// draws into the append buffer, already in world space.
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/stringc.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CVertexStreams.h"

namespace zorvex::scene {
class CAppendMeshBuffer;
}
namespace zorvex::core {
struct SVertexOverridePlan;
}

namespace zorvex::video {

class IShader;
class IVideoDriver;

class IBatchBaker : public IReferenceCounted
{
public:
    IBatchBaker() : IReferenceCounted(false) {}
    ~IBatchBaker() override = default;

    // Appends one draw: its triangles from firstPrimitive on (primitiveCount
    // of them) after usedTriangles, its vertices [firstVertex, endVertex)
    // after usedVertices. Counting the append buffer forward is the caller's.
    virtual void bake(const CVertexStreams& source, const CPrimitiveStream& sourcePrimitives, CMaterial* material,
                      u8 technique, const u8* sourceTable, CVertexStreams& destination,
                      CPrimitiveStream& destinationPrimitives, CMaterial* bakedMaterial, const u8* destinationTable,
                      IVideoDriver* driver, u32 firstVertex, u32 endVertex, u32 firstPrimitive, u32 primitiveCount,
                      u32 usedVertices, u32 usedTriangles, u32 attributeMask) = 0;
    // The material batches are drawn with, brought up to date with the given one.
    virtual boost::intrusive_ptr<CMaterial> getBakedMaterial(const boost::intrusive_ptr<CMaterial>& material,
                                                             u8 technique) = 0;
    // Attribute -> stream index in the append buffer's streams.
    virtual const boost::intrusive_ptr<SAttributeStreamTable>& getAttributeStreamTable() const = 0;
    // Lays the append buffer out for the baker's attributes; the vertex stride.
    virtual u32 setupAppendBuffer(scene::CAppendMeshBuffer& buffer) = 0;
    // Whether a draw with this material may join a batch of the baked material.
    virtual bool canBatch(const boost::intrusive_ptr<CMaterial>& material, u8 technique) = 0;
};

// The baker of one shader's vertex-attribute list: positions, normals,
// tangents and binormals as three floats, colours as four bytes, texture
// coordinates as two floats, interleaved in one buffer.
class CGenericBaker : public IBatchBaker
{
public:
    explicit CGenericBaker(IShader* shader);
    ~CGenericBaker() override;

    void bake(const CVertexStreams& source, const CPrimitiveStream& sourcePrimitives, CMaterial* material,
              u8 technique, const u8* sourceTable, CVertexStreams& destination, CPrimitiveStream& destinationPrimitives,
              CMaterial* bakedMaterial, const u8* destinationTable, IVideoDriver* driver, u32 firstVertex,
              u32 endVertex, u32 firstPrimitive, u32 primitiveCount, u32 usedVertices, u32 usedTriangles,
              u32 attributeMask) override;
    boost::intrusive_ptr<CMaterial> getBakedMaterial(const boost::intrusive_ptr<CMaterial>& material,
                                                     u8 technique) override;
    const boost::intrusive_ptr<SAttributeStreamTable>& getAttributeStreamTable() const override { return m_table; }
    u32 setupAppendBuffer(scene::CAppendMeshBuffer& buffer) override;
    bool canBatch(const boost::intrusive_ptr<CMaterial>& material, u8 technique) override;

    IShader* getShader() const { return m_shader; }
    u16 getBakedRendererId() const { return m_bakedRendererId; }
    const boost::intrusive_ptr<CMaterial>& getBakedMaterial() const { return m_bakedMaterial; }

private:
    IShader* m_shader; // not counted: the shader manager's entry holds both
    boost::intrusive_ptr<SAttributeStreamTable> m_table;
    u16 m_bakedRendererId = 0xffff;
    boost::intrusive_ptr<CMaterial> m_bakedMaterial;
    // The override's decisions for the layout baked last.
    std::unique_ptr<core::SVertexOverridePlan> m_overridePlan;
};

// Parameter copies and comparisons between materials, by parameter index.
// Copies min(source, destination) array elements by the source's value type;
// true.
bool copyParameter(CMaterial& destination, u16 destinationParameter, const CMaterial& source, u16 sourceParameter);
// The first pass of the destination's technique, stage by stage, takes the
// parameter at the same position of the source's technique's first pass.
void copyPassParameters(CMaterial& destination, const CMaterial& source);
// The same from the given technique of the source into technique 0 of the
// baker's baked material.
void copyTechniqueParameters(CGenericBaker& baker, const CMaterial& source, u8 technique);
bool compareParameter(const CMaterial& a, u16 parameterA, const CMaterial& b, u16 parameterB);

// A name of `length` characters drawn from digits and both letter cases with
// the C library's generator.
core::stringc makeRandomName(u32 length);

class CMaterialRendererManager;
// Begins building a material renderer under a random name of `length`
// characters that no renderer of the manager has yet, so that looking the
// name up afterwards finds the new renderer; another name is drawn while the
// drawn one is taken. The name begun, empty when none could be begun.
core::stringc beginRandomlyNamedRenderer(CMaterialRendererManager& manager, u32 length);

} // namespace zorvex::video

namespace zorvex::core {

// Writes source vertices [firstVertex, endVertex) into the destination from
// destinationFirstVertex on, converted into the baker's layout and moved by
// the driver's world transform. The tables map attributes to stream indices
// (255: none).
void overrideVertexStreams(const u8* sourceTable, const video::CVertexStreams& source, u16 firstVertex,
                           u16 endVertex, const u8* destinationTable, video::CVertexStreams& destination,
                           video::CMaterial* material, u8 technique, video::IVideoDriver* driver,
                           u16 destinationFirstVertex, u32 attributeMask);
// The same with the decisions for the layout kept in `plan` (when not null):
// a call with the layout of the plan's last call only copies.
void overrideVertexStreams(const u8* sourceTable, const video::CVertexStreams& source, u16 firstVertex,
                           u16 endVertex, const u8* destinationTable, video::CVertexStreams& destination,
                           video::CMaterial* material, u8 technique, video::IVideoDriver* driver,
                           u16 destinationFirstVertex, u32 attributeMask, SVertexOverridePlan* plan);

} // namespace zorvex::core

namespace zorvex::video {

// Writes the source's triangles as a 16-bit triangle list into the
// destination's index buffer from triangle destinationFirstTriangle on, each
// index moved by indexBase. Bytes written for a non-indexed source, 0 for an
// indexed one.
u32 appendTriangleIndices(const CPrimitiveStream& source, u32 firstPrimitive, u32 endPrimitive,
                          CPrimitiveStream& destination, u32 destinationFirstTriangle, u16 indexBase);

} // namespace zorvex::video
