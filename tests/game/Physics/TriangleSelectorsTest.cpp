// The wall quad tree, the floor octree and the surface records they read from
// raw mesh buffers.
#include "Physics/MeshBufferTriangleSelector.h"
#include "Physics/QuadTreeTriangleSelector.h"
#include "Physics/Collisions/PhysDefines.h"
#include "support/engine/RecordingLogger.h"
#include "support/scene/SceneTestMesh.h"
#include "support/video/BareMaterial.h"
#include "zorvex/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace zorvex;
using testsupport::appendBytes;

namespace {

using Points = std::vector<core::vector3df>;

// Packs the indices as raw 16-bit values. IndexType is left at its default; the test that needs
// 32-bit indices fills in its own SIndexData with EIT_32BIT.
testsupport::SIndexData Indices16(const std::vector<u16>& indices)
{
    testsupport::SIndexData list;
    list.Indexed = true;
    list.IndexCount = u32(indices.size());
    for (u16 i : indices)
        appendBytes(list.Bytes, i);
    return list;
}

// Carries a count and no index bytes, so the vertices are used in their stored order, three to a
// triangle. The count must therefore match the vertex count of the buffer it is paired with.
testsupport::SIndexData Unindexed(u32 count)
{
    testsupport::SIndexData list;
    list.IndexCount = count;
    return list;
}

// One buffer of separate triangles (three points each), float positions.
boost::intrusive_ptr<scene::CMesh> TriangleMesh(const Points& points, const char* material = nullptr,
                                                const std::vector<u8>* colours = nullptr)
{
    // Indices simply run 0, 1, 2 and so on, so no vertex is shared and record i comes from points
    // 3i to 3i + 2. The counter is a u16, so the point list must stay below 65536 entries for the
    // loop to end. An empty list gives a buffer with no triangles, which the empty-tree test
    // relies on.
    std::vector<u16> indices;
    for (u16 i = 0; i < points.size(); ++i)
        indices.push_back(i);
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    auto buffer = testsupport::makeMeshBuffer(testsupport::floatPositions(points), Indices16(indices), colours);
    // The name given to the cloned material is where the selector gets its surface type: "ice"
    // comes back as type 5 in the segment test. Without a name the buffer is added with no
    // material argument.
    if (material)
        mesh->addMeshBuffer(buffer, testsupport::bareMaterial()->clone(material));
    else
        mesh->addMeshBuffer(buffer);
    return mesh;
}

// A flat floor triangle around (x, z) of the given half size.
void AddFloorTriangle(Points& points, float x, float z, float half, float y = 0.0f)
{
    // The order of these three points matters to the tests. The selectors return them reversed, so
    // pointA is the tip at z + half, pointB the corner at x + half and pointC the corner at x -
    // half. Around (0, 0) with half size 1, pointA.X is 0, pointB.X is 1 and pointC.X is -1.
    points.push_back({x - half, y, z - half});
    points.push_back({x + half, y, z - half});
    points.push_back({x, y, z + half});
}

// A node with an extra text, as the collada scene nodes carry.
class TextNode : public scene::CEmptySceneNode
{
public:
    explicit TextNode(const char* text) : m_text(text) {}
    const char* getExtraDataText() const override { return m_text; }

private:
    // Held as a bare pointer and not copied, so the text must outlive the node. The tests pass
    // string literals or null.
    const char* m_text;
};

core::aabbox3df Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return core::aabbox3df(x0, y0, z0, x1, y1, z1);
}

} // namespace

