#pragma once
// A video driver that draws nothing: every draw that reaches it is cut into
// spatial segments, baked into its append buffer through the baker of the
// current material's shader and reported to the compile callbacks. The
// scene manager puts it in place of the real driver while it compiles a
// scene into a batch mesh.
#include <cstddef>
#include <vector>

#include "zorvex/core/vector3d.h"
#include "zorvex/scene/BatchCompileCallbacks.h"
#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/IBatchBaker.h"

namespace zorvex::video {

class CBatchDriver : public CNullDriver
{
public:
    CBatchDriver(u32 vertexCapacity, u32 indexCapacity, IVideoDriver* realDriver);
    ~CBatchDriver() override;

    bool draw(const boost::intrusive_ptr<CVertexStreams>& streams, const CPrimitiveStream& primitives,
              CDriverBinding** binding, const boost::intrusive_ptr<IReferenceCounted>& extra) override;
    // Hands the filled append buffer to the end-of-batch callback and empties it.
    void flushBatch();
    // The pending batch of this driver is its append buffer.
    void flushPendingBatch() override { flushBatch(); }

    // Settings of one compile.
    void setCallbacks(scene::IEndOfBatchCallback* endOfBatch, scene::ISegmentCompileCallback* segment,
                      scene::ISegmentCompileCallback* filter)
    {
        EndOfBatchCallback = endOfBatch;
        SegmentCallback = segment;
        SegmentationFilter = filter;
    }
    void setCellSize(const core::vector3d<f32>& cell)
    {
        CellSize = cell;
        NearestMode = false;
    }
    void setSegmentBudget(u32 bytes)
    {
        SegmentBudget = bytes;
        NearestMode = true;
    }
    u32 getVertexCapacity() const { return VertexCapacity; }
    u32 getIndexCapacity() const { return IndexCapacity; }

    // The append buffer (made on first need) and the batching state chosen
    // by the materials drawn.
    scene::CAppendMeshBuffer* getAppendBuffer() const { return AppendBuffer.get(); }
    void setAppendBuffer(const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer);
    // Drops the append buffer, the baker and the materials.
    void resetBatchState();
    IBatchBaker* getBaker() const { return batchBaker.get(); }
    const boost::intrusive_ptr<CMaterial>& getBakedMaterial() const { return batchMaterial; }

private:
    // Chooses the baker for the current material; false when none can bake.
    void setMaterialDirect(std::nullptr_t);
    void bakeSegment(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                     const boost::intrusive_ptr<IReferenceCounted>& extra);

    u32 VertexCapacity;
    u32 IndexCapacity;
    scene::IEndOfBatchCallback* EndOfBatchCallback = nullptr;
    scene::ISegmentCompileCallback* SegmentCallback = nullptr;
    scene::ISegmentCompileCallback* SegmentationFilter = nullptr;
    scene::SCompileInfo CompileInfo;
    core::vector3d<f32> CellSize = core::vector3d<f32>(0.f, 0.f, 0.f);
    u32 SegmentBudget = 0;
    bool NearestMode = false;

    boost::intrusive_ptr<scene::CAppendMeshBuffer> AppendBuffer;
    bool WarnedNoBaker = false;
};

} // namespace zorvex::video
