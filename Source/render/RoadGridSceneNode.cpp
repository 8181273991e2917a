/*
 * Draws the segments of a batched mesh that lie in the grid cells a view frustum reaches.
 * RebuildGrid lays a grid over the node's bounding box along the two axes other than the up axis
 * and lists in each cell the segments whose boxes touch it. When the node is registered, by the
 * scene walk or for one band of a RaceSceneManager, listVisibleCells turns the frustum into a
 * range of cells and marks visible segments, and the register methods queue solid batches and
 * transparent segments from those marks. The marks must be reset before each listing, and the
 * extent must be known before the grid is filled.
 */
#include "render/RoadGridSceneNode.h"

#include <cmath>
#include <cstdint>

#include "render/RaceSceneManager.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"

using namespace zorvex;

namespace {

const u32 kSixPlanes[] = {0, 1, 2, 3, 4, 5};
// Used in culling mode 8, which tests a segment's box against the two sides and the far plane
// only.
const u32 kThreePlanes[] = {scene::SViewFrustum::VF_LEFT_PLANE, scene::SViewFrustum::VF_RIGHT_PLANE,
                            scene::SViewFrustum::VF_FAR_PLANE};

// The corner of the box furthest behind the plane (for each axis the
// minimum where the normal's component is >= 0), or the one furthest in
// front of it.
core::vector3df cornerBehind(const core::plane3df& plane, const core::aabbox3d<f32>& box) {
    core::vector3df c;
    for (u32 a = 0; a < 3; ++a) c[a] = plane.Normal[a] >= 0.f ? box.MinEdge[a] : box.MaxEdge[a];
    return c;
}
core::vector3df cornerInFront(const core::plane3df& plane, const core::aabbox3d<f32>& box) {
    core::vector3df c;
    for (u32 a = 0; a < 3; ++a) c[a] = plane.Normal[a] >= 0.f ? box.MaxEdge[a] : box.MinEdge[a];
    return c;
}
// Positive means in front of the plane, which for the frustum's planes is outside. It is a true
// distance only for a unit normal; the callers use just the sign, so the scaled normals from
// FrustumToGridSpace work too.
f32 distance(const core::plane3df& plane, const core::vector3df& p) { return plane.Normal.dotProduct(p) + plane.D; }

// A grid coordinate rounded (floor or ceil) and held to [0, size] before it
// becomes an integer, so that no out-of-range or NaN value is converted.
s32 toCell(f32 g, bool up, u32 size) {
    f32 r = up ? std::ceil(g) : std::floor(g);
    if (!(r >= 0.f)) r = 0.f;
    if (r > f32(size)) r = f32(size);
    return s32(r);
}

// The cells [first, last) that the interval [lo, hi] of grid coordinates
// covers along an axis of `size` cells. An interval ending on a cell line
// does not reach into the cell beyond it, but one of no size lying on a
// line (a flat mesh standing on it) belongs to the cell beyond the line,
// or at the grid's far edge to the last cell, so that it is drawn.
void cellSpan(f32 lo, f32 hi, u32 size, s32& first, s32& last) {
    first = toCell(lo, false, size);
    last = toCell(hi, true, size);
    // With size 10, [2.3, 4] covers cells 2 and 3, [3, 3] covers cell 3 and [10, 10] covers cell
    // 9. An interval at 12 is held to first = last = 10 and stays empty, because this test looks
    // at lo before it was held. The size must be at least 1, which GetCellRange ensures, or first
    // could drop to -1.
    if (first == last && lo == hi && lo >= 0.f && lo <= f32(size)) {
        if (last < s32(size))
            ++last;
        else
            --first;
    }
}

} // namespace

// Both grid sides are stored before SetUpAxis runs, because that call may already fill the cells.
RoadGridSceneNode::RoadGridSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                                     const boost::intrusive_ptr<scene::CBatchMesh>& mesh)
    : CBatchSceneNode(id, mesh), m_gridWidth(gridWidth), m_gridHeight(gridHeight) {
    SetUpAxis(upAxis);
    setAutomaticCulling(2);
}

RoadGridSceneNode::~RoadGridSceneNode() = default;

// Up axis 0 spans the grid over axes 1 and 2, up axis 1 over 0 and 2, up axis 2 over 0 and 1.
// Another value is stored but keeps the old pair, and WalkFrustumCells then lists nothing. The
// order counts: the extent is read along the new axes, and the cells are filled from the extent.
void RoadGridSceneNode::SetUpAxis(u32 axis) {
    if (axis == m_upAxis) return;
    m_upAxis = axis;
    if (axis == 0 || axis == 1) {
        m_axisA = axis == 0 ? 1 : 0;
        m_axisB = 2;
    } else if (axis == 2) {
        m_axisA = 0;
        m_axisB = 1;
    }
    if (m_extentSet) computeOriginAndExtent();
    RebuildGrid();
}

