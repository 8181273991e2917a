/*
 * Loads small meshes into the triangle mesh shape and checks the imported data, the box tree built
 * over it, and the rays and debug drawing that follow. LoadFromMesh copies triangles with their
 * tag, material and averaged colour; GetAABB then builds the tree for a given position, or
 * GetAABB2 does so over two calls. Rays and drawing come after that build and are given the same
 * pose. Several tests install global hooks for names, drawing or progress and clear them before
 * they end.
 */
#include "PhysTestUtil.h"

#include "Physics/Collisions/PhysTriangle.h"
#include "Physics/Collisions/PhysTriangleMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace phystest;

namespace {

// One upward-facing triangle, since (0, 0, 1) x (1, 0, 0) = (0, 1, 0). One corner is red and two
// are black, so that averaging the colours gives a value different from every corner.
TestMesh OneTriangle(const char* material = "asphalt")
{
    TestMesh mesh;
    TestBuffer buffer;
    buffer.material = material;
    buffer.AddVertex(PhysVec3(0, 0, 0), {255, 0, 0, 255});
    buffer.AddVertex(PhysVec3(0, 0, 1), {0, 0, 0, 255});
    buffer.AddVertex(PhysVec3(1, 0, 0), {0, 0, 0, 255});
    buffer.indices = {0, 1, 2};
    mesh.buffers.push_back(buffer);
    return mesh;
}

TEST(PhysTriangleMeshTest, ZoneTags)
{
    // The index 300 is there because a tag keeps only its low byte: 300 - 256 = 44.
    GetPhysHooks().findSplineIndex = [](const char* name) -> int {
        if (std::strcmp(name, "lane_a") == 0)
            return 3;
        if (std::strcmp(name, "huge") == 0)
            return 300;
        return -1;
    };
    struct Case { const char* extra; int tag; };
    // The number after drift is added to 100, and a missing or unreadable number counts as 0.
    // 2147483547 + 100 is exactly the largest int, whose low byte is 255; one more would overflow
    // and gives tag 0. At the other end, -2147483648 + 100 still fits and has the low byte 100,
    // while -2147483649 is not an int at all.
    const Case cases[] = {
        {nullptr, 0}, {"drift7", 107}, {"drift", 100}, {"driftx", 100},
        {"lane_a", 3}, {"nothing", 0}, {"huge", 44},
        // Numbers whose tag does not fit an int name no zone.
        {"drift2147483547", 2147483647 & 0xFF}, {"drift2147483548", 0}, {"drift2147483600", 0},
        {"drift99999999999999999999", 0}, {"drift-2147483648", (-2147483648LL + 100) & 0xFF},
        {"drift-2147483649", 0},
    };
    for (const Case& c : cases)
    {
        TestMesh mesh = OneTriangle();
        TestNode node("zone", c.extra);
        PhysTriangleMesh shape;
        ASSERT_TRUE(shape.LoadFromMesh(&mesh, &node));
        ASSERT_EQ(shape.GetTriangleCount(), 1);
        EXPECT_EQ(shape.GetTriangle(0).tag, c.tag) << (c.extra ? c.extra : "(none)");
    }
    // Cleared because the hook is shared by all tests in the process.
    GetPhysHooks().findSplineIndex = nullptr;
}

TEST(PhysTriangleMeshTest, MaterialsColoursAndImportStops)
{
    TestMesh mesh;
    for (const char* name : {"ice", "mud", "unknown"})
        mesh.buffers.push_back(OneTriangle(name).buffers[0]);
    TestBuffer noColours = OneTriangle().buffers[0];
    noColours.hasColours = false;
    mesh.buffers.push_back(noColours);
    // This buffer is complete, but it comes after the one without colours and so must not be
    // imported. That keeps the count at three instead of four.
    mesh.buffers.push_back(OneTriangle("sand").buffers[0]);
    TestNode node;
    PhysTriangleMesh shape;
    shape.LoadFromMesh(&mesh, &node);
    // The buffer without colours ends the import.
    ASSERT_EQ(shape.GetTriangleCount(), 3);
    // Each material name becomes a number: ice is 5 and mud is 9. An unknown name gives 0, the
    // same number asphalt has.
    EXPECT_EQ(shape.GetTriangle(0).material, 5);
    EXPECT_EQ(shape.GetTriangle(1).material, 9);
    EXPECT_EQ(shape.GetTriangle(2).material, 0);
    const MeshTriangle& t = shape.GetTriangle(1);
    // The triangle's colour is the mean of its corners: (255 + 0 + 0) / 3 = 85 for red, and 255
    // for alpha because all three are opaque.
    EXPECT_EQ(t.colour[0], 85);
    EXPECT_EQ(t.colour[1], 0);
    EXPECT_EQ(t.colour[3], 255);
    EXPECT_EQ(t.vertex[0], 3u); // second buffer's vertices follow the first's
    EXPECT_EQ(shape.GetVertexCount(), 9);

    // Three-component colours also end the import; so does a null mesh.
    TestMesh rgb = OneTriangle();
    rgb.buffers[0].colourComponents = 3;
    // The shape still holds three triangles from the first load. A count of zero shows that
    // loading again replaces the old contents even when nothing new is imported.
    shape.LoadFromMesh(&rgb, &node);
    EXPECT_EQ(shape.GetTriangleCount(), 0);
    EXPECT_FALSE(shape.LoadFromMesh(nullptr, &node));

    // Indices past the buffer's vertices are skipped instead of read.
    TestMesh bad = OneTriangle();
    // Of these eight indices, 0, 1, 2 form a triangle. The next three contain 7, although the
    // buffer has only three vertices, and the last two are too few for a triangle, so one remains.
    bad.buffers[0].indices = {0, 1, 2, 0, 1, 7, 2, 1};
    shape.LoadFromMesh(&bad, &node);
    EXPECT_EQ(shape.GetTriangleCount(), 1);
}

TEST(PhysTriangleMeshTest, MoreThan65536VerticesKeepTheirIndices)
{
    TestMesh mesh;
    // This buffer has vertices but no indices, so it adds no triangle and only moves the second
    // buffer's first vertex to 65536. In 16 bits that number would wrap to 0.
    TestBuffer big;
    big.material = "asphalt";
    for (int i = 0; i < 65536; ++i)
        big.AddVertex(PhysVec3((float)i, 0, 0));
    mesh.buffers.push_back(big);
    mesh.buffers.push_back(OneTriangle("grass").buffers[0]);
    TestNode node;
    PhysTriangleMesh shape;
    shape.LoadFromMesh(&mesh, &node);
    ASSERT_EQ(shape.GetTriangleCount(), 1);
    EXPECT_EQ(shape.GetTriangle(0).vertex[0], 65536u);
    PhysTriangle triangle;
    shape.GetPhysTriangle(0, &triangle, PhysVec3(0, 0, 0), physmath::Identity());
    // A wrapped index would read vertex 2 of the big buffer, whose x is 2.
    EXPECT_EQ(triangle.m_vertices[2].X, 1.0f); // the second buffer's vertex, not the first's
}

// Every leaf is reached once and every inner box holds its children.
int CheckTree(const MeshNode* node)
{
    // Each leaf stands for one triangle, so the sum returned for the root must equal the mesh's
    // triangle count.
    if (node->IsLeaf())
        return 1;
    for (int c = 0; c < 2; ++c)
    {
        // The parent link is checked along with the box, since both must agree after nodes are
        // merged in pairs.
        EXPECT_EQ(node->m_child[c]->m_parent, node);
        EXPECT_TRUE(physmath::Contains(node->box, node->m_child[c]->box));
    }
    return CheckTree(node->m_child[0]) + CheckTree(node->m_child[1]);
}

TEST(PhysTriangleMeshTest, TreeBuildsInOneOrTwoCalls)
{
    TestNode node;
    {
        TestMesh none;
        PhysTriangleMesh shape;
        shape.LoadFromMesh(&none, &node);
        PhysBox box;
        // With no triangles there is nothing to build: the root stays null and the box is returned
        // invalid.
        shape.GetAABB(box, PhysVec3(0, 0, 0), physmath::Identity());
        EXPECT_EQ(shape.GetRoot(), nullptr);
        EXPECT_FALSE(physmath::IsValid(box));
    }
    {
        TestMesh one = OneTriangle();
        PhysTriangleMesh shape;
        shape.LoadFromMesh(&one, &node);
        PhysBox box;
        shape.GetAABB(box, PhysVec3(0, 5, 0), physmath::Identity());
        ASSERT_NE(shape.GetRoot(), nullptr);
        EXPECT_TRUE(shape.GetRoot()->IsLeaf());
        // The mesh margin is 0.1 on each side, so a flat triangle at height 5 has its lower bound
        // at 4.9.
        EXPECT_NEAR(box.MinEdge.Y, 4.9f, 1e-5f);
        EXPECT_NEAR(box.MaxEdge.X, 1.1f, 1e-5f);
    }
    for (int cells : {1, 3, 8})
    {
        TestMesh grid = GridFloor(cells, 4.0f);
        PhysTriangleMesh shape;
        shape.LoadFromMesh(&grid, &node);
        PhysBox box;
        // The first call only prepares the work. It leaves pairs pending, no root and an invalid
        // box, so a caller must not use the box until the second call has finished the tree.
        shape.GetAABB2(box, PhysVec3(0, 0, 0), physmath::Identity());
        EXPECT_EQ(shape.GetRoot(), nullptr);
        EXPECT_FALSE(physmath::IsValid(box));
        EXPECT_TRUE(shape.HasPendingPairs());
        shape.GetAABB2(box, PhysVec3(0, 0, 0), physmath::Identity());
        ASSERT_NE(shape.GetRoot(), nullptr);
        EXPECT_FALSE(shape.HasPendingPairs());
        EXPECT_EQ(CheckTree(shape.GetRoot()), cells * cells * 2);
        EXPECT_NEAR(box.MinEdge.X, -4.1f, 1e-4f);
        EXPECT_NEAR(box.MaxEdge.Y, 0.1f, 1e-4f);

        // A one-call build gives the same tree size; switching from a half
        // two-call build to a one-call build leaks nothing.
        shape.GetAABB2(box, PhysVec3(1, 0, 0), physmath::Identity());
        // The shape is halfway through a second build when the one-call build takes over. The
        // boxes follow the new position: -4 + 1 - 0.1 = -3.1.
        shape.GetAABB(box, PhysVec3(1, 0, 0), physmath::Identity());
        EXPECT_EQ(CheckTree(shape.GetRoot()), cells * cells * 2);
        EXPECT_NEAR(box.MinEdge.X, -3.1f, 1e-4f);
    }
    // Destroyed halfway through a two-call build: nothing leaks.
    TestMesh grid = GridFloor(3, 4.0f);
    PhysTriangleMesh half;
    half.LoadFromMesh(&grid, &node);
    PhysBox box;
    half.GetAABB2(box, PhysVec3(0, 0, 0), physmath::Identity());
}

TEST(PhysTriangleMeshTest, LoadingScreenRedrawsDuringLongBuilds)
{
    // The lambda captures nothing, so it can reach the counter only if that is static. A static is
    // initialised once per process, hence the separate reset.
    static int redraws;
    redraws = 0;
    GetPhysHooks().drawLoadingScreen = [](bool animate) { redraws += animate ? 1 : 0; };
    TestMesh grid = GridFloor(16, 4.0f); // 512 triangles
    TestNode node;
    PhysTriangleMesh shape;
    shape.LoadFromMesh(&grid, &node);
    PhysBox box;
    // The redraws happen inside this call, so the hook must be set before it and can be cleared
    // right after.
    shape.GetAABB(box, PhysVec3(0, 0, 0), physmath::Identity());
    GetPhysHooks().drawLoadingScreen = nullptr;
    EXPECT_GE(redraws, 2); // leaves 0 and 300, then the merging
}

TEST(PhysTriangleMeshTest, RayCastFindsTheNearestTriangle)
{
    TestMesh mesh = GridFloor(4, 4.0f);
    TestBuffer upper = GridFloor(1, 1.0f, 2.0f, "ice").buffers[0];
    mesh.buffers.push_back(upper);
    TestNode node;
    PhysTriangleMesh shape;
    shape.LoadFromMesh(&mesh, &node);
    PhysBox box;
    // This offset raises both squares by one, putting the floor at y = 1 and the upper square at y
    // = 3. The rays must use the same position that the tree is built for.
    const PhysVec3 pos(0, 1, 0);
    shape.GetAABB(box, pos, physmath::Identity());

    struct Case { PhysVec3 start, dir; bool hit; float distance; u8 material; };
    // From y = 10 the upper square is 10 - 3 = 7 away and the floor 10 - 1 = 9. The upper square
    // only reaches from -1 to 1, so a ray at x = 3 passes it. From y = -5 the floor is 6 away.
    const Case cases[] = {
        {{0.5f, 10, 0.5f}, {0, -1, 0}, true, 7.0f, 5},   // the upper square first
        {{3, 10, 3}, {0, -1, 0}, true, 9.0f, 0},         // beside it: the floor
        {{3, -5, 3}, {0, 1, 0}, true, 6.0f, 0},          // from below (either side counts)
        {{9, 10, 9}, {0, -1, 0}, false, 0, 0},           // outside the mesh
        {{-5, 1, 0}, {1, 0, 0}, false, 0, 0},            // parallel to the floor plane
    };
    for (const Case& c : cases)
    {
        PhysRayHit hit;
        hit.Reset();
        EXPECT_EQ(shape.RayCast(c.start, c.dir, hit, pos, physmath::Identity()), c.hit);
        if (!c.hit)
        {
            // A miss leaves the triangle pointer as Reset set it.
            EXPECT_EQ(hit.triangle, nullptr);
            continue;
        }
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        ASSERT_NE(hit.triangle, nullptr);
        EXPECT_EQ(hit.triangle->material, c.material);
        // The normal points up for the ray from below too: it is the triangle's own facing and is
        // not turned towards the ray.
        EXPECT_NEAR(hit.normal.Y, 1.0f, 1e-4f);
        EXPECT_NEAR(hit.point.Y, c.start.Y + c.dir.Y * c.distance, 1e-4f);
    }
}

TEST(PhysTriangleMeshTest, TrianglesInWorldSpaceAndDebugDraw)
{
    TestMesh mesh = OneTriangle();
    TestNode node;
    PhysTriangleMesh shape;
    shape.LoadFromMesh(&mesh, &node);
    PhysTriangle triangle;
    // The turn is applied before the move. Vertex 1 goes from (0, 0, 1) to (1, 2, 0) and vertex 2
    // from (1, 0, 0) to (0, 2, -1).
    shape.GetPhysTriangle(0, &triangle, PhysVec3(0, 2, 0), RotationY(1.5707964f));
    EXPECT_NEAR(triangle.m_vertices[1].X, 1.0f, 1e-5f); // local z turns to world x
    EXPECT_NEAR(triangle.m_vertices[1].Y, 2.0f, 1e-5f);
    EXPECT_NEAR(triangle.m_vertices[2].Z, -1.0f, 1e-5f);

    static u32 drawnColour;
    static int drawn;
    drawn = 0;
    PhysBox box;
    // Builds the tree before drawing; loading the faded mesh below needs the same step again.
    shape.GetAABB(box, PhysVec3(0, 0, 0), physmath::Identity());
    // Everything counts as in view, so nothing is culled and the count depends only on the mesh.
    GetPhysHooks().isBoxInView = [](const PhysBox&) { return true; };
    GetPhysHooks().drawTriangle = [](const zorvex::core::triangle3d<f32>&, u32 colour) {
        ++drawn;
        drawnColour = colour;
    };
    shape.Draw(PhysVec3(0, 0, 0), physmath::Identity(), 0xFF80FF40);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(drawnColour, 0xFF80FF40u);
    TestMesh faded = OneTriangle();
    // Colours are stored as rgba, so starting at 3 and stepping by 4 changes only the alpha bytes.
    for (size_t i = 3; i < faded.buffers[0].colours.size(); i += 4)
        faded.buffers[0].colours[i] = 100;
    shape.LoadFromMesh(&faded, &node);
    shape.GetAABB(box, PhysVec3(0, 0, 0), physmath::Identity());
    shape.Draw(PhysVec3(0, 0, 0), physmath::Identity(), 0xFF80FF40);
    // The faded triangle is drawn with each colour channel halved and rounded down: 80 becomes 40,
    // FF becomes 7F and 40 becomes 20, in hexadecimal. The top byte stays FF.
    EXPECT_EQ(drawnColour, 0xFF407F20u);
    GetPhysHooks().isBoxInView = nullptr;
    GetPhysHooks().drawTriangle = nullptr;
}

} // namespace
