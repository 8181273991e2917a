/*
 * Draws a mesh of batches, themselves cut into segments, by listing the visible segments of a
 * batch and packing their indices into one buffer per draw. The per-batch states must be set up
 * first, with solid batches in front of transparent ones. Registration then culls segments, fills
 * the lists and hands the scene manager entries whose data pointer is really an encoded number,
 * which render decodes. Solid lists last until they are drawn, while transparent lists are emptied
 * at registration and rebuilt as their entries come back one by one.
 */
#include "zorvex/scene/CBatchSceneNode.h"

#include <cstring>

#include "zorvex/core/timer.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

// Parallel to CullingModes: the name at index i stands for the mode at index i, so both must
// change together. For example, "frustum_box_3" at index 4 is mode 8. The null entry ends the list
// for the attribute calls and has no mode.
const char* const CullingNames[] = {"false", "box", "frustum_box", "frustum_sphere", "frustum_box_3", nullptr};
const s32 CullingModes[] = {0, 1, 2, 4, 8};

u32 tick()
{
    return core::getVirtualTimerTickCount();
}

// Tests only the box corner that lies furthest against the plane normal. If even that corner is in
// front, the whole box is. With normal (1,0,0) and D = -10, a box spanning x 12 to 15 gives 12 -
// 10 = 2 and is outside; one spanning 8 to 15 gives -2 and is kept.
bool outsidePlane(const core::plane3df& plane, const core::aabbox3d<f32>& box)
{
    core::vector3df corner;
    for (u32 a = 0; a < 3; ++a)
        corner[a] = plane.Normal[a] >= 0.f ? box.MinEdge[a] : box.MaxEdge[a];
    return plane.Normal.dotProduct(corner) + plane.D > 0.f;
}

} // namespace

CBatchSceneNode::CBatchSceneNode(s32 id) : IMeshSceneNode(id), Mesh(new CBatchMesh())
{
    setAutomaticCulling(2);
}

// A null mesh is replaced by an empty one, because the other methods use Mesh without checking it.
CBatchSceneNode::CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh)
    : IMeshSceneNode(id), Mesh(mesh ? mesh : boost::intrusive_ptr<CBatchMesh>(new CBatchMesh()))
{
}

CBatchSceneNode::CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, CSceneManager* manager)
    : CBatchSceneNode(id, mesh)
{
    setSceneManager(manager);
}

CBatchSceneNode::CBatchSceneNode(s32 id, const boost::intrusive_ptr<CBatchMesh>& mesh, bool registerSolidBatchesOnce)
    : CBatchSceneNode(id, mesh)
{
    RegisterSolidBatchesOnce = registerSolidBatchesOnce;
}

CBatchSceneNode::~CBatchSceneNode()
{
    HasVisibleIndexCache = false;
}

// ---------------------------------------------------------------------------
// Preparation

void CBatchSceneNode::prepareBatches(bool skipStateSetup, video::IVideoDriver*)
{
    // The solid count has to be known before initBatchStates runs, since that splits the index
    // maxima by it. With skipStateSetup the states keep their old size, and registration and
    // render do nothing while that size differs from the batch count.
    SolidBatchCount = s32(Mesh->prepareSegments());
    PendingTransparentBatch = SolidBatchCount;
    Mesh->updateBoundingBox();
    Mesh->computeStaticSegmentBoxes();
    Mesh->init();
    if (!skipStateSetup)
        initBatchStates();
}

// Rebuilds the state of every batch from the mesh, dropping earlier visible lists. It must run
// again whenever the batches or their segment counts change, as the list offsets are derived from
// them.
void CBatchSceneNode::initBatchStates()
{
    const u32 n = Mesh->getBatchCount();
    if (SolidBatchCount == -1) {
        u32 s = n, i = 0;
        // Finds the first transparent batch: once i stands on it, s shrinks down to i and the loop
        // ends. With 5 batches and the first transparent one at index 2, s goes 5, 4, 3, 2 and the
        // solid count is 2. Batches behind that one count as transparent whatever their material.
        while (i < s) {
            const boost::intrusive_ptr<video::CMaterial> m = Mesh->getMaterial(i);
            if (m && isTransparentMaterial(*m))
                --s;
            else
                ++i;
        }
        SolidBatchCount = PendingTransparentBatch = s32(s);
    }
    BatchStates.assign(n, SBatchState());
    SegmentLists.assign(Mesh->getSegmentCount(), 0);
    MaxSolidIndexCount = MaxTransparentIndexCount = 0;
    u32 offset = 0;
    for (u32 i = 0; i < n; ++i) {
        // All batches share SegmentLists, and each owns a slice as long as its segment count.
        // Batches of 3, 2 and 4 segments start at 0, 3 and 5.
        BatchStates[i].ListOffset = offset;
        offset += Mesh->getBatch(i).segmentCount();
        const CMeshBuffer* buffer = Mesh->getBatch(i).MeshBuffer.get();
        const u32 count = buffer ? buffer->getPrimitiveStream().IndexCount : 0;
        // Solid and transparent batches keep separate maxima, which later size the scratch memory
        // so that the largest batch of the group fits.
        u32& max = s32(i) < SolidBatchCount ? MaxSolidIndexCount : MaxTransparentIndexCount;
        if (count > max)
            max = count;
    }
    updateVisibleIndexCache(-1);
}

