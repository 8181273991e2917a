#pragma once
// A batch mesh: the static geometry of many scene objects merged into a few
// large buffers, one per material (a batch), each cut into segments (the
// part that came from one source object) that a batch scene node culls and
// draws one by one.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/scene/IMesh.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"

namespace zorvex::video {
class IVideoDriver;
}
namespace zorvex::io {
class IReadFile;
class IWriteFile;
}
namespace zorvex::collada {
class CColladaFactory;
class CRootSceneNode;
}

namespace zorvex::scene {

class CBatchMesh;

// Told whenever a segment of a batch mesh is updated.
class IBatchSegmentListener
{
public:
    virtual ~IBatchSegmentListener() = default;
    virtual void onSegmentUpdated(CBatchMesh* mesh, u32 segment, bool geometryChanged, u8 flag) = 0;
};

class CBatchMesh : public IMesh
{
public:
    struct SSegmentInfo
    {
        u32 Batch = 0;
        u32 PositionInBatch = 0;
    };

    // The head of every segment record.
    struct SSegment
    {
        const std::vector<SSegmentInfo>* Infos = nullptr;
        u32 Index = 0;
        // Null for a static segment; for a dynamic one the object that moves it.
        void* Owner = nullptr;
        core::aabbox3d<f32>* Box = nullptr;
        u32 IndexStart = 0;
        u32 IndexEnd = 0;
        u32 IndexCapacityEnd = 0;
        u32 LastVisibleTick = 0;
        u8 Visible = 1;
        u8 OwnsBox = 0;
        s16 RenderingLayer = 0;
        u16 VertexStart = 0;
        u16 VertexEnd = 0;
        u16 VertexCapacityEnd = 0;
    };
    // The logical size of the head; a derived class's extra bytes follow it.
    static constexpr u32 SEGMENT_HEAD_SIZE = 44;

    struct SBatch
    {
        SBatch() = default;
        explicit SBatch(u16 n) : FirstSegment(n), EndSegment(n) {}
        boost::intrusive_ptr<CMeshBuffer> MeshBuffer;
        boost::intrusive_ptr<video::CMaterial> Material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
        u16 FirstSegment = 0;
        u16 EndSegment = 0;
        u16 StaticSegmentCount = 0;
        u16 segmentCount() const { return u16(EndSegment - FirstSegment); }
    };

    // The two fields an owner of dynamic segments carries, kept beside it.
    struct SSegmentLink
    {
        CBatchMesh* Mesh = nullptr;
        u32 Segment = 0;
    };
    // The link of an owner (created on first request); null for null.
    static SSegmentLink* getSegmentLink(const void* owner, bool create = true);
    static void forgetSegmentLink(const void* owner);

    explicit CBatchMesh(u32 segmentStride = SEGMENT_HEAD_SIZE);
    ~CBatchMesh() override;

