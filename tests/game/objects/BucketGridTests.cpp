// The triangle bucket grid: its size from the triangle count, the cells a
// triangle lands in, and the lookups of points inside and outside.
#include <gtest/gtest.h>

#include <vector>

#include "objects/BucketGrid.h"

namespace {

using Triangle = BucketGrid::Triangle;
using Bucket = std::vector<std::int32_t>;

// A small triangle around (x, z) on the ground.
Triangle Small(float x, float z) {
    // The box reaches 0.1 to each side in x and z. The corner heights 0, 5 and -3 differ on
    // purpose, since cells are chosen by x and z alone.
    return {{{x - 0.1f, 0.0f, z - 0.1f}, {x + 0.1f, 5.0f, z - 0.1f}, {x, -3.0f, z + 0.1f}}};
}

// Turns a null cell into an empty bucket, so the two look alike here; a test that must tell them
// apart calls CellAt itself.
Bucket At(const BucketGrid& grid, float x, float z) {
    const Bucket* cell = grid.CellAt(x, z);
    return cell ? *cell : Bucket{};
}

TEST(BucketGridTest, TheGridHasAboutOneCellPerFourTrianglesAlongEachAxis) {
    // Cells per axis are count / 4 + 1 in integer division: 7 / 4 + 1 is 2 and 8 / 4 + 1 is 3,
    // which puts each step at a multiple of four.
    const struct {
        int count;
        int cells;
    } cases[] = {{0, 1}, {3, 1}, {4, 2}, {7, 2}, {8, 3}};
    for (const auto& c : cases) {
        std::vector<Triangle> triangles;
        for (int i = 0; i < c.count; ++i) triangles.push_back(Small(10.0f * static_cast<float>(i), 0.0f));
        BucketGrid grid;
        grid.Build(triangles.data(), c.count);
        EXPECT_EQ(grid.GetCellsX(), c.cells) << c.count << " triangles";
        EXPECT_EQ(grid.GetCellsZ(), c.cells) << c.count << " triangles";
    }
}

TEST(BucketGridTest, AnEmptyOrNegativeBuildAnswersNullEverywhere) {
    BucketGrid grid;
    EXPECT_EQ(grid.CellAt(0.0f, 0.0f), nullptr) << "never built";
    for (int count : {0, -5}) {
        // With no triangles the grid still reports one cell per axis, yet CellAt answers null and
        // not an empty bucket.
        grid.Build(nullptr, count);
        EXPECT_EQ(grid.GetCellsX(), 1);
        for (float v : {-1e6f, 0.0f, 1e6f}) EXPECT_EQ(grid.CellAt(v, v), nullptr) << count;
    }
}

TEST(BucketGridTest, TrianglesLandInEveryCellTheirBoxSpansInIndexOrder) {
    // 2 × 2 cells over x and z 0..100: the big triangle spans all four.
    const std::vector<Triangle> triangles = {
        Small(0.0f, 0.0f),
        {{{0.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 100.0f}}},
        Small(20.0f, 20.0f),
        Small(100.0f, 100.0f),
    };
    BucketGrid grid;
    grid.Build(triangles.data(), 4);
    ASSERT_EQ(grid.GetCellsX(), 2);
    EXPECT_EQ(At(grid, 10.0f, 10.0f), (Bucket{0, 1, 2}));
    EXPECT_EQ(At(grid, 90.0f, 10.0f), (Bucket{1}));
    EXPECT_EQ(At(grid, 10.0f, 90.0f), (Bucket{1}));
    // The point (90, 90) lies outside triangle 1, whose long side runs along x + z = 100. It is
    // listed because the box decides, not the shape.
    EXPECT_EQ(At(grid, 90.0f, 90.0f), (Bucket{1, 3}));
    // Outside the extent: the nearest border cell.
    EXPECT_EQ(At(grid, -500.0f, -500.0f), (Bucket{0, 1, 2}));
    EXPECT_EQ(At(grid, 500.0f, -500.0f), (Bucket{1}));
    EXPECT_EQ(At(grid, 1e30f, 1e30f), (Bucket{0, 1, 2})) << "past the integer range: cell 0";
    // Each axis is resolved by itself: the huge x falls to column 0, not to the nearest border,
    // while z = 90 still picks row 1.
    EXPECT_EQ(At(grid, 1e30f, 90.0f), (Bucket{1})) << "column 0, row 1";
}

TEST(BucketGridTest, CornersSharingOneXFallInColumnZero) {
    std::vector<Triangle> triangles;
    for (int i = 0; i < 8; ++i) {
        const float z = 10.0f * static_cast<float>(i);
        triangles.push_back({{{5.0f, 0.0f, z}, {5.0f, 0.0f, z + 1.0f}, {5.0f, 1.0f, z}}});
    }
    BucketGrid grid;
    // Every corner has x = 5, so the extent has no width to divide by. Along z it is 0 to 71,
    // three rows of about 23.7 that hold 3, 2 and 3 triangles.
    grid.Build(triangles.data(), 8);
    ASSERT_EQ(grid.GetCellsX(), 3);
    int listed = 0;
    for (float x : {-10.0f, 5.0f, 20.0f})
        for (float z : {0.0f, 35.0f, 71.0f}) {
            const Bucket bucket = At(grid, x, z);
            listed += static_cast<int>(bucket.size());
            EXPECT_FALSE(bucket.empty()) << "column 0 answers for every x (" << x << ", " << z << ")";
        }
    EXPECT_EQ(listed, 3 * 8) << "each x query lands in the same column of rows";
}

TEST(BucketGridTest, ARebuildReplacesTheCells) {
    const std::vector<Triangle> first = {Small(0.0f, 0.0f), Small(50.0f, 50.0f), Small(99.0f, 0.0f),
                                         Small(0.0f, 99.0f), Small(99.0f, 99.0f)};
    BucketGrid grid;
    grid.Build(first.data(), 5);
    // Indices count from the pointer given to this build, so the triangle that was number 1
    // becomes 0. GetItems hands back that same pointer, so the array must stay alive while it is
    // used.
    grid.Build(first.data() + 1, 1);
    EXPECT_EQ(grid.GetCellsX(), 1);
    EXPECT_EQ(At(grid, 0.0f, 0.0f), (Bucket{0}));
    EXPECT_EQ(grid.GetItems(), first.data() + 1);
}

} // namespace