// Switching on lays out the cache at once if the mesh has batches; otherwise initBatchStates does
// it later. An unchanged value returns early so that cached indices are not thrown away.
void CBatchSceneNode::setHasVisibleIndexCache(bool on)
{
    if (on == HasVisibleIndexCache)
        return;
    HasVisibleIndexCache = on;
    if (on) {
        if (Mesh->getBatchCount())
            updateVisibleIndexCache(-1);
    } else {
        CacheEntries.clear();
        CacheIndices.clear();
    }
}

// With a batch number, only flags that batch so its next draw refills its indices. With -1, lays
// out the whole cache again and flags every solid batch that has a state, because the zeroed
// indices must not be drawn as they are.
void CBatchSceneNode::updateVisibleIndexCache(s32 batch)
{
    if (!HasVisibleIndexCache)
        return;
    if (batch != -1) {
        if (u32(batch) < BatchStates.size())
            BatchStates[batch].Changed |= 1;
        return;
    }
    CacheEntries.clear();
    CacheIndices.clear();
    const s32 solid = SolidBatchCount;
    if (solid <= 0)
        return;
    u32 offset = 0;
    for (s32 i = 0; i < solid && u32(i) < Mesh->getBatchCount(); ++i) {
        const CMeshBuffer* buffer = Mesh->getBatch(i).MeshBuffer.get();
        SCacheEntry e;
        e.Capacity = buffer ? buffer->getPrimitiveStream().IndexCount : 0;
        // Entries lie back to back, each big enough for all indices of its batch. Capacities of
        // 300 and 120 give offsets 0 and 300 and a cache of 420 indices.
        e.Offset = offset;
        offset += e.Capacity;
        CacheEntries.push_back(e);
        if (u32(i) < BatchStates.size())
            BatchStates[i].Changed |= 1;
    }
    CacheIndices.assign(offset, 0);
}

// ---------------------------------------------------------------------------
// Visible lists

u32 CBatchSceneNode::resetVisibleSegments()
{
    // Only the counts go back to zero. Old records stay in SegmentLists but are out of reach,
    // since readers stop at VisibleCount.
    for (SBatchState& s : BatchStates)
        s.VisibleCount = 0;
    return u32(BatchStates.size());
}

// Closes the lists of the batches in [first, end) and returns how many segments they hold
// together. Empty batches are passed over, so their tick and change flag stay as they were.
u32 CBatchSceneNode::commitVisibleSegments(u32 first, u32 end)
{
    u32 sum = 0;
    for (u32 i = first; i < end && i < BatchStates.size(); ++i) {
        SBatchState& s = BatchStates[i];
        if (!s.VisibleCount)
            continue;
        s.Tick = tick();
        s.Changed |= u32(s.PreviousCount != s.VisibleCount);
        sum += s.VisibleCount;
    }
    return sum;
}

// Appends a segment record to the list of its batch. The batch must have room in its slice, which
// holds as long as a segment is added once per pass.
void CBatchSceneNode::markSegmentVisible(u32 record)
{
    CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(record);
    const u32 b = Mesh->getSegmentInfo(segment->Index).Batch;
    if (b >= BatchStates.size())
        return;
    SBatchState& s = BatchStates[b];
    const u32 now = tick();
    // A segment not seen at the batch's last tick is a newcomer, so the cached indices are stale.
    // This needs s.Tick from the previous pass, so the batch tick may be renewed only after all
    // its segments are marked. Segments that dropped out are caught by comparing the counts
    // instead.
    s.Changed |= u32(s.Tick != segment->LastVisibleTick);
    segment->LastVisibleTick = now;
    if (s.ListOffset + s.VisibleCount < SegmentLists.size())
        SegmentLists[s.ListOffset + s.VisibleCount] = record;
    ++s.VisibleCount;
}

