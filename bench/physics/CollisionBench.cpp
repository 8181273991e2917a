// Track collision queries against linear scans of the same triangles, in one
// run. Walls: a 20,000-triangle wall mesh (a ring of wall panels) asked for
// the triangles near a car-sized box, as the car push-out asks: the quad
// tree's index query plus fetch against the engine's linear box query, with
// the engine's octree selector beside it. Target: the quad tree at least 20
// times faster than the linear query. Floor: a 20,000-triangle floor asked
// for the triangles under a wheel along a vertical segment: the octree
// against a linear scan of the same records with the same tests. Target: at
// least 20 times faster.
#include "Physics/MeshBufferTriangleSelector.h"
#include "Physics/QuadTreeTriangleSelector.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/COctTreeTriangleSelector.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace zorvex;

namespace {

constexpr int kPanels = 10000; // two triangles each
constexpr int kQueries = 256;

// A ring of upright wall panels around a 1 km circle, or a floor grid of
// 100 x 100 quads over 1 km.
boost::intrusive_ptr<scene::CMesh> MakeMesh(bool walls)
{
    std::vector<core::vector3df> points;
    std::vector<u16> unused;
    if (walls)
    {
        for (int i = 0; i < kPanels; ++i)
        {
            const float a0 = 6.2831853f * i / kPanels, a1 = 6.2831853f * (i + 1) / kPanels;
            const core::vector3df p0(500 * std::cos(a0), 0, 500 * std::sin(a0));
            const core::vector3df p1(500 * std::cos(a1), 0, 500 * std::sin(a1));
            const core::vector3df up(0, 3, 0);
            points.insert(points.end(), {p0, p1, p0 + up, p0 + up, p1, p1 + up});
        }
    }
    else
    {
        const int cells = 100;
        const float step = 1000.0f / cells;
        for (int z = 0; z < cells; ++z)
            for (int x = 0; x < cells; ++x)
            {
                const core::vector3df p(-500 + x * step, 0, -500 + z * step);
                const core::vector3df dx(step, 0, 0), dz(0, 0, step);
                points.insert(points.end(), {p, p + dz, p + dx, p + dx, p + dz, p + dx + dz});
            }
    }
    const testsupport::SPositionData positions = testsupport::floatPositions(points);
    testsupport::SIndexData list;
    list.IndexCount = u32(points.size());
    return testsupport::makeMesh({testsupport::makeMeshBuffer(positions, list)});
}

// Car-sized boxes against the wall, spread around the ring.
std::vector<core::aabbox3df> CarBoxes()
{
    std::vector<core::aabbox3df> boxes;
    for (int q = 0; q < kQueries; ++q)
    {
        const float a = 6.2831853f * (q + 0.5f) / kQueries;
        const core::vector3df c(498 * std::cos(a), 0, 498 * std::sin(a));
        boxes.emplace_back(c - core::vector3df(2.5f, 0, 2.5f), c + core::vector3df(2.5f, 1.5f, 2.5f));
    }
    return boxes;
}

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_WallBoxQuery(benchmark::State& state)
{
    const auto mesh = MakeMesh(true);
    QuadTreeTriangleSelector quad(mesh, nullptr, 5);
    scene::CTriangleSelector linear(mesh, nullptr, false);
    scene::COctTreeTriangleSelector octree(mesh, nullptr, 16);
    const std::vector<core::aabbox3df> boxes = CarBoxes();
    std::vector<core::triangle3df> out(500);
    std::vector<s32> indices(500);
    double ours = 0, reference = 0, oct = 0;
    s64 found = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (const core::aabbox3df& box : boxes)
        {
            s32 count = 0;
            core::matrix4 transform;
            quad.getTriangleIndicesInBox(indices.data(), 500, count, box, transform, nullptr);
            found += quad.getTrianglesByIndex(indices.data(), count, out.data(), transform);
        }
        const double mine = Seconds(start);
        ours += mine;
        start = std::chrono::steady_clock::now();
        for (const core::aabbox3df& box : boxes)
        {
            s32 count = 0;
            linear.getTriangles(out.data(), 500, count, box, nullptr);
            found += count;
        }
        reference += Seconds(start);
        start = std::chrono::steady_clock::now();
        for (const core::aabbox3df& box : boxes)
        {
            s32 count = 0;
            octree.getTriangles(out.data(), 500, count, box, nullptr);
            found += count;
        }
        oct += Seconds(start);
        state.SetIterationTime(mine);
    }
    benchmark::DoNotOptimize(found);
    const double queries = double(state.iterations()) * kQueries;
    state.counters["quadtree_us_per_query"] = 1e6 * ours / queries;
    state.counters["linear_us_per_query"] = 1e6 * reference / queries;
    state.counters["octree_us_per_query"] = 1e6 * oct / queries;
    state.counters["speedup"] = ours > 0 ? reference / ours : 0;
}
BENCHMARK(BM_WallBoxQuery)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_FloorSegmentQuery(benchmark::State& state)
{
    const auto mesh = MakeMesh(false);
    MeshBufferTriangleSelector floor(mesh.get(), nullptr, 2);
    const std::vector<SurfaceTriangle>& records = floor.GetTriangles();
    std::vector<core::line3df> lines;
    for (int q = 0; q < kQueries; ++q)
    {
        const float x = -480 + 3.77f * q, z = 470 - 3.61f * q;
        lines.emplace_back(x, 5, z, x, -100, z);
    }
    std::vector<SurfaceTriangle> out(500);
    double ours = 0, reference = 0;
    s64 found = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (const core::line3df& line : lines)
        {
            s32 count = 0;
            floor.getTrianglesOnLine(out.data(), 500, count, line, nullptr);
            found += count;
        }
        const double mine = Seconds(start);
        ours += mine;
        // The same records and tests, scanned in order.
        start = std::chrono::steady_clock::now();
        for (const core::line3df& line : lines)
        {
            core::aabbox3df lineBox(line.start);
            lineBox.addInternalPoint(line.end);
            const float length = line.getLength();
            core::vector3df direction = line.getVector();
            direction.normalize();
            s32 count = 0;
            for (const SurfaceTriangle& r : records)
            {
                if (!r.triangle.getBoundingBox().intersectsWithBox(lineBox))
                    continue;
                core::vector3df p;
                if (r.triangle.getIntersectionWithLine(line.start, direction, p) &&
                    p.getDistanceFrom(line.start) < length && p.getDistanceFrom(line.end) < length && count < 500)
                    out[std::size_t(count++)] = r;
            }
            found += count;
        }
        reference += Seconds(start);
        state.SetIterationTime(mine);
    }
    benchmark::DoNotOptimize(found);
    const double queries = double(state.iterations()) * kQueries;
    state.counters["octree_us_per_query"] = 1e6 * ours / queries;
    state.counters["linear_us_per_query"] = 1e6 * reference / queries;
    state.counters["speedup"] = ours > 0 ? reference / ours : 0;
}
BENCHMARK(BM_FloorSegmentQuery)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