// An unchanged size, or a side above kMaxGridSide, is ignored and the current grid stays.
void RoadGridSceneNode::SetGridSize(u32 width, u32 height) {
    if (width == m_gridWidth && height == m_gridHeight) return;
    if (width > kMaxGridSide || height > kMaxGridSide) return;
    m_gridWidth = width;
    m_gridHeight = height;
    // The cell index depends on m_gridHeight, so old lists cannot be kept even when the count
    // matches, as with 4 × 8 and 8 × 4. Clearing m_hasCells first leaves the node unprepared if
    // RebuildGrid finds no batches. A grid not built yet is left to initBatchStates.
    if (m_hasCells) {
        m_cells.clear();
        m_hasCells = false;
        RebuildGrid();
    }
}

void RoadGridSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
    if (!out) return;
    CBatchSceneNode::serializeAttributes(out, options);
    out->addInt("UpAxis", s32(m_upAxis));
    out->addInt("GridWidth", s32(m_gridWidth));
    out->addInt("GridHeight", s32(m_gridHeight));
}

// Goes through the setters so that the cells follow the loaded values; a size that SetGridSize
// refuses leaves the current one in place.
void RoadGridSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
    if (!in) return;
    CBatchSceneNode::deserializeAttributes(in, options);
    SetUpAxis(u32(in->getInt("UpAxis")));
    SetGridSize(u32(in->getInt("GridWidth")), u32(in->getInt("GridHeight")));
}

// The extent is taken before the cells are filled from it. m_extentSet lets a later SetUpAxis take
// it again along other axes.
void RoadGridSceneNode::initBatchStates() {
    CBatchSceneNode::initBatchStates();
    computeOriginAndExtent();
    m_extentSet = true;
    RebuildGrid();
}

void RoadGridSceneNode::computeOriginAndExtent() {
    const Box& box = getBoundingBox();
    m_gridOrigin[0] = box.MinEdge[m_axisA];
    m_gridOrigin[1] = box.MinEdge[m_axisB];
    m_gridExtent[0] = box.MaxEdge[m_axisA] - box.MinEdge[m_axisA];
    m_gridExtent[1] = box.MaxEdge[m_axisB] - box.MinEdge[m_axisB];
}