// Registers one entry per non-empty solid batch. The data value is the batch index plus one,
// because zero tells render to draw all solid batches.
void CBatchSceneNode::registerSolidBatches()
{
    for (s32 i = 0; i < SolidBatchCount && u32(i) < BatchStates.size(); ++i) {
        SBatchState& s = BatchStates[i];
        if (s.VisibleCount > 0)
            SceneManager->registerNodeForRendering(this, Mesh->getBatch(i).Material,
                                                   reinterpret_cast<void*>(std::uintptr_t(i + 1)), ESNRP_SOLID,
                                                   nullptr, 0x7FFFFFFF);
        s.Tick = tick();
        s.Changed |= u32(s.PreviousCount != s.VisibleCount);
    }
}

// Registers each visible transparent segment on its own, with its box centre as position, so that
// segments can be ordered individually. A segment without a stored box gets one computed from its
// vertex range.
void CBatchSceneNode::registerTransparentSegments()
{
    for (u32 i = u32(SolidBatchCount < 0 ? 0 : SolidBatchCount); i < BatchStates.size(); ++i) {
        SBatchState& s = BatchStates[i];
        const CBatchMesh::SBatch& batch = Mesh->getBatch(i);
        for (u32 k = 0; k < s.VisibleCount; ++k) {
            const CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(SegmentLists[s.ListOffset + k]);
            core::aabbox3d<f32> box;
            if (segment->Box)
                box = *segment->Box;
            else if (batch.MeshBuffer && batch.MeshBuffer->getVertexStreams())
                batch.MeshBuffer->getVertexStreams()->computeBoundingBox(segment->VertexStart, segment->VertexEnd, box);
            const core::vector3df position = box.getCenter();
            const u32 positionInBatch = Mesh->getSegmentInfo(segment->Index).PositionInBatch;
            // The low 16 bits hold the batch and the bits above hold the position in the batch
            // plus one. Batch 3, position 0 gives 0x10003. The added one keeps the value above
            // 0xFFFF, which is how render tells it from a solid batch.
            SceneManager->registerNodeForRendering(
                this, batch.Material, reinterpret_cast<void*>(std::uintptr_t(i | ((positionInBatch + 1) << 16))),
                ESNRP_TRANSPARENT, &position, s32(segment->RenderingLayer));
        }
        s.Tick = tick();
        // The list has served its purpose here. drawTransparentSegment fills it again in drawing
        // order and takes a count of zero as the sign that the batch is not open.
        s.VisibleCount = 0;
    }
}

u32 CBatchSceneNode::getVisibleIndexCount(u32 batch) const
{
    if (batch >= BatchStates.size())
        return 0;
    const SBatchState& s = BatchStates[batch];
    u32 sum = 0;
    for (u32 k = 0; k < s.VisibleCount; ++k) {
        const CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(SegmentLists[s.ListOffset + k]);
        sum += segment->IndexEnd - segment->IndexStart;
    }
    return sum;
}

// ---------------------------------------------------------------------------
// Registration