    // IMesh
    boost::intrusive_ptr<IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(Batches.size()); }
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    void setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    const core::aabbox3d<f32>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<f32>& box) override;

    // Building.
    u32 addBatch();
    u32 addSegment(u16 vertexCount, u32 indexCount, s16 renderingLayer);
    // Stores the buffer, a copy of the material under a random name and the
    // attribute map of the material's renderer over the buffer's streams.
    void finishBatch(u32 batch, const boost::intrusive_ptr<CMeshBuffer>& meshBuffer,
                  const boost::intrusive_ptr<video::CMaterial>& material);

    // Preparation: solid batches first; the number of solid batches.
    u32 prepareSegments();
    void computeStaticSegmentBoxes();
    void updateBoundingBox() const;
    u16 getPassCount(const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map) const;
    virtual void getIndexRange(u32& first, u32& end, const SSegment* segment) const;
    virtual void init() {}

    // Maintenance.
    void clear();
    void shrinkToFit();
    // Every all-static batch takes the quantised copy of its buffer.
    void rebakeStaticBatches(bool shortNormals, bool quantizePositions, video::IVideoDriver* driver);
    void copySegment(SSegment& destination, const SSegment& source);
    // With `changed` non-zero, bakes the source geometry (its drawn vertex
    // range and triangles) over the segment's place in its batch through the
    // baker of the material's first-pass shader; sourceMap gives the source's
    // attribute streams (by its own streams when null), bakeMask the
    // attributes written. Geometry that would not fit the room reserved for
    // the segment, or that no baker can write, is left as it was. The
    // listener, when set, is told in every case whether the geometry changed.
    void updateSegment(u32 segment, const CMeshBuffer* source, u32 changed, u8 flag,
                       const boost::intrusive_ptr<video::CMaterial>& material,
                       const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& sourceMap, u32 bakeMask);
    void setSegmentListener(IBatchSegmentListener* listener) { SegmentListener = listener; }
    IBatchSegmentListener* getSegmentListener() const { return SegmentListener; }

    // Packages: a zip of the segment tables, the per-batch attribute tables
    // and the geometry. Mode 1 writes big-endian values; 0 and 2 little-endian;
    // any other mode little-endian with its low byte as the byte-order byte.
    // Material indices are written as 0xFFFF: the tool that adds
    // "materials.bdae" sets them.
    void save(io::IWriteFile* output, void* unused, u32 byteOrderMode, u32 unusedFlags, bool writeStreamingInfo) const;
    // Reads a package into this empty mesh; the materials come from the
    // package's "materials.bdae" (built with materialRoot through the factory,
    // the default one when null). False, with the mesh left empty, when a
    // member is missing or anything in the package does not hold together.
    bool load(io::IReadFile* archive, video::IVideoDriver* driver, void* unused, collada::CRootSceneNode* materialRoot,
              collada::CColladaFactory* factory);
    // The extra bytes of a segment record (stride - 44 of them) in packages:
    // a derived class writes and reads its own; the base class writes and
    // reads nothing.
    virtual void saveSegmentExtraData(const u8* extra, io::IWriteFile* file, bool bigEndian) const;
    virtual void loadSegmentExtraData(u8* extra, io::IReadFile* file, bool bigEndian);

    // Access.
    u32 getBatchCount() const { return u32(Batches.size()); }
    SBatch& getBatch(u32 i) { return Batches[i]; }
    const SBatch& getBatch(u32 i) const { return Batches[i]; }
    u32 getSegmentCount() const { return u32(SegmentInfos.size()); }
    u32 getSegmentStride() const { return SegmentStride; }
    // The record at a record position (segmentData order).
    SSegment* getSegmentRecord(u32 record)
    {
        return reinterpret_cast<SSegment*>(SegmentData.data() + std::size_t(record) * physicalStride());
    }
    const SSegment* getSegmentRecord(u32 record) const
    {
        return reinterpret_cast<const SSegment*>(SegmentData.data() + std::size_t(record) * physicalStride());
    }
    // The record of a segment index; null past the end.
    SSegment* getSegment(u32 index);
    const SSegmentInfo& getSegmentInfo(u32 index) const { return SegmentInfos[index]; }
    // The derived class's extra bytes of a record.
    u8* getSegmentExtra(u32 record) { return reinterpret_cast<u8*>(getSegmentRecord(record)) + sizeof(SSegment); }
    u32 getDynamicBatchCount() const { return DynamicBatchCount; }
    const core::aabbox3d<f32>& getStaticBoundingBox() const { return StaticBoundingBox; }

private:
    std::size_t physicalStride() const { return sizeof(SSegment) + (SegmentStride - SEGMENT_HEAD_SIZE); }
    bool isTransparent(const SBatch& batch) const;
    // Solid batches to the front, transparent ones behind (neither group
    // keeps its order); the number of solid batches.
    u32 sortBatchesSolidFirst();
    bool loadPackage(io::IReadFile* archive, video::IVideoDriver* driver, collada::CRootSceneNode* materialRoot,
                     collada::CColladaFactory* factory);
    void compactMixedBatch(SBatch& batch);
    static void returnBox(SSegment& segment);
    bool rebakeSegment(SSegment& segment, SBatch& batch, const CMeshBuffer& source,
                       const boost::intrusive_ptr<video::CMaterial>& material,
                       const video::CMaterialVertexAttributeMap* sourceMap, u32 bakeMask);

    std::vector<u8> SegmentData;
    std::vector<SSegmentInfo> SegmentInfos;
    std::vector<SBatch> Batches;
    std::vector<core::aabbox3d<f32>> StaticSegmentBoxes;
    mutable core::aabbox3d<f32> StaticBoundingBox;
    mutable core::aabbox3d<f32> BoundingBox;
    u32 DynamicBatchCount = 0;
    mutable u32 BoundingBoxTick = 0xFFFFFFFF;
    u32 SegmentStride;
    mutable u8 BoxesDirty = 1;
    IBatchSegmentListener* SegmentListener = nullptr; // not owned
};

// A smaller copy of a mesh buffer: texture coordinates (and, on request,
// positions) as 16-bit integers with a scale and offset, normals as 16- or
// 8-bit integers, everything else unchanged.
boost::intrusive_ptr<CMeshBuffer> createQuantizedMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                                                            bool shortNormals, bool quantizePositions,
                                                            video::IVideoDriver* driver);

} // namespace zorvex::scene

namespace zorvex::core {

// Points as 16-bit integers trunc((value - offset) / scale) with the scale
// and offset of their box (strides in bytes).
void quantizeScaleOffset(vector3d<s16>* out, u32 outStride, const vector3d<f32>* in, u32 inStride, u32 count,
                         vector3d<f32>& scale, vector3d<f32>& offset);
void quantizeScaleOffset(vector2d<s16>* out, u32 outStride, const vector2d<f32>* in, u32 inStride, u32 count,
                         vector2d<f32>& scale, vector2d<f32>& offset);

} // namespace zorvex::core