// Prefers the segment's own box and falls back on the one RebuildGrid computed from its vertices.
// A record beyond m_rangeBoxes, as before the first rebuild, gets a zero box at the origin.
RoadGridSceneNode::Box RoadGridSceneNode::GetSegmentBox(u32 record) const {
    const scene::CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(record);
    if (segment->Box) return *segment->Box;
    return record < m_rangeBoxes.size() ? m_rangeBoxes[record] : Box(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
}

// Without a mesh or batches nothing changes, m_hasCells included. Otherwise the cells are emptied,
// the missing boxes computed, and the records sorted into cells, in that order, because
// GetSegmentBox reads m_rangeBoxes.
void RoadGridSceneNode::RebuildGrid() {
    if (!Mesh || Mesh->getBatchCount() == 0) return;
    const std::size_t cellCount = std::size_t(m_gridWidth) * m_gridHeight;
    if (m_hasCells && m_cells.size() == cellCount) {
        // Clearing the lists one by one keeps their memory for the refill.
        for (std::vector<u32>& cell : m_cells) cell.clear();
    } else {
        m_cells.assign(cellCount, std::vector<u32>());
    }
    m_hasCells = true;

    // Boxes of the segments that carry none: their vertex range's.
    const u32 records = Mesh->getSegmentCount();
    m_rangeBoxes.assign(records, Box(0.f, 0.f, 0.f, 0.f, 0.f, 0.f));
    for (u32 b = 0; b < Mesh->getBatchCount(); ++b) {
        const scene::CBatchMesh::SBatch& batch = Mesh->getBatch(b);
        for (u32 r = batch.FirstSegment; r < batch.EndSegment && r < records; ++r) {
            const scene::CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(r);
            if (!segment->Box && batch.MeshBuffer && batch.MeshBuffer->getVertexStreams())
                batch.MeshBuffer->getVertexStreams()->computeBoundingBox(segment->VertexStart, segment->VertexEnd,
                                                                        m_rangeBoxes[r]);
        }
    }

    // A segment goes into every cell its box touches, so one record can appear in several lists.
    // Cell (i, j) sits at i × m_gridHeight + j; with a height of 8, cell (2, 3) is number 19.
    for (u32 r = 0; r < records; ++r) {
        const CellRange range = GetCellRange(GetSegmentBox(r));
        for (s32 i = range.FirstA; i < range.LastA; ++i)
            for (s32 j = range.FirstB; j < range.LastB; ++j) m_cells[std::size_t(i) * m_gridHeight + j].push_back(r);
    }
}

// Maps the box's minimum to 0 and its maximum to the grid side: with origin 100, extent 800 and 16
// cells, 300 becomes 4. The result is not held to the grid, and both extents must be nonzero.
void RoadGridSceneNode::WorldToGrid(const core::vector3df& point, f32& gA, f32& gB) const {
    gA = (point[m_axisA] - m_gridOrigin[0]) * f32(m_gridWidth) / m_gridExtent[0];
    gB = (point[m_axisB] - m_gridOrigin[1]) * f32(m_gridHeight) / m_gridExtent[1];
}

RoadGridSceneNode::CellRange RoadGridSceneNode::GetCellRange(const Box& box) const {
    CellRange range;
    // Written as negated comparisons so that a NaN extent is turned away along with zero and
    // negative ones, before WorldToGrid divides by it.
    if (!(m_gridExtent[0] > 0.f) || !(m_gridExtent[1] > 0.f) || m_gridWidth == 0 || m_gridHeight == 0)
        return range;
    f32 minA = 0.f, minB = 0.f, maxA = 0.f, maxB = 0.f;
    WorldToGrid(box.MinEdge, minA, minB);
    WorldToGrid(box.MaxEdge, maxA, maxB);
    cellSpan(minA, maxA, m_gridWidth, range.FirstA, range.LastA);
    cellSpan(minB, maxB, m_gridHeight, range.FirstB, range.LastB);
    return range;
}

// Marks the cell's segments without testing their boxes against the frustum.
void RoadGridSceneNode::AddCellSegments(u32 cell) {
    const u32 now = core::getVirtualTimerTickCount();
    for (u32 record : m_cells[cell]) {
        scene::CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(record);
        // A segment already stamped with this tick is skipped, so one lying in several cells is
        // not marked again from each.
        if (segment->LastVisibleTick == now) continue;
        if (isSegmentVisible(*segment)) markSegmentVisible(record);
    }
}

// True when the whole box lies in front of a single plane; testing the corner furthest behind is
// enough for that. A box that is outside only past the corner between two planes still passes, so
// the test may keep too much but drops nothing visible.
bool RoadGridSceneNode::segmentOutside(u32 record, const Frustum& frustum, s32 mode) const {
    const Box box = GetSegmentBox(record);
    const u32* planes = mode == 8 ? kThreePlanes : kSixPlanes;
    const u32 count = mode == 8 ? 3 : 6;
    for (u32 p = 0; p < count; ++p)
        if (distance(frustum.planes[planes[p]], cornerBehind(frustum.planes[planes[p]], box)) > 0.f) return true;
    return false;
}

// For cells cut by the frustum's edge: the segment's own box must pass as well. The frustum here
// is the one in world space, to match GetSegmentBox.
void RoadGridSceneNode::AddCellSegmentsClipped(u32 cell, const Frustum& frustum, s32 mode) {
    const u32 now = core::getVirtualTimerTickCount();
    for (u32 record : m_cells[cell]) {
        scene::CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(record);
        if (segment->LastVisibleTick == now) continue;
        if (isSegmentVisible(*segment) && !segmentOutside(record, frustum, mode)) markSegmentVisible(record);
    }
}

// Rewrites the planes so that cells can be tested in whole grid coordinates; the up axis stays in
// world units. Both grid sides must be nonzero, which the empty-range check in WalkFrustumCells
// covers.
RoadGridSceneNode::Frustum RoadGridSceneNode::FrustumToGridSpace(const Frustum& frustum) const {
    Frustum grid = frustum;
    const f32 scaleA = m_gridExtent[0] / f32(m_gridWidth);
    const f32 scaleB = m_gridExtent[1] / f32(m_gridHeight);
    for (core::plane3df& plane : grid.planes) {
        // D needs the unscaled normal, so it is updated first. With origin 100, cells 50 wide,
        // normal 1 and D = -300, the plane becomes normal 50 and D = -200, which is zero at grid
        // 4, the world's 300.
        plane.D += plane.Normal[m_axisA] * m_gridOrigin[0] + plane.Normal[m_axisB] * m_gridOrigin[1];
        plane.Normal[m_axisA] *= scaleA;
        plane.Normal[m_axisB] *= scaleB;
    }
    return grid;
}

// The cell's box spans i to i + 1 and j to j + 1 in grid units and the node's full height along
// the up axis.
RoadGridSceneNode::CellClass RoadGridSceneNode::ClassifyCellBox(const Frustum& gridFrustum, u32 i, u32 j) const {
    const Box& nodeBox = getBoundingBox();
    Box cell;
    cell.MinEdge[m_upAxis] = nodeBox.MinEdge[m_upAxis];
    cell.MaxEdge[m_upAxis] = nodeBox.MaxEdge[m_upAxis];
    cell.MinEdge[m_axisA] = f32(i);
    cell.MaxEdge[m_axisA] = f32(i + 1);
    cell.MinEdge[m_axisB] = f32(j);
    cell.MaxEdge[m_axisB] = f32(j + 1);
    bool intersecting = false;
    // CELL_INSIDE speaks for these three planes only; the near, top and bottom planes are not
    // consulted, whatever the culling mode.
    for (u32 p : {u32(scene::SViewFrustum::VF_FAR_PLANE), u32(scene::SViewFrustum::VF_LEFT_PLANE),
                  u32(scene::SViewFrustum::VF_RIGHT_PLANE)}) {
        const core::plane3df& plane = gridFrustum.planes[p];
        if (distance(plane, cornerBehind(plane, cell)) > 0.f) return CELL_OUTSIDE;
        if (distance(plane, cornerInFront(plane, cell)) > 0.f) intersecting = true;
    }
    return intersecting ? CELL_INTERSECTING : CELL_INSIDE;
}

// Classifies cells with the frustum in grid space, but hands the one in world space on for the
// segment tests.
void RoadGridSceneNode::WalkFrustumCells(const Frustum& frustum, const CellRange& range, s32 mode) {
    if (m_upAxis > 2 || range.IsEmpty()) return;
    const Frustum grid = FrustumToGridSpace(frustum);
    for (s32 i = range.FirstA; i < range.LastA; ++i) {
        s32 j = range.FirstB;
        bool seen = false;
        for (; j < range.LastB; ++j) {
            const CellClass c = ClassifyCellBox(grid, u32(i), u32(j));
            const u32 cell = u32(i) * m_gridHeight + u32(j);
            if (c == CELL_OUTSIDE) {
                // Along a row each plane cuts off one end, so the cells not outside form a single
                // run. After outside, intersecting, inside, outside, the rest of the row can be
                // skipped.
                if (seen) break;
                continue;
            }
            seen = true;
            if (c == CELL_INSIDE)
                AddCellSegments(cell);
            else
                AddCellSegmentsClipped(cell, frustum, mode);
        }
    }
}

// The m_hasCells test comes first because it shows that RebuildGrid found a mesh, which the last
// test dereferences. The sizes must match because the register methods index BatchStates and the
// mesh's batches with the same number.
bool RoadGridSceneNode::isPrepared() const {
    return m_hasCells && SolidBatchCount >= 0 && !BatchStates.empty() && BatchStates.size() == Mesh->getBatchCount();
}

// Modes 0, 1 and 4 take the cells under the frustum's bounding box without plane tests, modes 2
// and 8 walk them against the planes, and other modes list nothing.
void RoadGridSceneNode::listVisibleCells(const Frustum& frustum) {
    const CellRange range = GetCellRange(frustum.boundingBox);
    switch (SegmentCullingMode) {
    case 0:
    case 1:
    case 4:
        for (s32 i = range.FirstA; i < range.LastA; ++i)
            for (s32 j = range.FirstB; j < range.LastB; ++j) AddCellSegments(u32(i) * m_gridHeight + u32(j));
        break;
    case 2:
    case 8:
        WalkFrustumCells(frustum, range, SegmentCullingMode);
        break;
    default:
        break;
    }
}

// Queues the node once for all solid batches together, with no material and null user data, and
// not at all when no segment was committed.
void RoadGridSceneNode::registerSolidOnce(u32 pass) {
    if (SolidBatchCount <= 0) return;
    if (commitVisibleSegments(0, u32(SolidBatchCount)) > 0)
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, pass, nullptr, 0x7FFFFFFF);
}