bool CBatchSceneNode::onRegisterSceneNode()
{
    if (!isVisible())
        return true;
    preRegisterSceneNode();
    resetVisibleSegments();
    // A node never prepared has nothing to list.
    if (!SceneManager || BatchStates.size() != Mesh->getBatchCount() || SolidBatchCount < 0 ||
        BatchStates.empty())
        return true;
    if (SceneManager->isCulled(this))
        return true;

    // Mode 0 lists segments without a geometric test and applies when the manager's culling is
    // off. Mode 4 is handled the same way below.
    s32 mode = 0;
    const SViewFrustum* frustum = nullptr;
    const bool cullingWasOn = SceneManager->isCullingEnabled();
    if (cullingWasOn) {
        mode = SegmentCullingMode;
        if (ICameraSceneNode* camera = SceneManager->getActiveCamera())
            frustum = camera->getViewFrustum();
        if (!frustum && (mode == 1 || mode == 2 || mode == 8))
            mode = 0; // no camera: nothing to cull against
        // Culling stays off until the entries are registered and is put back at the end. A return
        // added in between would have to restore it too.
        SceneManager->setCullingEnabled(false);
    }

    const u32 now = tick();
    for (u32 b = 0; b < Mesh->getBatchCount(); ++b) {
        const CBatchMesh::SBatch& batch = Mesh->getBatch(b);
        // Without the index cache nothing reads the change flags, so the whole batch can be listed
        // directly with no per-segment marking. With the cache on, the slower path is needed to
        // notice newcomers.
        if ((mode == 0 || mode == 4) && !HasVisibleIndexCache) {
            SBatchState& s = BatchStates[b];
            for (u32 r = batch.FirstSegment; r < batch.EndSegment; ++r)
                SegmentLists[s.ListOffset + (r - batch.FirstSegment)] = r;
            s.VisibleCount = batch.segmentCount();
            continue;
        }
        for (u32 r = batch.FirstSegment; r < batch.EndSegment; ++r) {
            CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(r);
            if (segment->LastVisibleTick == now || !isSegmentVisible(*segment))
                continue;
            bool visible = false;
            switch (mode) {
            case 0:
            case 4:
                visible = true;
                break;
            // Here a segment without a box is not drawn, whereas the plane tests below keep it.
            case 1:
                visible = segment->Box && segment->Box->intersectsWithBox(frustum->boundingBox);
                break;
            case 2:
            case 8: {
                visible = true;
                if (!segment->Box)
                    break;
                static const u32 six[] = {SViewFrustum::VF_FAR_PLANE,  SViewFrustum::VF_NEAR_PLANE,
                                          SViewFrustum::VF_LEFT_PLANE, SViewFrustum::VF_RIGHT_PLANE,
                                          SViewFrustum::VF_BOTTOM_PLANE, SViewFrustum::VF_TOP_PLANE};
                // Mode 8 checks three planes instead of six. It is cheaper, but keeps boxes that
                // lie wholly beyond the near, top or bottom plane.
                static const u32 three[] = {SViewFrustum::VF_LEFT_PLANE, SViewFrustum::VF_RIGHT_PLANE,
                                            SViewFrustum::VF_FAR_PLANE};
                const u32* planes = mode == 2 ? six : three;
                const u32 count = mode == 2 ? 6 : 3;
                for (u32 p = 0; p < count && visible; ++p)
                    if (outsidePlane(frustum->planes[planes[p]], *segment->Box))
                        visible = false;
                break;
            }
            default:
                break;
            }
            if (visible)
                markSegmentVisible(r);
        }
    }

    // One entry with null data stands for all solid batches, so the per-batch bookkeeping of
    // registerSolidBatches is repeated here without its registrations.
    if (RegisterSolidBatchesOnce) {
        u32 total = 0;
        for (s32 i = 0; i < SolidBatchCount; ++i) {
            SBatchState& s = BatchStates[i];
            if (s.VisibleCount > 0) {
                s.Tick = now;
                s.Changed |= u32(s.PreviousCount != s.VisibleCount);
                total += s.VisibleCount;
            }
        }
        if (total > 0)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_AUTOMATIC, nullptr, 0x7FFFFFFF);
    } else {
        registerSolidBatches();
    }
    registerTransparentSegments();
    if (cullingWasOn)
        SceneManager->setCullingEnabled(true);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

u32 CBatchSceneNode::fillVisibleIndices(u32 batch, video::IBuffer& target, const video::IBuffer& source)
{
    if (batch >= BatchStates.size())
        return 0;
    SBatchState& s = BatchStates[batch];
    const CMeshBuffer* buffer = Mesh->getBatch(batch).MeshBuffer.get();
    const u32 sourceOffset = buffer ? buffer->getPrimitiveStream().Offset : 0;
    u8* to = static_cast<u8*>(target.mapWrite(4));
    const u8* from = static_cast<const u8*>(source.mapRead(0));
    u32 copied = 0;
    if (to && from) {
        for (u32 k = 0; k < s.VisibleCount; ++k) {
            const CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(SegmentLists[s.ListOffset + k]);
            const u32 n = segment->IndexEnd - segment->IndexStart;
            // Indices are two bytes wide while the stream offset is already in bytes. With offset
            // 100 and indices 30 to 90, 120 bytes are read from byte 160. The 64-bit sums cannot
            // wrap, and a segment that would overrun either buffer is left out whole.
            const u64 begin = sourceOffset + 2ull * segment->IndexStart;
            if (begin + 2ull * n > source.getSize() || 2ull * (copied + n) > target.getSize())
                continue;
            std::memcpy(to + 2ull * copied, from + begin, 2ull * n);
            copied += n;
        }
    }
    if (from)
        source.unmap();
    if (to)
        target.unmap();
    s.Changed = 0;
    return copied;
}