TEST(QuadTreeTriangleSelector, ATriangleOnTheMidPlanesIsListedInEveryLeafButIndexedOnce)
{
    // Root box spans -10.1..10.1: a triangle across x = 0 and z = 0 touches
    // four quadrants, one across x = 0 only two.
    Points points;
    AddFloorTriangle(points, -9, -9, 1);
    AddFloorTriangle(points, 9, 9, 1);
    AddFloorTriangle(points, 0, 0, 1);  // index 2: four leaves
    AddFloorTriangle(points, 0, -8, 1); // index 3: two leaves
    // Depth 1 lets the root split once: the root and its four quadrants make the five nodes
    // checked next.
    QuadTreeTriangleSelector selector(TriangleMesh(points), nullptr, 1);
    EXPECT_EQ(selector.GetNodeCount(), 5);

    struct Case
    {
        core::aabbox3df box;
        // A lower bound, not an exact count. getTriangles returns what the reached leaves list, so
        // a triangle listed in several leaves is counted several times and its neighbours may come
        // along too.
        s32 fromBox;
    };
    const Case cases[] = {
        {Box(-1, -1, -1, 1, 1, 1), 4},     // every quadrant, only triangle 2 reaches all
        {Box(-0.5f, -1, -9, 0.5f, 1, -7), 2}, // quadrants 0 and 2
    };
    core::triangle3df triangles[16];
    s32 indices[16];
    for (const Case& c : cases)
    {
        // Starting from -1 shows that the query writes the count itself; a count left alone would
        // fail the check below.
        s32 count = -1;
        selector.getTriangles(triangles, 16, count, c.box, nullptr);
        EXPECT_GE(count, c.fromBox);
        s32 indexCount = -1;
        // EM4CONST_NOTHING leaves the matrix without set values, so the identity check below
        // proves that the query fills it in, here with identity because the selector has no owner.
        core::matrix4 transform(core::matrix4::EM4CONST_NOTHING);
        selector.getTriangleIndicesInBox(indices, 16, indexCount, c.box, transform, nullptr);
        std::vector<s32> got(indices, indices + indexCount);
        // Sorting brings equal indices side by side, which adjacent_find needs in order to see a
        // duplicate.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "an index twice";
        EXPECT_TRUE(transform.isIdentity());
    }
    s32 count = 0;
    selector.getTriangles(triangles, 16, count, Box(-20, -20, -20, 20, 20, 20), nullptr);
    // 2 corner triangles once, the centre one four times, the edge one twice.
    EXPECT_EQ(count, 1 + 1 + 4 + 2);
    s32 indexCount = 0;
    core::matrix4 transform;
    selector.getTriangleIndicesInBox(indices, 16, indexCount, Box(-20, -20, -20, 20, 20, 20), transform, nullptr);
    // The same box gave eight triangles above, because leaf entries were counted. The index query
    // merges them by triangle number: 1 + 1 + 4 + 2 entries become four indices.
    EXPECT_EQ(indexCount, 4);
}

TEST(QuadTreeTriangleSelector, DepthZeroKeepsOneNodeAndTheBuildIsLogged)
{
    testsupport::RecordingLogger log;
    int redraws = 0;
    // The hooks are global, so the whole set is copied here and put back at the end for the tests
    // that follow.
    PhysHooks saved = GetPhysHooks();
    // The hook's lambda captures nothing, so it reaches the local counter through this static
    // pointer, which is set again on each run.
    static int* s_redraws = nullptr;
    s_redraws = &redraws;
    // A call with animate false adds 100 instead of 1, so one wrong call would spoil the exact
    // redraw count compared below.
    GetPhysHooks().drawLoadingScreen = [](bool animate) { *s_redraws += animate ? 1 : 100; };

    Points points;
    for (int i = 0; i < 8; ++i)
        AddFloorTriangle(points, -8.0f + 2.0f * i, 3.0f * (i % 3), 0.5f);
    {
        QuadTreeTriangleSelector flat(TriangleMesh(points), nullptr, 0);
        EXPECT_EQ(flat.GetNodeCount(), 1);
        // Must stop the test on failure, since back() on an empty list is undefined.
        ASSERT_FALSE(log.entries.empty());
        // rfind with position 0 can match only at the start of the text, so this is a prefix test.
        // The milliseconds that follow vary from run to run and are skipped by the separate search
        // below.
        EXPECT_EQ(log.entries.back().text.rfind("Needed ", 0), 0u);
        EXPECT_NE(log.entries.back().text.find("ms to create QuadTreeTriangleSelector.(1 nodes, 8 polys)"),
                  std::string::npos)
            << log.entries.back().text;
        EXPECT_EQ(log.entries.back().level, int(ELL_INFORMATION));
    }
    {
        QuadTreeTriangleSelector deep(TriangleMesh(points), nullptr, 5);
        // One redraw falls on each full 30 nodes, with the remainder dropped by the integer
        // division: 65 nodes would give 2.
        EXPECT_EQ(redraws, deep.GetNodeCount() / 30);
        // Keeps the redraw check from passing emptily: with fewer than 30 nodes both sides would
        // be 0.
        EXPECT_GT(deep.GetNodeCount(), 30);
    }
    // An empty mesh: no tree, no log line, nothing found.
    const std::size_t lines = log.entries.size();
    QuadTreeTriangleSelector empty(TriangleMesh({}), nullptr, 5);
    EXPECT_EQ(log.entries.size(), lines);
    core::triangle3df out[2];
    // Set to 7 so that the zero below has to come from the query, even though there is no tree to
    // walk.
    s32 count = 7;
    empty.getTriangles(out, 2, count, Box(-1, -1, -1, 1, 1, 1), nullptr);
    EXPECT_EQ(count, 0);
    // Needed before the test returns: the hook still writes through s_redraws to a local that is
    // about to go out of scope.
    GetPhysHooks() = saved;
}

