#pragma once
// A uniform grid over the ground plane (x and z) that sorts triangles into
// cells, about one cell per four triangles along each axis, so that a point
// finds the few triangles whose horizontal extent covers its cell with two
// multiplications, two divisions and one table access.
#include <cstdint>
#include <vector>

#include "zorvex/core/vector3d.h"

class BucketGrid {
public:
    // A triangle record as the grid reads it: its three corners first.
    struct Triangle {
        zorvex::core::vector3df corners[3];
    };
    using Bucket = std::vector<std::int32_t>;

    BucketGrid() = default;
    ~BucketGrid() { Clear(); }
    BucketGrid(const BucketGrid&) = delete;
    BucketGrid& operator=(const BucketGrid&) = delete;

    // Sorts `count` triangles (the caller keeps them) into (count / 4 + 1)²
    // cells; a count of 0 or less gives the empty 1 × 1 grid. The previous
    // table is freed.
    void Build(const Triangle* items, int count);
    // The bucket of the cell holding the point (clamped into the grid), its
    // triangle indices ascending; null when no triangle touches that cell.
    const Bucket* CellAt(float x, float z) const;

    int GetCellsX() const { return m_nCellsX; }
    int GetCellsZ() const { return m_nCellsZ; }
    const Triangle* GetItems() const { return m_pItems; }

private:
    void Clear();
    static int CellCoordinate(float v, float lo, float hi, int cells);

    const Triangle* m_pItems = nullptr;
    float m_fMinX = 0.0f;
    float m_fMaxX = 0.0f;
    float m_fMinZ = 0.0f;
    float m_fMaxZ = 0.0f;
    std::int32_t m_nCellsX = 0;
    std::int32_t m_nCellsZ = 0;
    // m_nCellsX × m_nCellsZ entries, column-major (cx × m_nCellsZ + cz).
    Bucket** m_pCells = nullptr;
};