// Draws packed indices from the start of the given buffer, keeping the batch's own vertex range
// because the index values were copied unchanged. Without a material the technique is passed as
// 255.
void CBatchSceneNode::drawIndices(video::IVideoDriver* driver, u32 batch,
                                  const boost::intrusive_ptr<video::IBuffer>& indices, u32 count)
{
    const CBatchMesh::SBatch& b = Mesh->getBatch(batch);
    if (!b.MeshBuffer || count == 0)
        return;
    const video::CPrimitiveStream& p = b.MeshBuffer->getPrimitiveStream();
    const video::CPrimitiveStream stream(p.PrimitiveType, indices, 0, p.IndexType, count, p.VertexStart, p.VertexEnd);
    driver->setMaterial(b.Material, b.Material ? b.Material->getTechnique() : u8(255),
                        b.AttributeMap ? &b.AttributeMap : nullptr);
    driver->draw(b.MeshBuffer->getVertexStreams(), stream, nullptr, b.MeshBuffer);
}

void CBatchSceneNode::drawSolidBatch(video::IVideoDriver* driver, u32 batch)
{
    if (batch >= BatchStates.size())
        return;
    SBatchState& s = BatchStates[batch];
    const CBatchMesh::SBatch& b = Mesh->getBatch(batch);
    if (s.VisibleCount != 0 && b.MeshBuffer && b.MeshBuffer->getPrimitiveStream().IndexBuffer) {
        if (!SolidIndexBuffer)
            SolidIndexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, false);
        const video::IBuffer& source = *b.MeshBuffer->getPrimitiveStream().IndexBuffer;
        u32 count = 0;
        if (HasVisibleIndexCache && batch < CacheEntries.size() && CacheEntries[batch].Capacity) {
            SCacheEntry& e = CacheEntries[batch];
            // The buffer is laid over this batch's part of the cache. If nothing changed, the
            // indices from an earlier draw are used again with their remembered count, and the
            // copy is skipped.
            SolidIndexBuffer->reset(e.Capacity * 2, CacheIndices.data() + e.Offset, false);
            if (s.Changed & 1)
                e.CachedCount = fillVisibleIndices(batch, *SolidIndexBuffer, source);
            count = e.CachedCount;
        } else {
            const u32 n = MaxSolidIndexCount ? MaxSolidIndexCount : getVisibleIndexCount(batch);
            Scratch.resize(n);
            SolidIndexBuffer->reset(n * 2, Scratch.data(), false);
            count = fillVisibleIndices(batch, *SolidIndexBuffer, source);
        }
        SolidIndexBuffer->markDirty();
        drawIndices(driver, batch, SolidIndexBuffer, count);
        // Detaches the buffer from the cache or scratch memory, which may move when those vectors
        // are resized.
        SolidIndexBuffer->reset(0, nullptr, false);
    }
    // Records the count as last drawn, against which the next registration compares. A batch that
    // is not drawn keeps its older value.
    s.PreviousCount = s.VisibleCount;
}

// Draws the transparent segments gathered so far as one call, then empties the list so that the
// same batch can be opened again later in the frame.
void CBatchSceneNode::drawPendingTransparentBatch(video::IVideoDriver* driver)
{
    const s32 p = PendingTransparentBatch;
    if (p < 0 || u32(p) >= BatchStates.size() || BatchStates[p].VisibleCount == 0)
        return;
    const CBatchMesh::SBatch& b = Mesh->getBatch(p);
    const u32 n = MaxTransparentIndexCount ? MaxTransparentIndexCount : getVisibleIndexCount(p);
    if (n == 0 || !b.MeshBuffer || !b.MeshBuffer->getPrimitiveStream().IndexBuffer)
        return;
    Scratch.resize(n);
    if (!TransparentIndexBuffer)
        TransparentIndexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, false);
    TransparentIndexBuffer->reset(n * 2, Scratch.data(), false);
    const u32 count = fillVisibleIndices(p, *TransparentIndexBuffer, *b.MeshBuffer->getPrimitiveStream().IndexBuffer);
    TransparentIndexBuffer->markDirty();
    drawIndices(driver, p, TransparentIndexBuffer, count);
    BatchStates[p].VisibleCount = 0;
    TransparentIndexBuffer->reset(0, nullptr, false);
}