TEST(QuadTreeTriangleSelector, CapacityStopsTheWalkAndLineQueriesHitOnlyCrossedTriangles)
{
    Points points;
    // The centres lie at x = -7.5, -4.5, -1.5, 1.5, 4.5 and 7.5. With half size 1 neighbours stay
    // 1 apart, so a vertical line can cross at most one triangle.
    for (int i = 0; i < 6; ++i)
        AddFloorTriangle(points, -7.5f + 3.0f * i, 0, 1);
    QuadTreeTriangleSelector selector(TriangleMesh(points), nullptr, 3);
    core::triangle3df out[8];
    s32 count = 0;
    // All six triangles lie in the box, so it is the capacity of 3 that ends the walk. The index
    // query stops at 2 in the same way, and a capacity of 0 yields nothing.
    selector.getTriangles(out, 3, count, Box(-20, -20, -20, 20, 20, 20), nullptr);
    EXPECT_EQ(count, 3);
    s32 indices[8];
    core::matrix4 transform;
    selector.getTriangleIndicesInBox(indices, 2, count, Box(-20, -20, -20, 20, 20, 20), transform, nullptr);
    EXPECT_EQ(count, 2);
    selector.getTriangles(out, 0, count, Box(-20, -20, -20, 20, 20, 20), nullptr);
    EXPECT_EQ(count, 0);

    // A vertical segment through the triangle at x = 1.5.
    selector.getTriangles(out, 8, count, core::line3df(1.5f, 5, 0, 1.5f, -5, 0), nullptr);
    ASSERT_GE(count, 1);
    // The sum of the three X values names the triangle without depending on vertex order: 0.5 +
    // 2.5 + 1.5 = 4.5 fits only the one centred at 1.5.
    EXPECT_FLOAT_EQ(out[0].pointA.X + out[0].pointB.X + out[0].pointC.X, 4.5f);
    // The index query keeps triangles near the segment's box even unhit.
    selector.getTriangleIndicesOnLine(indices, 8, count, core::line3df(1.5f, 5, -0.9f, 2.9f, -5, -0.9f), transform,
                                      nullptr);
    EXPECT_GE(count, 1);
    // A segment beside every triangle finds none.
    selector.getTriangles(out, 8, count, core::line3df(1.5f, 5, 5, 1.5f, -5, 5), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(QuadTreeTriangleSelector, OwnerPoseMovesQueriesAndResultsAndBadIndicesAreSkipped)
{
    Points points;
    AddFloorTriangle(points, 0, 0, 1);
    scene::CEmptySceneNode owner;
    owner.setPosition(core::vector3df(100, 0, 0));
    // The selector works with the owner's absolute transform, which setPosition alone does not
    // refresh.
    owner.updateAbsolutePosition(false);
    QuadTreeTriangleSelector selector(TriangleMesh(points), &owner, 2);
    core::triangle3df out[4];
    s32 count = 0;
    selector.getTriangles(out, 4, count, Box(99, -1, -1, 101, 1, 1), nullptr);
    ASSERT_GE(count, 1);
    EXPECT_FLOAT_EQ(out[0].pointC.X, 99.0f); // third vertex comes first: reversed
    // This box lies where the triangle sits in mesh space. Finding nothing there shows that the
    // query box is taken as a world box and moved by the owner's pose.
    selector.getTriangles(out, 4, count, Box(-1, -1, -1, 1, 1, 1), nullptr);
    EXPECT_EQ(count, 0);

    s32 indices[4];
    core::matrix4 transform;
    selector.getTriangleIndicesInBox(indices, 4, count, Box(99, -1, -1, 101, 1, 1), transform, nullptr);
    ASSERT_EQ(count, 1);
    // Index queries return numbers, not points, so the caller gets the pose along with them and
    // passes it on to getTrianglesByIndex to place the triangles.
    EXPECT_FLOAT_EQ(transform.getTranslation().X, 100.0f);
    // The mesh has one triangle, so 5 is past the end and -1 is negative. Both are skipped without
    // leaving gaps: the valid entry lands in out[0] and the return value is 1.
    const s32 asked[] = {5, indices[0], -1};
    EXPECT_EQ(selector.getTrianglesByIndex(asked, 3, out, transform), 1);
    EXPECT_FLOAT_EQ(out[0].pointB.X, 101.0f);
}

TEST(QuadTreeTriangleSelector, TouchingBoxFiltersByTriangleAndIndexQueriesAnswerInTheParentsSpace)
{
    Points points;
    AddFloorTriangle(points, 0, 0, 1);
    AddFloorTriangle(points, 4, 0, 1);
    auto* parent = new scene::CEmptySceneNode;
    auto* owner = new scene::CEmptySceneNode;
    parent->addChild(owner);
    // The parent holds its own reference after addChild, so the creator's is dropped here. The
    // parent->drop() at the end then releases both nodes.
    owner->drop();
    parent->setPosition(core::vector3df(0, 0, 100));
    owner->setPosition(core::vector3df(50, 0, 0));
    // Passing true updates the child as well, which puts the owner at (50, 0, 100) in the world.
    // The triangles then lie around x = 50 and x = 54.
    parent->updateAbsolutePosition(true);
    // One node: every query that reaches it scans both triangles.
    QuadTreeTriangleSelector selector(TriangleMesh(points), owner, 0);
    core::triangle3df out[4];
    s32 count = 0;
    selector.getTriangles(out, 4, count, Box(49, -1, 99, 51, 1, 101), nullptr);
    // The box reaches just the triangle at x = 50, but getTriangles tests nodes and not triangles,
    // so the one at x = 54 comes too. getTrianglesTouchingBox below adds the test per triangle and
    // keeps one.
    EXPECT_EQ(count, 2);
    selector.getTrianglesTouchingBox(out, 4, count, Box(49, -1, 99, 51, 1, 101), nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_FLOAT_EQ(out[0].pointA.X, 50.0f);

    // The index queries take the owner's parent as reference.
    s32 indices[4];
    core::matrix4 transform;
    selector.getTriangleIndicesInBox(indices, 4, count, Box(49, -1, 99, 51, 1, 101), transform, nullptr);
    // With the parent at (0, 0, 100) and the owner's own offset of 50 left out, the triangles lie
    // at x = 0 and x = 4 for this query, so a box around x = 50 misses the node.
    EXPECT_EQ(count, 0);
    selector.getTriangleIndicesInBox(indices, 4, count, Box(-1, -1, 99, 1, 1, 101), transform, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(transform.getTranslation().X, 0.0f);
    EXPECT_FLOAT_EQ(transform.getTranslation().Z, 100.0f);
    // The line query does test each triangle: x = 4 meets the second one alone, though both share
    // the node.
    selector.getTriangleIndicesOnLine(indices, 4, count, core::line3df(4, 5, 100, 4, -5, 100), transform, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(indices[0], 1);
    parent->drop();
}

TEST(MeshBufferTriangleSelector, OctreeSplitsAboveTheMinimumAndKeepsStraddlersInTheRoot)
{
    struct Case
    {
        int records;
        bool split;
    };
    // The minimum passed below is 2. Two records do not exceed it and stay in one node; a third
    // makes the root split.
    for (const Case c : {Case{2, false}, Case{3, true}})
    {
        Points points;
        for (int i = 0; i < c.records; ++i)
            AddFloorTriangle(points, -6.0f + 6.0f * i, -6.0f + 6.0f * (i % 2), 1.0f);
        // The selector gets a raw pointer to a temporary mesh whose handle is gone when this
        // statement ends, so the checks below rest on what the constructor took from it.
        MeshBufferTriangleSelector selector(TriangleMesh(points).get(), nullptr, 2);
        EXPECT_EQ(selector.GetNodeCount() > 1, c.split) << c.records;
    }
    // The middle record straddles the centre: it stays in the root.
    Points points;
    AddFloorTriangle(points, -6, -6, 1);
    AddFloorTriangle(points, 0, 0, 1);
    AddFloorTriangle(points, 6, 6, 1);
    MeshBufferTriangleSelector selector(TriangleMesh(points).get(), nullptr, 2);
    // The records span -7 to 7, so the centre is 0 and the middle one, from -1 to 1, fits in no
    // octant. The outer two go down into children, leaving one in the root.
    ASSERT_EQ(selector.GetRoot()->triangles.size(), 1u);
    EXPECT_FLOAT_EQ(selector.GetRoot()->triangles[0].triangle.pointC.X, -1.0f);
}

TEST(MeshBufferTriangleSelector, RecordsTooNarrowToSplitInFloatsEndTheBuild)
{
    // At 2^24 floats lie 2 apart: the box's centre rounds to its edge, so an
    // octant is the whole box again and every record fits in it.
    const float x = 16777216.0f;
    Points points;
    // Four identical triangles without area, each 2 wide in X, the smallest step a float can make
    // at this size.
    for (int i = 0; i < 4; ++i)
        points.insert(points.end(), {{x, 0, 0}, {x + 2, 0, 0}, {x, 0, 0}});
    MeshBufferTriangleSelector selector(TriangleMesh(points).get(), nullptr, 2);
    EXPECT_EQ(selector.getTriangleCount(), 4);
    // The build may make one child that repeats the root's box, but must not go on from there, or
    // it would recurse without end.
    EXPECT_LE(selector.GetNodeCount(), 2);
    SurfaceTriangle out[8];
    s32 count = 0;
    // x + 3 has no exact float here and rounds to 16777220, so the box still encloses the records
    // from x to x + 2.
    selector.getTrianglesInBox(out, 8, count, Box(x - 1, -1, -1, x + 3, 1, 1), nullptr);
    EXPECT_EQ(count, 4);
}

TEST(MeshBufferTriangleSelector, SegmentsMustPassThroughAndRecordsKeepTheirData)
{
    Points points;
    AddFloorTriangle(points, 0, 0, 2, 1.0f);
    AddFloorTriangle(points, 10, 0, 2, 1.0f);
    // Six vertices with four colour bytes each, all 200, so the average over a triangle is 200 too
    // and only the divisor shows in the result.
    const std::vector<u8> colours(6 * 4, 200);
    TextNode owner("drift7");
    MeshBufferTriangleSelector selector(TriangleMesh(points, "ice", &colours).get(), &owner, 2);
    ASSERT_EQ(selector.getTriangleCount(), 2);
    SurfaceTriangle out[4];
    s32 count = -1;
    selector.getTrianglesOnLine(out, 4, count, core::line3df(0, 5, 0, 0, -5, 0), nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(out[0].surfaceType, 5);
    // The digits after "drift" are added to 100, so "drift7" gives 107.
    EXPECT_EQ(out[0].zoneId, 107);
    EXPECT_FLOAT_EQ(out[0].color.X, 200.0f / 256.0f);
    // Ending exactly on the triangle is no hit.
    selector.getTrianglesOnLine(out, 4, count, core::line3df(0, 5, 0, 0, 1, 0), nullptr);
    EXPECT_EQ(count, 0);

    // Moving the owner moves the records; the query box is the box of the
    // two transformed corners.
    owner.setPosition(core::vector3df(0, 0, 50));
    owner.updateAbsolutePosition(false);
    selector.getTrianglesInBox(out, 4, count, Box(9, 0, 49, 11, 2, 51), nullptr);
    ASSERT_EQ(count, 1);
    // pointC is the first stored corner: z = 0 - 2 in the mesh, plus the owner's 50, is 48.
    EXPECT_FLOAT_EQ(out[0].triangle.pointC.Z, 48.0f);
    selector.getTrianglesInBox(out, 0, count, Box(-100, -100, -100, 100, 100, 100), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(MeshBufferTriangleSelector, AHiddenOwnerAnswersInItsParentsSpaceAndARotatedBoxKeepsTwoCorners)
{
    Points points;
    AddFloorTriangle(points, 0, 0, 1);
    auto* parent = new scene::CEmptySceneNode;
    auto* owner = new TextNode(nullptr);
    parent->addChild(owner);
    owner->drop();
    parent->setPosition(core::vector3df(0, 0, 100));
    owner->setPosition(core::vector3df(50, 0, 0));
    parent->updateAbsolutePosition(true);
    MeshBufferTriangleSelector selector(TriangleMesh(points).get(), owner, 2);
    SurfaceTriangle out[4];
    s32 count = 0;
    struct Case
    {
        bool visible;
        // A visible owner contributes its offset of 50 under the parent. A hidden one is left out
        // of the transform, so the record lies at the parent's x = 0.
        float x; // where the record lies in the world
    };
    for (const Case c : {Case{true, 50}, Case{false, 0}})
    {
        owner->setVisible(c.visible);
        selector.getTrianglesInBox(out, 4, count, Box(c.x - 1, -1, 99, c.x + 1, 1, 101), nullptr);
        ASSERT_EQ(count, 1) << c.visible;
        EXPECT_FLOAT_EQ(out[0].triangle.pointA.X, c.x) << c.visible;
        selector.getTrianglesOnLine(out, 4, count, core::line3df(c.x, 5, 100, c.x, -5, 100), nullptr);
        EXPECT_EQ(count, 1) << c.visible;
        // 50 - c.x is the place the record would have in the other state: 0 while visible and 50
        // while hidden. Nothing may be found there.
        selector.getTrianglesInBox(out, 4, count, Box(50 - c.x - 1, -1, 99, 50 - c.x + 1, 1, 101), nullptr);
        EXPECT_EQ(count, 0) << c.visible;
    }
    parent->drop();

    // Turned an eighth about Y, the world box's two corners land on one
    // mesh axis: of four records wholly inside the world box, the two off
    // that axis are left out.
    Points cross;
    // Each record reaches at most 0.8 from the centre, so the world box of half size 1 holds it at
    // any turn about Y.
    AddFloorTriangle(cross, 0.7f, 0, 0.1f);
    AddFloorTriangle(cross, -0.7f, 0, 0.1f);
    AddFloorTriangle(cross, 0, 0.7f, 0.1f);
    AddFloorTriangle(cross, 0, -0.7f, 0.1f);
    TextNode turned(nullptr);
    MeshBufferTriangleSelector crossSelector(TriangleMesh(cross).get(), &turned, 2);
    crossSelector.getTrianglesInBox(out, 4, count, Box(-1, -1, -1, 1, 1, 1), nullptr);
    EXPECT_EQ(count, 4);
    // In X and Z the corners (-1, -1) and (1, 1) turn onto one axis, at about -1.41 and 1.41. The
    // box built from them is long on that axis and almost flat on the other, where records at 0.7
    // with half size 0.1 no longer fit.
    turned.setRotation(core::quaternion().fromAngleAxis(core::PI / 4, core::vector3df(0, 1, 0)));
    turned.updateAbsolutePosition(false);
    crossSelector.getTrianglesInBox(out, 4, count, Box(-1, -1, -1, 1, 1, 1), nullptr);
    EXPECT_EQ(count, 2);
}

TEST(MeshBufferTriangleSelector, ZoneIdsComeFromTheOwnersText)
{
    PhysHooks saved = GetPhysHooks();
    // Knows a single spline name and answers -1 for the rest. The "unknown" case shows that the
    // selector turns this -1 into zone 0.
    GetPhysHooks().findSplineIndex = [](const char* name) { return std::string(name) == "traffic_a" ? 4 : -1; };
    struct Case
    {
        const char* text;
        s32 zone;
    };
    // "drift" is tested before the spline lookup counts: without digits it gives the bare 100, and
    // "driftX" does the same because no number follows.
    const Case cases[] = {{"drift", 100}, {"drift12", 112}, {"driftX", 100}, {"traffic_a", 4},
                          {"unknown", 0},  {nullptr, 0}};
    Points points;
    AddFloorTriangle(points, 0, 0, 1);
    for (const Case& c : cases)
    {
        TextNode owner(c.text);
        MeshBufferTriangleSelector selector(TriangleMesh(points).get(), &owner, 2);
        ASSERT_EQ(selector.getTriangleCount(), 1);
        EXPECT_EQ(selector.GetTriangles()[0].zoneId, c.zone) << (c.text ? c.text : "(none)");
    }
    GetPhysHooks() = saved;
    EXPECT_EQ(MeshBufferTriangleSelector::getSurfaceType("vibration"), 13);
    // The lookup is case-sensitive: "ice" gave 5 in the segment test, while "Ice" falls back to 0,
    // as null does.
    EXPECT_EQ(MeshBufferTriangleSelector::getSurfaceType("Ice"), 0);
    EXPECT_EQ(MeshBufferTriangleSelector::getSurfaceType(nullptr), 0);
}

TEST(SurfaceTriangle, ColoursAverageOver256IndexedAnd255OtherwiseAndWhiteWithoutAStream)
{
    const std::vector<u8> white(3 * 4, 255);
    Points points;
    AddFloorTriangle(points, 0, 0, 1);
    std::vector<SurfaceTriangle> records;
    // Indexed.
    auto indexed = testsupport::makeMeshBuffer(testsupport::floatPositions(points), Indices16({0, 1, 2}), &white);
    auto unindexed = testsupport::makeMeshBuffer(testsupport::floatPositions(points), Unindexed(3), &white);
    auto plain = testsupport::makeMeshBuffer(testsupport::floatPositions(points), Unindexed(3));
    // AppendMeshBuffer adds to the list without clearing it, so the three buffers give records 0,
    // 1 and 2 in this order.
    for (const auto& buffer : {indexed, unindexed, plain})
    {
        boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
        mesh->addMeshBuffer(buffer);
        MeshBufferTriangleSelector::AppendMeshBuffer(*mesh, 0, 0, records);
    }
    ASSERT_EQ(records.size(), 3u);
    // 255 / 256 is exactly 0.99609375 in binary, which allows an exact comparison. The unindexed
    // buffer divides by 255 and reaches 1.
    EXPECT_EQ(records[0].color.X, 0.99609375f);
    EXPECT_EQ(records[1].color.Y, 1.0f);
    EXPECT_EQ(records[2].color, PhysVec3(1, 1, 1));
    // The stored points run in reverse index order, which flips the normal.
    EXPECT_EQ(records[0].triangle.pointA, points[2]);
    EXPECT_EQ(records[0].triangle.pointC, points[0]);
}

TEST(SurfaceTriangle, EveryValueTypeAndComponentCountIsRead)
{
    const u32 vertexCount = 6; // two triangles, unindexed
    for (u32 type = 0; type <= 7; ++type)
        for (u16 components = 1; components <= 5; ++components)
        {
            const u32 size = SurfaceValueSize(type);
            testsupport::SPositionData p;
            p.ValueType = type;
            p.ComponentCount = components;
            p.VertexCount = vertexCount;
            // The two extra bytes make the stride differ from the packed size, so a reader that
            // ignores the stride gets wrong values. The max keeps the stride above zero for a type
            // whose size is 0.
            p.Stride = u16(std::max<u32>(size, 1) * components + 2); // padded
            p.Bytes.assign(std::size_t(p.Stride) * vertexCount, 0);
            for (u32 v = 0; v < vertexCount && size; ++v)
                for (u32 c = 0; c < components; ++c)
                {
                    // Component c of vertex v holds 10 * v + c + 1 (the fourth 99).
                    const int value = c == 3 ? 99 : int(10 * v + c + 1);
                    u8* at = p.Bytes.data() + std::size_t(v) * p.Stride + std::size_t(c) * size;
                    if (type == 6)
                    {
                        const float f = float(value);
                        std::memcpy(at, &f, 4);
                    }
                    else
                    {
                        std::memcpy(at, &value, size); // little-endian low bytes
                    }
                }
            boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
            mesh->addMeshBuffer(testsupport::makeMeshBuffer(p, Unindexed(vertexCount)));
            std::vector<SurfaceTriangle> records;
            MeshBufferTriangleSelector::AppendMeshBuffer(*mesh, 0, 3, records);
            // Types 0 to 6 with two to four components can be read. Type 7, a single component or
            // five give no records, and the append must leave the list empty.
            const bool readable = type < 7 && components >= 2 && components <= 4;
            ASSERT_EQ(records.size(), readable ? 2u : 0u) << type << "/" << components;
            if (!readable)
                continue;
            // Second record: vertices 3..5, first point vertex 5.
            const float z = components >= 3 ? 53.0f : 0.0f;
            EXPECT_EQ(records[1].triangle.pointA, PhysVec3(51, 52, z)) << type << "/" << components;
            EXPECT_EQ(records[1].triangle.pointC, PhysVec3(31, 32, components >= 3 ? 33.0f : 0.0f));
            EXPECT_EQ(records[1].zoneId, 3);
        }
}

TEST(SurfaceTriangle, IndicesReadByTheirTypeAndOutOfRangeOnesSkipTheTriangle)
{
    Points points;
    AddFloorTriangle(points, 0, 0, 1);
    testsupport::SIndexData wide;
    wide.Indexed = true;
    wide.IndexType = video::EIT_32BIT;
    wide.IndexCount = 7; // two whole triangles and a remainder
    // The triples are (0, 1, 2) and (0, 70000, 2), with a lone 1 left over. The buffer has three
    // vertices, so the second triple is out of range and dropped while the first is kept.
    for (u32 i : {0u, 1u, 2u, 0u, 70000u, 2u, 1u})
        appendBytes(wide.Bytes, i);
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    mesh->addMeshBuffer(testsupport::makeMeshBuffer(testsupport::floatPositions(points), wide));
    // Index data claimed past its buffer: the buffer is skipped.
    testsupport::SIndexData overrun = Indices16({0, 1, 2});
    // Six 16-bit indices need 12 bytes, but 6 are there. The whole buffer is refused, including
    // its valid first triple, so the total below is 1.
    overrun.IndexCount = 6;
    mesh->addMeshBuffer(testsupport::makeMeshBuffer(testsupport::floatPositions(points), overrun));
    MeshBufferTriangleSelector selector(mesh.get(), nullptr, 2);
    EXPECT_EQ(selector.getTriangleCount(), 1);
}
