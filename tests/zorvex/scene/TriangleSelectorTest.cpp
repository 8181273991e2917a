/*
 * Checks how triangles are collected from mesh buffers and how they are then queried by box, by
 * segment or all at once, first with a flat selector and then with an octree. Small builders turn
 * vertices and indices into mesh buffers and those into selectors, and three wrappers run a query
 * and return just the triangles it wrote. Stored triangles have their corners reversed, so
 * expected values run C, B, A throughout. A selector that follows a node uses the node's
 * transformation at query time, so tests refresh it with updateAbsolutePosition after moving the
 * node. The octree tests reuse the segment table and compare results with the flat selector.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "SceneTestTypes.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/CTriangleSelector.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::adopt;
using scenetest::CTestNode;
using testsupport::appendBytes;
using testsupport::makeMesh;
using testsupport::makeMeshBuffer;
using testsupport::makeTriangleList;
using testsupport::SIndexData;
using testsupport::SPositionData;

namespace {

using core::triangle3df;
using core::vector3df;

using SelectorPtr = boost::intrusive_ptr<CTriangleSelector>;

// With a node and worldSpace false the selector follows the node at each query. With worldSpace
// true the node's placement at construction is baked into the stored triangles, and later moves
// have no effect.
SelectorPtr selectorFor(std::vector<boost::intrusive_ptr<CMeshBuffer>> buffers, ISceneNode* node = nullptr,
                        bool worldSpace = false)
{
  return adopt(new CTriangleSelector(makeMesh(std::move(buffers)), node, worldSpace));
}

std::vector<triangle3df> allTriangles(ITriangleSelector& selector)
{
  // One slot more than the selector claims to hold, so a query that returned too many would show
  // up in the size, and the array is not empty even for a selector without triangles.
  std::vector<triangle3df> out(std::size_t(selector.getTriangleCount()) + 1);
  // Starts at -1 so that a query which failed to set the count is noticed: the cast turns -1 into
  // a huge size and resize throws.
  s32 count = -1;
  selector.getTriangles(out.data(), s32(out.size()), count);
  out.resize(std::size_t(count));
  return out;
}

// Same scheme as allTriangles. The box is given in world space, and the optional transform applies
// to the triangles returned.
std::vector<triangle3df> inBox(ITriangleSelector& selector, const core::aabbox3d<f32>& box,
                               const core::matrix4* transform = nullptr)
{
  std::vector<triangle3df> out(std::size_t(selector.getTriangleCount()) + 1);
  s32 count = -1;
  selector.getTriangles(out.data(), s32(out.size()), count, box, transform);
  out.resize(std::size_t(count));
  return out;
}

// Same scheme again for a segment, which is tested between its two ends and not as an endless
// line.
std::vector<triangle3df> onLine(ITriangleSelector& selector, const core::line3df& line,
                                const core::matrix4* transform = nullptr)
{
  std::vector<triangle3df> out(std::size_t(selector.getTriangleCount()) + 1);
  s32 count = -1;
  selector.getTriangles(out.data(), s32(out.size()), count, line, transform);
  out.resize(std::size_t(count));
  return out;
}

const vector3df A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);

// A unit right triangle in the plane z, corners (0,0), (1,0), (0,1) shifted by x.
boost::intrusive_ptr<CMeshBuffer> square(f32 z, f32 x = 0.f)
{
  // The index triples 0-1-2 and 1-3-2 share the diagonal and fill a whole unit square, so each
  // call adds two triangles to a selector's count.
  return makeTriangleList({{x, 0, z}, {x + 1, 0, z}, {x, 1, z}, {x + 1, 1, z}}, {0, 1, 2, 1, 3, 2});
}

} // namespace

// ---------------------------------------------------------------------------
// Collection

TEST(TriangleSelectorCollect, CornersAreStoredReversed)
{
  auto selector = selectorFor({makeTriangleList({A, B, C}, {0, 1, 2})});
  ASSERT_EQ(selector->getTriangleCount(), 1);
  EXPECT_EQ(allTriangles(*selector), (std::vector<triangle3df>{{C, B, A}}));
}

TEST(TriangleSelectorCollect, PositionFormats)
{
  struct Case
  {
    const char* name;
    u32 valueType;
    u16 components;
    // Raw bytes as they would lie in the vertex buffer. The argument types passed to bytesOf
    // decide the width, which is why the small types are cast one by one.
    std::vector<u8> vertexBytes; // three vertices
    vector3df first;             // the first vertex as read
  };
  auto bytesOf = [](auto... values) {
    std::vector<u8> bytes;
    (appendBytes(bytes, values), ...);
    return bytes;
  };
  // The first values are picked to expose a wrong signedness: 200 read as a signed byte would be
  // -56, and 60000 read as a signed short would be -5536. Integers are converted to floats without
  // scaling to 0..1. A missing third component reads as 0, and a fourth is ignored.
  const Case cases[] = {
      {"float, two components", video::EVAVT_FLOAT, 2, bytesOf(1.5f, 2.5f, 0.f, 0.f, 0.f, 0.f), {1.5f, 2.5f, 0.f}},
      {"float, four components", video::EVAVT_FLOAT, 4,
       bytesOf(1.f, 2.f, 3.f, 9.f, 0.f, 0.f, 0.f, 9.f, 0.f, 0.f, 0.f, 9.f), {1.f, 2.f, 3.f}},
      {"unsigned byte", video::EVAVT_UBYTE, 3, bytesOf(u8(200), u8(1), u8(2), u8(0), u8(0), u8(0), u8(0), u8(0), u8(0)),
       {200.f, 1.f, 2.f}},
      {"signed byte", video::EVAVT_BYTE, 3, bytesOf(s8(-5), s8(1), s8(2), s8(0), s8(0), s8(0), s8(0), s8(0), s8(0)),
       {-5.f, 1.f, 2.f}},
      {"signed short", video::EVAVT_SHORT, 3,
       bytesOf(s16(-300), s16(1), s16(2), s16(0), s16(0), s16(0), s16(0), s16(0), s16(0)), {-300.f, 1.f, 2.f}},
      {"unsigned short", video::EVAVT_USHORT, 3,
       bytesOf(u16(60000), u16(1), u16(2), u16(0), u16(0), u16(0), u16(0), u16(0), u16(0)), {60000.f, 1.f, 2.f}},
      {"signed int", video::EVAVT_INT, 3, bytesOf(-70000, 1, 2, 0, 0, 0, 0, 0, 0), {-70000.f, 1.f, 2.f}},
      {"unsigned int", video::EVAVT_UINT, 3,
       bytesOf(3000000000u, 1u, 2u, 0u, 0u, 0u, 0u, 0u, 0u), {3000000000.f, 1.f, 2.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SPositionData positions;
    positions.Bytes = c.vertexBytes;
    positions.VertexCount = 3;
    positions.ValueType = c.valueType;
    positions.ComponentCount = c.components;
    // Three vertices are packed without gaps, so the stride follows from the byte count: 24 / 3 =
    // 8 for two floats and 9 / 3 = 3 for three bytes.
    positions.Stride = u16(c.vertexBytes.size() / 3);
    SIndexData unindexed;
    unindexed.IndexCount = 3;
    auto selector = selectorFor({makeMeshBuffer(positions, unindexed)});
    const auto triangles = allTriangles(*selector);
    ASSERT_EQ(triangles.size(), 1u);
    // The first vertex ends up in pointC because the corners are stored in reverse.
    EXPECT_EQ(triangles[0].pointC, c.first);
  }
}

TEST(TriangleSelectorCollect, UnusableBuffersAreSkipped)
{
  // A valid buffer of three vertices with three floats each, 36 bytes. Each case starts from a
  // fresh copy and spoils one property, so a skipped buffer can be traced to that property.
  const auto good = [] {
    SPositionData p;
    for (f32 v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
      appendBytes(p.Bytes, v);
    p.VertexCount = 3;
    return p;
  };
  const auto indices = [](std::vector<u16> values) {
    SIndexData list;
    list.Indexed = true;
    list.IndexCount = u32(values.size());
    for (u16 v : values)
      appendBytes(list.Bytes, v);
    return list;
  };
  using Change = void (*)(SPositionData&, SIndexData&);
  struct Case
  {
    const char* name;
    Change change;
  };
  // The sizes miss by a small amount: four vertices need 48 bytes of the 36 there are, an offset
  // of 4 puts the end of the last vertex at byte 40, and six 16-bit indices need 12 bytes where
  // the list has 6.
  const Case cases[] = {
      {"triangle fan", [](SPositionData&, SIndexData& i) { i.PrimitiveType = video::EPT_TRIANGLE_FAN; }},
      {"five components", [](SPositionData& p, SIndexData&) { p.ComponentCount = 5; }},
      {"one component", [](SPositionData& p, SIndexData&) { p.ComponentCount = 1; }},
      {"unknown value type", [](SPositionData& p, SIndexData&) { p.ValueType = 7; }},
      {"vertices past the buffer", [](SPositionData& p, SIndexData&) { p.VertexCount = 4; }},
      {"offset past the buffer", [](SPositionData& p, SIndexData&) { p.Offset = 4; }},
      {"indices past the buffer", [](SPositionData&, SIndexData& i) { i.IndexCount = 6; }},
      {"unknown index type", [](SPositionData&, SIndexData& i) { i.IndexType = 3; }},
      {"empty position buffer",
       [](SPositionData& p, SIndexData&) {
         p.Bytes.clear();
         p.VertexCount = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SPositionData positions = good();
    SIndexData list = indices({0, 1, 2});
    c.change(positions, list);
    // The good square comes after the spoiled buffer, so the expected 2 shows both that the first
    // buffer added nothing and that collection went on to the next.
    auto selector = selectorFor({makeMeshBuffer(positions, list), square(5.f)});
    EXPECT_EQ(selector->getTriangleCount(), 2);
  }

  // Null buffers and streams.
  boost::intrusive_ptr<CMeshBuffer> noStreams(new CMeshBuffer);
  // The index count promises a triangle although there are no vertex streams, so the selector has
  // to check the streams before it trusts the count.
  noStreams->getPrimitiveStream().IndexCount = 3;
  auto selector = selectorFor({noStreams, nullptr});
  EXPECT_EQ(selector->getTriangleCount(), 0);
}

TEST(TriangleSelectorCollect, IndexTypesAndRanges)
{
  struct Case
  {
    const char* name;
    u16 indexType;
    std::vector<u32> indices;
    std::vector<std::array<u32, 3>> expected; // stored corners as vertex numbers
  };
  // A triangle with a bad index is dropped whole and the next one is kept. Index 4 is the first
  // invalid one for four vertices. 0x10002 cut to 16 bits would be the valid index 2, so it must
  // be compared at full width. Five indices make one triangle, and the last two are ignored.
  const Case cases[] = {
      {"8-bit", video::EIT_8BIT, {0, 1, 2, 2, 1, 3}, {{2, 1, 0}, {3, 1, 2}}},
      {"16-bit", video::EIT_16BIT, {0, 1, 2, 2, 1, 3}, {{2, 1, 0}, {3, 1, 2}}},
      {"32-bit", video::EIT_32BIT, {0, 1, 2, 2, 1, 3}, {{2, 1, 0}, {3, 1, 2}}},
      {"index at the vertex count", video::EIT_16BIT, {0, 1, 4, 2, 1, 3}, {{3, 1, 2}}},
      {"32-bit index past 16 bits", video::EIT_32BIT, {0, 1, 0x10002, 2, 1, 3}, {{3, 1, 2}}},
      {"partial last triangle", video::EIT_16BIT, {0, 1, 2, 3, 1}, {{2, 1, 0}}},
  };
  const std::vector<vector3df> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SPositionData positions;
    for (const vector3df& v : vertices) {
      appendBytes(positions.Bytes, v.X);
      appendBytes(positions.Bytes, v.Y);
      appendBytes(positions.Bytes, v.Z);
    }
    positions.VertexCount = u32(vertices.size());
    SIndexData list;
    list.Indexed = true;
    list.IndexType = c.indexType;
    list.IndexCount = u32(c.indices.size());
    // Two bytes of padding before the indices, addressed by the offset.
    list.Bytes = {0xEE, 0xEE};
    // The offset counts bytes and not indices: it is 2 for all three index widths. Reading from
    // the start instead would pick up 0xEE values, which lie far beyond the four vertices.
    list.Offset = 2;
    for (u32 index : c.indices) {
      if (c.indexType == video::EIT_8BIT)
        appendBytes(list.Bytes, u8(index));
      else if (c.indexType == video::EIT_16BIT)
        appendBytes(list.Bytes, u16(index));
      else
        appendBytes(list.Bytes, index);
    }
    auto selector = selectorFor({makeMeshBuffer(positions, list)});
    // Turns the vertex numbers of the table into corner positions. The table already lists them in
    // stored order, so nothing is reversed here.
    std::vector<triangle3df> expected;
    for (const auto& t : c.expected)
      expected.emplace_back(vertices[t[0]], vertices[t[1]], vertices[t[2]]);
    EXPECT_EQ(allTriangles(*selector), expected);
  }
}

TEST(TriangleSelectorCollect, UnindexedListsStopAtTheLastWholeTriangle)
{
  SPositionData positions;
  // Vertex v lies at x = v, so a triangle's corners tell which vertices it was built from.
  for (u32 v = 0; v < 7; ++v) {
    appendBytes(positions.Bytes, f32(v));
    appendBytes(positions.Bytes, 0.f);
    appendBytes(positions.Bytes, 0.f);
    appendBytes(positions.Bytes, 0.f); // unused padding: stride 16
  }
  positions.VertexCount = 7;
  positions.Stride = 16;
  struct Case
  {
    u32 indexCount;
    s32 triangles;
  };
  // Both the index count and the vertex count limit the list. Seven indices leave one over, nine
  // would need vertices 7 and 8, which do not exist, and two are too few for a triangle.
  for (const Case& c : {Case{7, 2}, Case{6, 2}, Case{9, 2}, Case{2, 0}}) {
    SIndexData unindexed;
    unindexed.IndexCount = c.indexCount;
    auto selector = selectorFor({makeMeshBuffer(positions, unindexed)});
    EXPECT_EQ(selector->getTriangleCount(), c.triangles) << c.indexCount << " indices";
    if (c.triangles == 2) {
      EXPECT_EQ(allTriangles(*selector)[1], triangle3df(vector3df(5, 0, 0), vector3df(4, 0, 0), vector3df(3, 0, 0)));
    }
  }
}

TEST(TriangleSelectorCollect, WithoutTriangleListsEveryQueryIsEmpty)
{
  SIndexData fan;
  fan.PrimitiveType = video::EPT_TRIANGLE_FAN;
  fan.IndexCount = 3;
  SPositionData positions;
  // Exactly the 36 bytes that three vertices of three floats need, so the primitive type is the
  // one thing that keeps this buffer out.
  positions.Bytes.resize(36);
  positions.VertexCount = 3;
  auto selector = selectorFor({makeMeshBuffer(positions, fan)});
  EXPECT_EQ(selector->getTriangleCount(), 0);
  triangle3df out[1];
  // Set back to -1 before each query, so a 0 afterwards was written by that query and not left
  // from the one before.
  s32 count = -1;
  selector->getTriangles(out, 1, count);
  EXPECT_EQ(count, 0);
  count = -1;
  selector->getTriangles(out, 1, count, core::aabbox3d<f32>(-100, -100, -100, 100, 100, 100));
  EXPECT_EQ(count, 0);
  count = -1;
  selector->getTriangles(out, 1, count, core::line3df(0, 0, -1, 0, 0, 1));
  EXPECT_EQ(count, 0);

  // A selector made without a mesh must answer as an empty one.
  auto empty = adopt(new CTriangleSelector(nullptr, false));
  EXPECT_EQ(empty->getTriangleCount(), 0);
}

// ---------------------------------------------------------------------------
// Queries

TEST(TriangleSelectorQuery, OutputCapacity)
{
  auto selector = selectorFor({square(0.f), square(1.f), square(2.f)});
  ASSERT_EQ(selector->getTriangleCount(), 6);
  const core::aabbox3d<f32> everything(-10, -10, -10, 10, 10, 10);
  // At (0.25, 0.25) the segment passes through the first triangle of each square and misses the
  // second, since x + y is below 1. That makes 3 hits out of 6 triangles.
  const core::line3df through(0.25f, 0.25f, -5, 0.25f, 0.25f, 5);
  struct Case
  {
    s32 arraySize;
    s32 all;
    s32 box;
    s32 line;
  };
  // Each result is the smaller of the capacity and the number of matches. With room for 3 the box
  // query stops at 3 of 6, while the segment query just fits. A negative capacity acts as 0.
  const Case cases[] = {{10, 6, 6, 3}, {6, 6, 6, 3}, {3, 3, 3, 3}, {2, 2, 2, 2}, {1, 1, 1, 1}, {0, 0, 0, 0}, {-1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arraySize);
    // One guard slot past the capacity must stay untouched.
    std::vector<triangle3df> out(12, triangle3df(vector3df(7, 7, 7), vector3df(7, 7, 7), vector3df(7, 7, 7)));
    const triangle3df guard = out[0];
    s32 count = -1;
    selector->getTriangles(out.data(), c.arraySize, count);
    EXPECT_EQ(count, c.all);
    selector->getTriangles(out.data(), c.arraySize, count, everything);
    EXPECT_EQ(count, c.box);
    selector->getTriangles(out.data(), c.arraySize, count, through);
    EXPECT_EQ(count, c.line);
    // The slot directly behind the capacity is checked after the three queries, so a single write
    // too many by one of them is found. For a negative capacity this is slot 0.
    EXPECT_EQ(out[std::size_t(std::max(c.arraySize, 0))], guard);
  }
}

TEST(TriangleSelectorQuery, BoxSelectsTouchingTriangles)
{
  auto selector = selectorFor({square(0.f, 0.f), square(0.f, 3.f)});
  struct Case
  {
    const char* name;
    core::aabbox3d<f32> box;
    s32 expected;
  };
  // Contact counts as a hit. The first box ends at x = 0, where the first square begins, and the
  // second starts at z = 0, in the plane itself. Lifting it by 0.001 loses both triangles.
  const Case cases[] = {
      {"touching the first square's side", {-1, -1, -1, 0, 2, 1}, 2},
      {"touching the plane from above", {0, 0, 0, 0.5f, 0.5f, 1}, 2},
      {"just above the plane", {0, 0, 0.001f, 5, 5, 1}, 0},
      {"between the squares", {1.5f, 0, -1, 2.5f, 1, 1}, 0},
      {"both squares", {0.5f, 0.5f, -1, 3.5f, 0.6f, 1}, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(inBox(*selector, c.box).size(), std::size_t(c.expected)) << c.name;
}

namespace {

// Segments against the triangle A, B, C in the plane z = 0.
struct SSegmentCase
{
  const char* name;
  core::line3df line;
  std::size_t expected;
};
// The crossing must lie strictly between the ends: from z = -1 to 0 it falls on the end point and
// does not count. Edges and corners of the triangle do count, and so do both directions. The
// slanted segment meets z = 0 halfway, at (0.25, 0.25). Segments along z have zero x and y
// directions, which a slab test against a box must handle without relying on a division.
const SSegmentCase SegmentCases[] = {
    {"crossing", {0.25f, 0.25f, -1, 0.25f, 0.25f, 1}, 1},
    {"crossing backwards", {0.25f, 0.25f, 1, 0.25f, 0.25f, -1}, 1},
    {"crossing on an edge", {0.5f, 0.f, -1, 0.5f, 0.f, 1}, 1},
    {"crossing at a corner", {1.f, 0.f, -1, 1.f, 0.f, 1}, 1},
    {"ending on the triangle", {0.25f, 0.25f, -1, 0.25f, 0.25f, 0}, 0},
    {"starting on the triangle", {0.25f, 0.25f, 0, 0.25f, 0.25f, 1}, 0},
    {"zero length on the triangle", {0.25f, 0.25f, 0, 0.25f, 0.25f, 0}, 0},
    {"parallel in the plane", {-1, 0.25f, 0, 2, 0.25f, 0}, 0},
    {"parallel above", {-1, 0.25f, 0.5f, 2, 0.25f, 0.5f}, 0},
    {"missing beside", {2, 2, -1, 2, 2, 1}, 0},
    {"along z beside every slab", {-3, -3, -1, -3, -3, 1}, 0},
    {"short of the plane", {0.25f, 0.25f, -2, 0.25f, 0.25f, -1}, 0},
    {"slanted", {-1, -1, -1, 1.5f, 1.5f, 1}, 1},
};

} // namespace

TEST(TriangleSelectorQuery, SegmentCrossesStrictlyBetweenItsEnds)
{
  auto selector = selectorFor({makeTriangleList({A, B, C}, {0, 1, 2})});
  for (const SSegmentCase& c : SegmentCases)
    EXPECT_EQ(onLine(*selector, c.line).size(), c.expected) << c.name;
}

TEST(TriangleSelectorQuery, OwnerTransformationFollowsTheNodeUnlessCollectedInWorldSpace)
{
  auto node = adopt(new CTestNode("owner", nullptr, -1, {10, 0, 0}));
  auto moving = selectorFor({makeTriangleList({A, B, C}, {0, 1, 2})}, node.get(), false);
  // Both selectors start with the same result. The difference shows after the node moves, because
  // this one captured the placement of (10, 0, 0) when it was built.
  auto fixed = selectorFor({makeTriangleList({A, B, C}, {0, 1, 2})}, node.get(), true);
  const vector3df shift(10, 0, 0);
  const triangle3df atTen(C + shift, B + shift, A + shift);
  EXPECT_EQ(allTriangles(*moving), (std::vector<triangle3df>{atTen}));
  EXPECT_EQ(allTriangles(*fixed), (std::vector<triangle3df>{atTen}));

  node->setPosition(20, 0, 0);
  node->setScale({2, 2, 2});
  // Without this call the node would still report its old absolute transformation, and the moving
  // selector would return the old place.
  node->updateAbsolutePosition(false);
  // Scale applies before translation: B goes from (1, 0, 0) to (2, 0, 0) and then to (22, 0, 0). A
  // is the origin, so the translation alone remains for it.
  const triangle3df moved(C * 2.f + vector3df(20, 0, 0), B * 2.f + vector3df(20, 0, 0), vector3df(20, 0, 0));
  EXPECT_EQ(allTriangles(*moving), (std::vector<triangle3df>{moved}));
  EXPECT_EQ(allTriangles(*fixed), (std::vector<triangle3df>{atTen}));

  // Box and segment are in world space: they find the triangle where the node put it.
  EXPECT_EQ(inBox(*moving, {21.5f, 1.5f, -1, 30, 30, 1}), (std::vector<triangle3df>{moved}));
  // The box query above starts at (21.5, 1.5), past the slanted edge, which is at y = 0.5 for x =
  // 21.5. It still finds the triangle, because extents are compared and not exact shapes. Callers
  // get candidates that may not really meet the box.
  EXPECT_TRUE(inBox(*moving, {0, 0, -1, 1, 1, 1}).empty());
  EXPECT_EQ(inBox(*fixed, {10, 0, -1, 10.5f, 0.5f, 1}).size(), 1u);
  EXPECT_EQ(onLine(*moving, {20.5f, 0.5f, -1, 20.5f, 0.5f, 1}), (std::vector<triangle3df>{moved}));
  EXPECT_TRUE(onLine(*moving, {10.5f, 0.5f, -1, 10.5f, 0.5f, 1}).empty());
  EXPECT_EQ(onLine(*fixed, {10.5f, 0.5f, -1, 10.5f, 0.5f, 1}).size(), 1u);
}

TEST(TriangleSelectorQuery, CallerTransformAppliesAfterTheOwners)
{
  // A: turn a quarter about Z and move by (5, 0, 0); T: scale by 3.
  const core::quaternion quarter(0.f, 0.f, std::sqrt(0.5f), std::sqrt(0.5f));
  auto node = adopt(new CTestNode("owner", nullptr, -1, {5, 0, 0}, quarter));
  auto selector = selectorFor({makeTriangleList({A, B, C}, {0, 1, 2})}, node.get(), false);
  core::matrix4 t;
  t.setScale(3.f);

  const core::matrix4& a = node->getAbsoluteTransformation();
  // The points are taken by value because transformVect changes them in place. The order matters:
  // A at the origin goes to (5, 0, 0) and then to (15, 0, 0), while scaling first would leave it
  // at (5, 0, 0).
  auto tOfA = [&](vector3df p) {
    a.transformVect(p);
    t.transformVect(p);
    return p;
  };
  const triangle3df expected(tOfA(C), tOfA(B), tOfA(A));

  triangle3df out[2];
  s32 count = 0;
  selector->getTriangles(out, 2, count, &t);
  ASSERT_EQ(count, 1);
  // Compared by distance, since the quarter turn is built from a rounded square root and the
  // corners are not exact.
  for (const auto& [got, want] : {std::pair{out[0].pointA, expected.pointA}, std::pair{out[0].pointB, expected.pointB},
                                  std::pair{out[0].pointC, expected.pointC}})
    EXPECT_LT(got.getDistanceFrom(want), 1e-5f) << got.X << " " << got.Y << " " << got.Z;

  // Without an owner only the caller's transform applies.
  auto plain = selectorFor({makeTriangleList({A, B, C}, {0, 1, 2})});
  plain->getTriangles(out, 2, count, core::aabbox3d<f32>(-1, -1, -1, 2, 2, 2), &t);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0], triangle3df(C * 3.f, B * 3.f, A * 3.f));
}

// ---------------------------------------------------------------------------
// Octree selector

#include <algorithm>
#include <random>

#include "support/engine/RecordingLogger.h"
#include "zorvex/scene/COctTreeTriangleSelector.h"

namespace {

using OctTreePtr = boost::intrusive_ptr<COctTreeTriangleSelector>;
using Node = COctTreeTriangleSelector::SOctTreeNode;

// A triangle list holding the given triangles as they are given.
boost::intrusive_ptr<CMeshBuffer> soup(const std::vector<triangle3df>& triangles)
{
  // Corners are not shared between triangles, so each triangle adds three vertices. The indices
  // are 16 bits wide, which limits a soup to 65536 vertices; the largest one here has 6000.
  std::vector<vector3df> vertices;
  std::vector<u16> indices;
  for (const triangle3df& t : triangles) {
    for (const vector3df& p : {t.pointA, t.pointB, t.pointC}) {
      indices.push_back(u16(vertices.size()));
      vertices.push_back(p);
    }
  }
  return makeTriangleList(vertices, indices);
}

OctTreePtr octTreeFor(std::vector<boost::intrusive_ptr<CMeshBuffer>> buffers, s32 minimalPolys,
                      ISceneNode* node = nullptr, bool worldSpace = false)
{
  // minimalPolys is the number of triangles a node may hold without being split. A small value
  // forces a deep tree, and a value at or above the triangle count leaves the root alone.
  return adopt(new COctTreeTriangleSelector(makeMesh(std::move(buffers)), node, minimalPolys, worldSpace));
}

// A small triangle near p, in the plane y = p.Y.
triangle3df speck(const vector3df& p, f32 size = 0.5f)
{
  // The triangle reaches from p by size along x and z and is flat in y. With the default size and
  // a start at 0.25 it ends at 0.75, inside its unit cell.
  return triangle3df(p, p + vector3df(size, 0, 0), p + vector3df(0, 0, size));
}

// 10 x 10 specks spread over [0, 10) x [0, 10) in x and z, at heights 0..3;
// every coordinate, box centre and corner is exact in binary.
std::vector<triangle3df> specks()
{
  std::vector<triangle3df> out;
  for (int x = 0; x < 10; ++x)
    for (int z = 0; z < 10; ++z)
      out.push_back(speck(vector3df(f32(x) + 0.25f, f32((x + z) % 4), f32(z) + 0.25f)));
  return out;
}

void sortTriangles(std::vector<triangle3df>& triangles)
{
  // The tree returns triangles in the order it visits its nodes, the flat selector in mesh order.
  // Ordering by the nine coordinates makes both lists comparable, and triangles that tie are
  // identical, so their order does not matter.
  std::sort(triangles.begin(), triangles.end(), [](const triangle3df& a, const triangle3df& b) {
    const f32 ka[9] = {a.pointA.X, a.pointA.Y, a.pointA.Z, a.pointB.X, a.pointB.Y, a.pointB.Z, a.pointC.X, a.pointC.Y, a.pointC.Z};
    const f32 kb[9] = {b.pointA.X, b.pointA.Y, b.pointA.Z, b.pointB.X, b.pointB.Y, b.pointB.Z, b.pointC.X, b.pointC.Y, b.pointC.Z};
    return std::lexicographical_compare(ka, ka + 9, kb, kb + 9);
  });
}

s32 countTreeTriangles(const Node& node)
{
  // Inner nodes count too, because triangles that fit into no single child stay with the parent.
  // Children may be null where an octant got nothing.
  s32 count = s32(node.Triangles.size());
  for (const auto& child : node.Children)
    if (child)
      count += countTreeTriangles(*child);
  return count;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
  return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

TEST(OctTreeSelector, BuildingAndItsLogLine)
{
  testsupport::RecordingLogger logger;
  {
    // Without triangles: no tree and no line.
    auto empty = octTreeFor({}, 4);
    // There is no root node in this case, so the two queries below have to cope with a null root.
    EXPECT_EQ(empty->getNodeCount(), 0);
    EXPECT_EQ(empty->getRoot(), nullptr);
    EXPECT_TRUE(inBox(*empty, {-10, -10, -10, 10, 10, 10}).empty());
    EXPECT_TRUE(onLine(*empty, {0, 0, -5, 0, 0, 5}).empty());
    EXPECT_TRUE(logger.entries.empty());
  }
  {
    // Four triangles and at most four a node: the root alone.
    auto few = octTreeFor({square(0.f), square(1.f)}, 4);
    EXPECT_EQ(few->getNodeCount(), 1);
    ASSERT_EQ(logger.entries.size(), 1u);
    const std::string& line = logger.entries[0].text;
    EXPECT_TRUE(startsWith(line, "Needed ")) << line;
    // The time in front of "ms" differs from run to run, so the text is checked in two pieces
    // around it.
    EXPECT_NE(line.find("ms to create OctTreeTriangleSelector.(1 nodes, 4 polys)"), std::string::npos) << line;
    EXPECT_EQ(logger.entries[0].level, ELL_INFORMATION);
  }
  {
    // All triangles one point: the root box is empty and stays a leaf.
    const vector3df p(2, 3, 4);
    // Splitting could not separate these triangles, since all 20 would land in the same place
    // again and exceed the limit of 1 at each depth.
    auto point = octTreeFor({soup(std::vector<triangle3df>(20, triangle3df(p, p, p)))}, 1);
    EXPECT_EQ(point->getNodeCount(), 1);
    EXPECT_EQ(point->getRoot()->Triangles.size(), 20u);
  }
  {
    // A box only a float step wide on one axis and flat on the others is not
    // empty, but its octants are the box itself: the node stays a leaf.
    const f32 far = 1048576.f, step = 0.125f;
    // At 1048576, which is 2 to the power of 20, neighbouring floats are 0.125 apart. The middle
    // of the box therefore rounds to one of its ends, and halving it would go on without making it
    // smaller.
    std::vector<triangle3df> sliver;
    for (int i = 0; i < 10; ++i) {
      const f32 x = (i & 1) ? far + step : far;
      sliver.emplace_back(vector3df(x, 0, 0), vector3df(far, 0, 0), vector3df(far + step, 0, 0));
    }
    auto tree = octTreeFor({soup(sliver)}, 1);
    EXPECT_EQ(tree->getNodeCount(), 1);
    EXPECT_EQ(inBox(*tree, {far, -1, -1, far + 1, 1, 1}).size(), 10u);
  }
  {
    // Many specks go to children; a triangle across the centre stays in the root.
    std::vector<triangle3df> triangles = specks();
    const triangle3df across(vector3df(4, 1, 4), vector3df(6, 1, 4), vector3df(4, 1, 6));
    triangles.push_back(across);
    auto tree = octTreeFor({soup(triangles)}, 4);
    const Node* root = tree->getRoot();
    ASSERT_NE(root, nullptr);
    // The specks span 0.25 to 9.75 in x and z, so the centre is 5 there, and no speck crosses it.
    // The extra triangle reaches from 4 to 6 and does. A hundred specks in eight octants exceed
    // four a node, so the children split as well.
    EXPECT_GT(tree->getNodeCount(), 8);
    ASSERT_EQ(root->Triangles.size(), 1u);
    EXPECT_EQ(root->Triangles[0], triangle3df(across.pointC, across.pointB, across.pointA)); // stored reversed
    // Equal totals show that no triangle was lost or stored twice during the split.
    EXPECT_EQ(countTreeTriangles(*root), s32(triangles.size()));
    EXPECT_EQ(tree->getTriangleCount(), s32(triangles.size()));
    // The root box holds every triangle; child 7 is the upper octant on all axes.
    EXPECT_EQ(root->Box.MinEdge, vector3df(0.25f, 0, 0.25f));
    // The three bits of the child number choose the upper half on one axis each, so 7 is upper on
    // all three.
    ASSERT_TRUE(root->Children[7]);
    EXPECT_GE(root->Children[7]->Box.MinEdge.X, root->Box.getCenter().X);
    EXPECT_GE(root->Children[7]->Box.MinEdge.Y, root->Box.getCenter().Y);
    EXPECT_GE(root->Children[7]->Box.MinEdge.Z, root->Box.getCenter().Z);
  }
}

TEST(OctTreeSelector, QueriesAgreeWithTheFlatSelector)
{
  // 2,000 random triangles of up to one unit in a 20-unit cube.
  std::mt19937 random(7);
  std::uniform_real_distribution<f32> place(0.f, 20.f), reach(-1.f, 1.f);
  std::vector<triangle3df> triangles;
  for (int i = 0; i < 2000; ++i) {
    const vector3df a(place(random), place(random), place(random));
    triangles.emplace_back(a, a + vector3df(reach(random), reach(random), reach(random)),
                           a + vector3df(reach(random), reach(random), reach(random)));
  }
  auto flat = selectorFor({soup(triangles)});
  auto tree = octTreeFor({soup(triangles)}, 4);
  // Guards the purpose of the test: with a tree of few nodes the comparison would say little about
  // the walk through them.
  ASSERT_GT(tree->getNodeCount(), 50);
  for (int q = 0; q < 200; ++q) {
    // Corners run from -2 to 18 and edges from 0.5 to 4.5, so some boxes stick out of the cube and
    // others lie well inside.
    const vector3df corner(place(random) - 2, place(random) - 2, place(random) - 2);
    const f32 edge = 0.5f + place(random) * 0.2f;
    const core::aabbox3d<f32> box(corner, corner + vector3df(edge, edge, edge));
    auto expected = inBox(*flat, box);
    auto got = inBox(*tree, box);
    sortTriangles(expected);
    sortTriangles(got);
    ASSERT_EQ(got, expected) << "box " << q;

    const core::line3df line(vector3df(place(random), place(random), place(random)),
                             vector3df(place(random), place(random), place(random)));
    expected = onLine(*flat, line);
    got = onLine(*tree, line);
    sortTriangles(expected);
    sortTriangles(got);
    ASSERT_EQ(got, expected) << "segment " << q;
  }
}

TEST(OctTreeSelector, CapacityEndsTheWalk)
{
  auto tree = octTreeFor({soup(specks())}, 4);
  // Specks in this row reach from z = 0.25 to 0.75 and the next row starts at 1.25, so a limit of
  // 0.9 separates them. The y range takes in the four heights.
  const core::aabbox3d<f32> tenSpecks(0, -1, 0, 10, 5, 0.9f); // the row z = 0.25
  ASSERT_EQ(inBox(*tree, tenSpecks).size(), 10u);
  std::vector<triangle3df> out(5, triangle3df(vector3df(7, 7, 7), vector3df(7, 7, 7), vector3df(7, 7, 7)));
  const triangle3df guard = out[3];
  s32 count = -1;
  // The ten matches are spread over several nodes, so the capacity has to hold for the whole walk
  // and not just within one node's list.
  tree->getTriangles(out.data(), 3, count, tenSpecks);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(out[3], guard);
  tree->getTriangles(out.data(), 0, count, tenSpecks);
  EXPECT_EQ(count, 0);
  // A segment down through three stacked squares, capacity 2.
  out[2] = guard;
  auto stack = octTreeFor({square(0.f), square(1.f), square(2.f)}, 1);
  // A limit of one triangle a node makes this segment query pass through the tree, and the third
  // crossing has to be left out.
  stack->getTriangles(out.data(), 2, count, core::line3df(0.25f, 0.25f, -5, 0.25f, 0.25f, 5));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(out[2], guard);
}

TEST(OctTreeSelector, SegmentCases)
{
  // The unit triangle among specks far away, so that the tree has depth.
  std::vector<triangle3df> triangles = specks();
  triangles.emplace_back(A, B, C);
  // The specks do not disturb the expected counts. They lie in planes of constant y, which
  // segments along z cannot cross. The slanted segment reaches y = 0 at x = 0 and y = 1 at x = 1,
  // before the specks at 0.25 and 1.25 begin.
  auto tree = octTreeFor({soup(triangles)}, 2);
  ASSERT_GT(tree->getNodeCount(), 1);
  for (const SSegmentCase& c : SegmentCases) {
    const auto hits = onLine(*tree, c.line);
    EXPECT_EQ(hits.size(), c.expected) << c.name;
    if (c.expected) {
      EXPECT_EQ(hits[0], triangle3df(C, B, A)) << c.name;
    }
  }
}

TEST(OctTreeSelector, OwnerAndCallerTransforms)
{
  auto node = adopt(new CTestNode("owner"));
  auto moving = octTreeFor({soup(specks()), square(0.f)}, 4, node.get(), false);
  // Built while the node is still at the origin, so its triangles stay there for the rest of the
  // test.
  auto fixed = octTreeFor({soup(specks()), square(0.f)}, 4, node.get(), true);
  node->setPosition(10, 0, 0);
  node->updateAbsolutePosition(false);

  // Around (10, 0, 0) the moving selector finds the unit square's two
  // triangles, moved; the one collected in world space finds nothing there.
  const core::aabbox3d<f32> aroundTen(9.9f, -0.1f, -0.1f, 10.2f, 0.1f, 0.1f);
  const vector3df shift(10, 0, 0);
  auto found = inBox(*moving, aroundTen);
  // The box ends at x = 10.2 and the moved specks begin at 10.25, so just the square is left. Its
  // second triangle does not reach this corner of the square but its extents do, and that is
  // enough for a box query. The specks that stayed end at 9.75, short of the box at 9.9.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], triangle3df(C + shift, B + shift, A + shift));
  EXPECT_TRUE(inBox(*fixed, aroundTen).empty());
  EXPECT_EQ(onLine(*moving, {10.25f, 0.25f, -1, 10.25f, 0.25f, 1}).size(), 1u);
  EXPECT_TRUE(onLine(*fixed, {10.25f, 0.25f, -1, 10.25f, 0.25f, 1}).empty());

  // The caller's transform applies after the owner's.
  core::matrix4 t;
  t.setScale(3.f);
  triangle3df out[2];
  s32 count = 0;
  // The segment is tested where the node put the triangle, at x = 10.25, although the returned
  // corners start at x = 30. The caller's transform changes the output and has no part in the
  // search.
  moving->getTriangles(out, 2, count, core::line3df(10.25f, 0.25f, -1, 10.25f, 0.25f, 1), &t);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0], triangle3df((C + shift) * 3.f, (B + shift) * 3.f, (A + shift) * 3.f));
}
