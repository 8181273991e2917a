#pragma once
// A batch node that files the segments of its batch mesh into a uniform
// grid over the mesh's box in the horizontal plane and, at registration,
// walks only the cells inside the view frustum, row by row, listing their
// visible segments for the batch node's drawing. Its own registration culls
// against the active camera of a plain scene manager; the race kinds
// (TrackGridSceneNode, LowResGridSceneNode, RoadProjectedSceneNode) register
// against the race scene manager's depth bands through RegisterInBand.
//
// The grid works in the mesh's own coordinates: the node stays at the
// identity transformation.
#include <vector>

#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/SViewFrustum.h"

class RoadGridSceneNode : public zorvex::scene::CBatchSceneNode {
public:
    using u32 = zorvex::u32;
    using s32 = zorvex::s32;
    using f32 = zorvex::f32;
    using Box = zorvex::core::aabbox3d<f32>;
    using Frustum = zorvex::scene::SViewFrustum;

    static constexpr u32 TYPE = zorvex::scene::makeSceneNodeTypeCode('b', 'g', 's', 'n');

    // A half-open rectangle of cells FirstA <= i < LastA, FirstB <= j < LastB.
    struct CellRange {
        s32 FirstA = 0, FirstB = 0, LastA = 0, LastB = 0;
        bool IsEmpty() const { return LastA <= FirstA || LastB <= FirstB; }
    };
    enum CellClass { CELL_OUTSIDE, CELL_INTERSECTING, CELL_INSIDE };

    RoadGridSceneNode(u32 gridWidth, u32 gridHeight, u32 upAxis, s32 id,
                      const boost::intrusive_ptr<zorvex::scene::CBatchMesh>& mesh);
    ~RoadGridSceneNode() override;

    // Both rebuild the cells; the same value as now changes nothing. An axis
    // change after the batches were initialised takes the new axes' origin
    // and extent from the mesh's box at once.
    void SetUpAxis(u32 axis);
    // Before the first build only the size is stored. A side of more than
    // kMaxGridSide cells (a scene file's size can be any integer) is refused
    // and the size kept; a side of 0 gives a grid that files nothing.
    static constexpr u32 kMaxGridSide = 256;
    void SetGridSize(u32 width, u32 height);

    void serializeAttributes(zorvex::io::IAttributes* out,
                             zorvex::io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(zorvex::io::IAttributes* in, zorvex::io::SAttributeReadWriteOptions* options) override;
    // Culls against the active camera; always true.
    bool onRegisterSceneNode() override;
    u32 getType() const override { return TYPE; }
    // The batch node's initialisation, then the grid's origin and extent from
    // the mesh's box and a rebuild of the cells.
    void initBatchStates() override;

    // Grid coordinates (one unit a cell) of a point along axes A and B.
    void WorldToGrid(const zorvex::core::vector3df& point, f32& gA, f32& gB) const;
    // The cells a box overlaps (a box of no size along A or B lying on a cell
    // line: the cell beyond the line, the last one at the grid's far edge);
    // empty for a zero extent, a box outside the grid or coordinates that
    // are not numbers.
    CellRange GetCellRange(const Box& box) const;
    // Lists each segment of the cell that is visible and not yet listed this
    // tick; the clipped form lists only those whose box is not outside the
    // frustum (culling mode 2: six planes, 8: left, right and far).
    void AddCellSegments(u32 cell);
    void AddCellSegmentsClipped(u32 cell, const Frustum& frustum, s32 mode);
    // One contiguous run of inside or intersecting cells per row of the range.
    void WalkFrustumCells(const Frustum& frustum, const CellRange& range, s32 mode);
    // The frustum's planes with axes A and B in grid units.
    Frustum FrustumToGridSpace(const Frustum& frustum) const;
    // A cell box against the grid-space far, left and right planes.
    CellClass ClassifyCellBox(const Frustum& gridFrustum, u32 i, u32 j) const;
    void RebuildGrid();

    u32 GetGridWidth() const { return m_gridWidth; }
    u32 GetGridHeight() const { return m_gridHeight; }
    u32 GetUpAxis() const { return m_upAxis; }
    u32 GetAxisA() const { return m_axisA; }
    u32 GetAxisB() const { return m_axisB; }
    f32 GetGridOrigin(int k) const { return m_gridOrigin[k]; }
    f32 GetGridExtent(int k) const { return m_gridExtent[k]; }
    bool HasCells() const { return m_hasCells; }
    // The segment records filed in cell (i, j).
    const std::vector<u32>& GetCell(u32 i, u32 j) const { return m_cells[i * m_gridHeight + j]; }
    // A segment's box: its stored box, else the box of its vertex range.
    Box GetSegmentBox(u32 record) const;

protected:
    // The registration of the race kinds against band 0 (far) or 1 (near) of
    // the race scene manager: solid batches once with solidPass (or per
    // batch: the engine's per batch when perBatchPass is 0, else each with
    // perBatchPass), then the transparent segments with transparentPass
    // (8 the engine's, 0 none, any other the node's own). False when the
    // node was left out.
    bool RegisterInBand(int band, u32 solidPass, u32 perBatchPass, u32 transparentPass);
    // Each solid batch with visible segments, with its material and render
    // data b + 1, then the batches' frame bookkeeping.
    void RegisterSolidBatchesAs(u32 pass);
    // Each visible segment of the transparent batches at the centre of its
    // box with its sort key, render data ((k + 1) << 16) | b; the lists are
    // emptied.
    void RegisterTransparentSegmentsAs(u32 pass);

private:
    bool isPrepared() const;
    void listVisibleCells(const Frustum& frustum);
    void registerSolidOnce(u32 pass);
    void computeOriginAndExtent();
    bool segmentOutside(u32 record, const Frustum& frustum, s32 mode) const;

    u32 m_gridWidth;
    u32 m_gridHeight;
    u32 m_upAxis = 3;
    u32 m_axisA = 0;
    u32 m_axisB = 2;
    f32 m_gridOrigin[2] = {0.f, 0.f};
    f32 m_gridExtent[2] = {0.f, 0.f};
    bool m_hasCells = false;
    bool m_extentSet = false;
    std::vector<std::vector<u32>> m_cells;
    // Boxes of the segments without a stored box, by record.
    std::vector<Box> m_rangeBoxes;
};
