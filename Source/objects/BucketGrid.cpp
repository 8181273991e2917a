/*
 * Sorts triangles into grid cells by their bounding rectangles and returns the candidates near a
 * point. Build and CellAt share CellCoordinate, so a point and a triangle are mapped by the same
 * rounding. The table reflects the corners as they were at Build; triangles that move need a new
 * Build.
 */
#include "objects/BucketGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

} // namespace

// The cell counts give the table's size, so they are reset last. Null cells need no test before
// delete.
void BucketGrid::Clear() {
    if (m_pCells) {
        const std::size_t total = static_cast<std::size_t>(m_nCellsX) * static_cast<std::size_t>(m_nCellsZ);
        for (std::size_t i = 0; i < total; ++i) delete m_pCells[i];
        delete[] m_pCells;
    }
    m_pCells = nullptr;
    m_pItems = nullptr;
    m_nCellsX = m_nCellsZ = 0;
}

int BucketGrid::CellCoordinate(float v, float lo, float hi, int cells) {
    // A flat extent (all corners share the value) has everything in cell 0.
    if (!(hi > lo)) return 0;
    const float c = static_cast<float>(cells) * (v - lo) / (hi - lo);
    // A result that is no number, or past the integer range on either side,
    // is cell 0; otherwise it is held to the grid.
    if (std::isnan(c) || c < 0.0f || c >= 2147483648.0f) return 0;
    // The upper bound itself lands one past the end: with lo 0, hi 100 and 5 cells, 100 gives 5
    // and is held to 4, while 50 gives 2.5 and cell 2.
    if (c >= static_cast<float>(cells - 1)) return cells - 1;
    return static_cast<int>(c);
}

void BucketGrid::Build(const Triangle* items, int count) {
    Clear();
    if (count < 0 || !items) count = 0;
    m_pItems = count > 0 ? items : nullptr;
    // Eight triangles give 3 × 3 cells, but 4000 give 1001 × 1001, so the table grows with the
    // square of the count.
    m_nCellsX = m_nCellsZ = count / 4 + 1;
    const std::size_t total = static_cast<std::size_t>(m_nCellsX) * static_cast<std::size_t>(m_nCellsZ);
    // The trailing () sets every pointer to null, which marks a cell without triangles.
    m_pCells = new Bucket*[total]();
    m_fMinX = m_fMinZ = kLargest;
    m_fMaxX = m_fMaxZ = -kLargest;
    // The overall bounds must be final before any triangle is placed, since they decide its cells.
    for (int i = 0; i < count; ++i)
        for (const zorvex::core::vector3df& corner : items[i].corners) {
            m_fMinX = std::min(m_fMinX, corner.X);
            m_fMaxX = std::max(m_fMaxX, corner.X);
            m_fMinZ = std::min(m_fMinZ, corner.Z);
            m_fMaxZ = std::max(m_fMaxZ, corner.Z);
        }
    for (int i = 0; i < count; ++i) {
        float minX = kLargest, maxX = -kLargest, minZ = kLargest, maxZ = -kLargest;
        for (const zorvex::core::vector3df& corner : items[i].corners) {
            minX = std::min(minX, corner.X);
            maxX = std::max(maxX, corner.X);
            minZ = std::min(minZ, corner.Z);
            maxZ = std::max(maxZ, corner.Z);
        }
        const int x0 = CellCoordinate(minX, m_fMinX, m_fMaxX, m_nCellsX);
        const int x1 = CellCoordinate(maxX, m_fMinX, m_fMaxX, m_nCellsX);
        const int z0 = CellCoordinate(minZ, m_fMinZ, m_fMaxZ, m_nCellsZ);
        const int z1 = CellCoordinate(maxZ, m_fMinZ, m_fMaxZ, m_nCellsZ);
        // A triangle spanning columns 1 to 2 and rows 0 to 1 enters four cells. It may miss parts
        // of them, so a bucket holds candidates, not hits.
        for (int cx = x0; cx <= x1; ++cx)
            for (int cz = z0; cz <= z1; ++cz) {
                Bucket*& cell = m_pCells[static_cast<std::size_t>(cx) * static_cast<std::size_t>(m_nCellsZ) +
                                         static_cast<std::size_t>(cz)];
                if (!cell) cell = new Bucket();
                cell->push_back(i);
            }
    }
}

// The bucket belongs to the grid and is freed by the next Build.
const BucketGrid::Bucket* BucketGrid::CellAt(float x, float z) const {
    if (!m_pCells) return nullptr;
    const int cx = CellCoordinate(x, m_fMinX, m_fMaxX, m_nCellsX);
    const int cz = CellCoordinate(z, m_fMinZ, m_fMaxZ, m_nCellsZ);
    return m_pCells[static_cast<std::size_t>(cx) * static_cast<std::size_t>(m_nCellsZ) + static_cast<std::size_t>(cz)];
}