// Joins neighbouring entries of one batch into a single draw without changing their order. For
// entries A1, A2, B1, A3, the arrival of B1 draws A1 and A2 together, A3 draws B1, and A3 itself
// is drawn at the end: three calls for four segments.
void CBatchSceneNode::drawTransparentSegment(video::IVideoDriver* driver, u32 record)
{
    if (record >= Mesh->getSegmentCount())
        return;
    const u32 b = Mesh->getSegmentInfo(Mesh->getSegmentRecord(record)->Index).Batch;
    if (b >= BatchStates.size())
        return;
    if (BatchStates[b].VisibleCount == 0) {
        drawPendingTransparentBatch(driver);
        PendingTransparentBatch = s32(b);
    }
    markSegmentVisible(record);
    // When the next entry belongs to another node, the gathered segments must go out now, or they
    // would be drawn after it.
    if (SceneManager->getNextRenderEntry() != this)
        drawPendingTransparentBatch(driver);
}

// Decodes the number set at registration: 0 draws all solid batches, 1 to 0xFFFF draws solid batch
// r - 1, and larger values name one transparent segment. 0x20003 is batch 3, position 1, so the
// record is that batch's FirstSegment + 1.
void CBatchSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || BatchStates.size() != Mesh->getBatchCount() || SolidBatchCount < 0)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    // The driver's batching flag is off during these draws and is restored only if it was on
    // before.
    const bool batching = driver->getFeatureFlag(video::EVFF_BATCHING);
    if (batching)
        driver->setFeatureFlag(video::EVFF_BATCHING, false);
    const std::uintptr_t r = reinterpret_cast<std::uintptr_t>(renderData);
    if (r == 0) {
        for (s32 i = 0; i < SolidBatchCount; ++i)
            drawSolidBatch(driver, u32(i));
    } else if (r <= 0xFFFF) {
        drawSolidBatch(driver, u32(r - 1));
    } else {
        const u32 batch = u32(r & 0xFFFF);
        if (batch < Mesh->getBatchCount())
            drawTransparentSegment(driver, Mesh->getBatch(batch).FirstSegment + u32(r >> 16) - 1);
    }
    if (batching)
        driver->setFeatureFlag(video::EVFF_BATCHING, true);
}

// Outlines the boxes of the segments now in the batch's list. A transparent batch therefore shows
// nothing once its list has been emptied.
void CBatchSceneNode::drawSegmentBoxes(video::IVideoDriver* driver, u32 batch)
{
    if (!driver || batch >= BatchStates.size())
        return;
    if (video::CMaterialRendererManager* manager = driver->getMaterialRendererManager()) {
        const u16 id = manager->getBuiltInMaterialRendererID(0);
        boost::intrusive_ptr<video::CMaterial> material = manager->getMaterialInstance(id, false);
        driver->setMaterial(material, material ? material->getTechnique() : u8(255));
    }
    const SBatchState& s = BatchStates[batch];
    for (u32 k = 0; k < s.VisibleCount; ++k)
        if (const CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(SegmentLists[s.ListOffset + k]);
            segment->Box)
            driver->draw3DBox(*segment->Box, video::SColor(0xFF00FF00u));
}

// ---------------------------------------------------------------------------
// Attributes

void CBatchSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    ISceneNode::serializeAttributes(out, options);
    // A mode that is not in the table is written as index 0, "false". The counts written further
    // down are not read back, as initBatchStates derives them from the mesh.
    s32 index = 0;
    for (s32 i = 0; i < 5; ++i)
        if (CullingModes[i] == SegmentCullingMode)
            index = i;
    out->addEnum("SegmentAutomaticCulling", CullingNames[index], CullingNames);
    out->addBool("RegisterSolidBatchesOnce", RegisterSolidBatchesOnce);
    out->addBool("HasVisibleIndexCache", HasVisibleIndexCache);
    out->addInt("Max index count (solid)", s32(MaxSolidIndexCount), true);
    out->addInt("Max index count (transparent)", s32(MaxTransparentIndexCount), true);
    out->addInt("Solid batch count", SolidBatchCount, true);
}

void CBatchSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    ISceneNode::deserializeAttributes(in, options);
    // A name the list does not hold reads as "false".
    const s32 index = in->getEnumIndex("SegmentAutomaticCulling", CullingNames);
    SegmentCullingMode = index >= 0 && index < 5 ? CullingModes[index] : 0;
    RegisterSolidBatchesOnce = in->getBool("RegisterSolidBatchesOnce");
    // Goes through the setter so that the cache storage is built or dropped along with the flag.
    setHasVisibleIndexCache(in->getBool("HasVisibleIndexCache"));
}

} // namespace zorvex::scene
