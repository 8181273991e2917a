/*
 * Ties a batch mesh to the scene graph, using the batch number as the common key: it picks the
 * material, the entry in BatchStates and the geometry to draw. Bounds and materials are read
 * straight from the mesh, so the node keeps no copies that could go stale. Per-frame visibility
 * lives in the node instead, in the batch states and segment lists that the registration and
 * drawing methods share. Deriving classes can change the outcome through the virtual hooks, from
 * the per-segment test to the filling of the index buffer.
 */
#pragma once
// The node that draws a batch mesh: each frame it lists the visible
// segments of every batch, registers once for the solid batches (or once
// per solid batch) and once per visible transparent segment, and draws each
// batch's visible indices with one draw call.
#include <vector>

#include "zorvex/scene/CBatchMesh.h"
#include "zorvex/scene/CMeshSceneNode.h"

namespace zorvex::scene {

constexpr u32 ESNT_BATCH = makeSceneNodeTypeCode('b', 'a', 's', 'n');

class CBatchSceneNode : public IMeshSceneNode
{
public:
    // A fresh state has zero counts but Changed at 1, so a batch counts as changed before anything
    // has been listed for it.
    struct SBatchState
    {
        u32 VisibleCount = 0;
        u32 PreviousCount = 0;
        u32 Tick = 0;
        u32 Changed = 1;
        u32 ListOffset = 0;
    };
    struct SCacheEntry
    {
        u32 CachedCount = 0;
        u32 Capacity = 0;
        u32 Offset = 0;
    };

    explicit CBatchSceneNode(s32 id);
    CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh);
    CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, CSceneManager* manager);
    CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, bool registerSolidBatchesOnce);
    ~CBatchSceneNode() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // Needs a non-null Mesh, as do the other getters that read through it.
    const core::aabbox3d<f32>& getBoundingBox() const override { return Mesh->getBoundingBox(); }
    // The node's own transformation is not applied: a node moved by 100 units reports the same box
    // as one left at the origin.
    const core::aabbox3d<f32>& getTransformedBoundingBox() override { return Mesh->getBoundingBox(); }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override { return Mesh->getMaterial(index); }
    // One material per batch, so a mesh of 5 batches takes material indices 0 to 4.
    u32 getMaterialCount() const override { return Mesh->getBatchCount(); }
    u32 getType() const override { return ESNT_BATCH; }

    // The argument is ignored and the current mesh stays, because Mesh must be a CBatchMesh and an
    // arbitrary IMesh need not be one.
    void setMesh(const boost::intrusive_ptr<IMesh>&) override {}
    boost::intrusive_ptr<IMesh> getMesh() const override { return Mesh; }
    // Borrowed pointer: no reference is added, so it must not outlive the node's hold on the mesh.
    CBatchMesh* getBatchMesh() const { return Mesh.get(); }

    virtual void prepareBatches(bool skipStateSetup, video::IVideoDriver* driver);
    virtual void initBatchStates();
    virtual void preRegisterSceneNode() {}
    // Any non-zero flag counts as visible; override this to apply another test per segment.
    virtual bool isSegmentVisible(const CBatchMesh::SSegment& segment) { return segment.Visible != 0; }
    virtual u32 fillVisibleIndices(u32 batch, video::IBuffer& target, const video::IBuffer& source);

    // For deriving classes that select segments themselves.
    u32 resetVisibleSegments();
    u32 commitVisibleSegments(u32 first, u32 end);
    // Lists a segment (record position) as visible in its batch this tick.
    void markSegmentVisible(u32 record);
    void registerSolidBatches();
    void registerTransparentSegments();
    u32 getVisibleIndexCount(u32 batch) const;
    void setHasVisibleIndexCache(bool on);
    void updateVisibleIndexCache(s32 batch);
    void drawSegmentBoxes(video::IVideoDriver* driver, u32 batch);

    void setSegmentCullingMode(s32 mode) { SegmentCullingMode = mode; }
    s32 getSegmentCullingMode() const { return SegmentCullingMode; }
    bool getRegisterSolidBatchesOnce() const { return RegisterSolidBatchesOnce; }
    void setRegisterSolidBatchesOnce(bool on) { RegisterSolidBatchesOnce = on; }
    bool hasVisibleIndexCache() const { return HasVisibleIndexCache; }
    // Starts at -1, so check the sign before using it as a count; cast to u32 it would be
    // 4294967295.
    s32 getSolidBatchCount() const { return SolidBatchCount; }
    u32 getMaxSolidIndexCount() const { return MaxSolidIndexCount; }
    u32 getMaxTransparentIndexCount() const { return MaxTransparentIndexCount; }
    // With 3 states, batch 2 yields its entry and batch 3 yields null. The pointer leads into a
    // vector, so don't keep it across a resize of BatchStates.
    const SBatchState* getBatchState(u32 batch) const
    {
        return batch < BatchStates.size() ? &BatchStates[batch] : nullptr;
    }
    // Tells whether entries exist, whereas hasVisibleIndexCache returns the switch; on a new node
    // the switch is on while the entries are still empty.
    bool hasVisibleIndexCacheBlock() const { return !CacheEntries.empty(); }

protected:
    void drawSolidBatch(video::IVideoDriver* driver, u32 batch);
    void drawTransparentSegment(video::IVideoDriver* driver, u32 record);
    void drawPendingTransparentBatch(video::IVideoDriver* driver);
    void drawIndices(video::IVideoDriver* driver, u32 batch, const boost::intrusive_ptr<video::IBuffer>& indices,
                     u32 count);

    boost::intrusive_ptr<CBatchMesh> Mesh;
    s32 SegmentCullingMode = 2;
    u32 MaxSolidIndexCount = 0;
    u32 MaxTransparentIndexCount = 0;
    s32 SolidBatchCount = -1;
    bool RegisterSolidBatchesOnce = true;
    boost::intrusive_ptr<video::IBuffer> TransparentIndexBuffer;
    boost::intrusive_ptr<video::IBuffer> SolidIndexBuffer;
    bool HasVisibleIndexCache = true;
    std::vector<SCacheEntry> CacheEntries;
    std::vector<u16> CacheIndices;
    std::vector<SBatchState> BatchStates;
    // Per batch, its visible segments' record positions from ListOffset on.
    std::vector<u32> SegmentLists;
    // Signed so that -1 can stand apart from batch 0, which is a valid index.
    s32 PendingTransparentBatch = -1;
    std::vector<u16> Scratch;
};

} // namespace zorvex::scene