// Queues one entry per solid batch with visible segments. The user data is the batch number plus
// one, so that batch 0 does not look like the null that registerSolidOnce passes.
void RoadGridSceneNode::RegisterSolidBatchesAs(u32 pass) {
    const u32 now = core::getVirtualTimerTickCount();
    for (s32 b = 0; b < SolidBatchCount && u32(b) < BatchStates.size(); ++b) {
        SBatchState& s = BatchStates[b];
        if (s.VisibleCount > 0)
            SceneManager->registerNodeForRendering(this, Mesh->getBatch(b).Material,
                                                   reinterpret_cast<void*>(std::uintptr_t(b + 1)), pass, nullptr,
                                                   0x7FFFFFFF);
        s.Tick = now;
        // Changed is only ever set here, not cleared, so a difference found earlier is kept.
        s.Changed |= u32(s.PreviousCount != s.VisibleCount);
    }
}

// Batches from SolidBatchCount on are the transparent ones. Their segments are queued one by one,
// each with the centre of its box and its rendering layer.
void RoadGridSceneNode::RegisterTransparentSegmentsAs(u32 pass) {
    const u32 now = core::getVirtualTimerTickCount();
    for (u32 b = u32(SolidBatchCount < 0 ? 0 : SolidBatchCount); b < BatchStates.size(); ++b) {
        SBatchState& s = BatchStates[b];
        const scene::CBatchMesh::SBatch& batch = Mesh->getBatch(b);
        for (u32 k = 0; k < s.VisibleCount; ++k) {
            const u32 record = SegmentLists[s.ListOffset + k];
            const scene::CBatchMesh::SSegment* segment = Mesh->getSegmentRecord(record);
            const core::vector3df position = GetSegmentBox(record).getCenter();
            const u32 positionInBatch = Mesh->getSegmentInfo(segment->Index).PositionInBatch;
            // The user data packs the position in the batch plus one above the batch number:
            // position 2 in batch 5 gives 3 × 65536 + 5 = 196613. The batch number must therefore
            // fit in 16 bits.
            SceneManager->registerNodeForRendering(
                this, batch.Material, reinterpret_cast<void*>(std::uintptr_t(((positionInBatch + 1) << 16) | b)),
                pass, &position, s32(segment->RenderingLayer));
        }
        s.Tick = now;
        // The list has been used up, so the count goes back to zero.
        s.VisibleCount = 0;
    }
}

// The result is true on every path, so it does not tell whether something was queued.
bool RoadGridSceneNode::onRegisterSceneNode() {
    if (!isVisible() || !isPrepared() || !SceneManager) return true;
    preRegisterSceneNode();
    resetVisibleSegments();
    if (!SceneManager->isCullingEnabled() || SceneManager->isCulled(this)) return true;
    scene::ICameraSceneNode* camera = SceneManager->getActiveCamera();
    if (!camera || !camera->getViewFrustum()) return true;
    // Culling is off while the node queues its entries and on again afterwards. The early returns
    // all lie before this point; a new one below it would leave culling off for the rest of the
    // scene.
    SceneManager->setCullingEnabled(false);
    listVisibleCells(*camera->getViewFrustum());
    if (RegisterSolidBatchesOnce)
        registerSolidOnce(scene::ESNRP_AUTOMATIC);
    else
        registerSolidBatches();
    registerTransparentSegments();
    SceneManager->setCullingEnabled(true);
    return true;
}

// The counterpart of onRegisterSceneNode for one band, with the band's own cull test and frustum.
// False means that nothing was queued; true means that the listing ran, even if it found no
// visible segment.
bool RoadGridSceneNode::RegisterInBand(int band, u32 solidPass, u32 perBatchPass, u32 transparentPass) {
    if (!isVisible() || !isPrepared()) return false;
    resetVisibleSegments();
    // The cast yields null for a null SceneManager as well as for one of another type, so the next
    // check covers both.
    auto* race = dynamic_cast<RaceSceneManager*>(SceneManager);
    if (!race || !race->isCullingEnabled() || race->IsCulled(this, band)) return false;
    race->setCullingEnabled(false);
    listVisibleCells(race->GetViewFrustum(band));
    // RegisterSolidBatchesOnce takes precedence, and perBatchPass is then ignored. Otherwise a
    // perBatchPass of 0 chooses registerSolidBatches.
    if (RegisterSolidBatchesOnce)
        registerSolidOnce(solidPass);
    else if (perBatchPass == 0)
        registerSolidBatches();
    else
        RegisterSolidBatchesAs(perBatchPass);
    // A transparentPass of 0 leaves the transparent segments out altogether.
    if (transparentPass == scene::ESNRP_TRANSPARENT)
        registerTransparentSegments();
    else if (transparentPass != 0)
        RegisterTransparentSegmentsAs(transparentPass);
    race->setCullingEnabled(true);
    return true;
}
