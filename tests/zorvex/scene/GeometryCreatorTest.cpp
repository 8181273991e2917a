/*
 * Builds each kind of procedural mesh on a null driver and reads the vertex and index bytes back
 * from its buffers. The fixture gives each test a fresh driver and the helpers that decode
 * positions and 16-bit indices; they rely on the stream layout that the first test pins down. The
 * tests compare counts, chosen corners and bounding boxes with values worked out by hand. The last
 * one checks that shapes with too many vertices, or with no subdivisions, come back as an empty
 * pointer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zorvex/scene/CGeometryCreator.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

using core::vector3df;

constexpr u32 FULL_MASK = 0x60003; // Position, TexCoord0, Normal, Color0

class GeometryCreatorTest : public ::testing::Test
{
protected:
  video::IVideoDriver* driver() { return Driver.get(); }

  // Takes stream 0 to be the position with three floats, and copies 12 bytes into X, Y and Z at
  // once. The caller must keep the vertex number below vertexCount(), as nothing is checked here.
  static vector3df position(const CMeshBuffer& buffer, u32 vertex)
  {
    const video::CVertexStreams::SStream& s = buffer.getVertexStreams()->getStream(0);
    vector3df p;
    std::memcpy(&p.X, static_cast<const u8*>(s.Buffer->getData()) + s.Offset + vertex * s.Stride, 12);
    return p;
  }
  // Valid for 16-bit index buffers only. The pointer belongs to the index buffer, so the mesh has
  // to outlive it.
  static const u16* indices(const CMeshBuffer& buffer)
  {
    return static_cast<const u16*>(buffer.getPrimitiveStream().IndexBuffer->getData());
  }
  static u32 vertexCount(const CMeshBuffer& buffer) { return buffer.getVertexStreams()->getVertexCount(); }
  // Every index names a vertex of the buffer.
  static void expectIndicesInRange(const CMeshBuffer& buffer)
  {
    const u16* list = indices(buffer);
    // A failed ASSERT returns from this helper only; the calling test continues with its next
    // statement.
    for (u32 i = 0; i < buffer.getPrimitiveStream().IndexCount; ++i)
      ASSERT_LT(list[i], vertexCount(buffer)) << i;
  }

  // Adopts the reference that the factory hands over, so the driver is released with the fixture.
  boost::intrusive_ptr<video::CNullDriver> Driver{video::createNullDriver(nullptr, {64, 64}), false};
};

} // namespace

TEST_F(GeometryCreatorTest, LayoutOfTheFullMask)
{
  auto mesh = CGeometryCreator::createPlaneMesh(FULL_MASK, driver(), 2.f, video::SColor(0xFF00FF00u));
  ASSERT_TRUE(mesh);
  // The returned pointer holds the only reference, so the mesh goes away with it.
  EXPECT_EQ(mesh->getReferenceCount(), 1);
  auto buffer = mesh->getMeshBuffer(0);
  const auto& streams = *buffer->getVertexStreams();
  // The four attributes share one interleaved vertex: 12 bytes of position, 8 of texture
  // coordinates, 12 of normal and 4 of colour make 36.
  EXPECT_EQ(streams.getStream(0).Stride, 36u);
  const u32 offsets[][2] = {{video::EVA_POSITION, 0}, {video::EVA_TEXCOORD0, 12}, {video::EVA_NORMAL, 20},
                            {video::EVA_COLOR0, 32}};
  for (const auto& o : offsets)
    EXPECT_EQ(streams.findStream(u16(o[0]))->Offset, o[1]) << o[0];
  const auto& primitives = buffer->getPrimitiveStream();
  EXPECT_EQ(primitives.IndexType, video::EIT_16BIT);
  EXPECT_EQ(primitives.PrimitiveType, video::EPT_TRIANGLES);
  EXPECT_EQ(primitives.IndexCount, 6u);
  EXPECT_EQ(primitives.VertexEnd, 4u);
  EXPECT_EQ(position(*buffer, 2), vector3df(1, 0, 1));
  EXPECT_EQ(mesh->getBoundingBox().MinEdge, vector3df(-1, 0, -1));
}

TEST_F(GeometryCreatorTest, SphereCounts)
{
  struct Case
  {
    u32 X, Y, Vertices, Indices;
  };
  // With X and Y after adjustment there are (X + 1) * Y + 2 vertices and 6 * X * Y indices; 16 x
  // 16 gives 274 and 1536. The capped cases give 32602 and 32765 vertices. One more step in the
  // reduced direction would give 32802 or 32966, past 32767.
  const Case cases[] = {
      {1, 1, 8, 24},                      // raised to 2 x 2
      {300, 200, 163 * 200 + 2, 6 * 162 * 200}, // pitch 163, X 162
      {200, 300, 201 * 163 + 2, 6 * 200 * 163}, // pitch 201, Y 163
      {16, 16, 17 * 16 + 2, 6 * 16 * 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << " x " << c.Y);
    auto mesh = CGeometryCreator::createSphereMesh(FULL_MASK, driver(), 5.f, c.X, c.Y);
    ASSERT_TRUE(mesh);
    auto buffer = mesh->getMeshBuffer(0);
    EXPECT_EQ(vertexCount(*buffer), c.Vertices);
    EXPECT_EQ(buffer->getPrimitiveStream().IndexCount, c.Indices);
    expectIndicesInRange(*buffer);
    // The two poles are stored after all the rings, top first.
    const u32 top = c.Vertices - 2;
    EXPECT_EQ(position(*buffer, top), vector3df(0, 5, 0));
    EXPECT_EQ(position(*buffer, top + 1), vector3df(0, -5, 0));
  }
}

TEST_F(GeometryCreatorTest, CubeCornersAndPlaneFaces)
{
  auto cube = CGeometryCreator::createCubeMesh(FULL_MASK, driver(), 2.f);
  ASSERT_TRUE(cube);
  auto buffer = cube->getMeshBuffer(0);
  // Corners are not shared between faces: six faces with four vertices each, and two triangles per
  // face.
  EXPECT_EQ(vertexCount(*buffer), 24u);
  EXPECT_EQ(buffer->getPrimitiveStream().IndexCount, 36u);
  for (u32 v = 0; v < 24; ++v) {
    const vector3df p = position(*buffer, v);
    for (f32 value : {p.X, p.Y, p.Z})
      EXPECT_EQ(std::abs(value), 1.f) << v;
  }
  EXPECT_EQ(cube->getBoundingBox().MinEdge, vector3df(-1, -1, -1));
  EXPECT_EQ(cube->getBoundingBox().MaxEdge, vector3df(1, 1, 1));
  const u16* list = indices(*buffer);
  const u16 lastFace[] = {20, 21, 22, 20, 22, 23};
  // The sixth face starts at index 5 * 6 = 30 and vertex 5 * 4 = 20.
  EXPECT_EQ(std::memcmp(list + 30, lastFace, sizeof(lastFace)), 0);
}

TEST_F(GeometryCreatorTest, ConeCylinderAndArrow)
{
  const video::SColor red(255, 255, 0, 0), blue(255, 0, 0, 255);
  auto cone = CGeometryCreator::createConeMesh(FULL_MASK, driver(), 1.f, 2.f, 8, red, blue, 0.f);
  ASSERT_TRUE(cone);
  // A cone with n steps has 2n + 2 vertices and 12n indices. For n = 8 the apex is number 16 and
  // the base centre number 17.
  EXPECT_EQ(vertexCount(*cone->getMeshBuffer(0)), 18u);
  EXPECT_EQ(cone->getMeshBuffer(0)->getPrimitiveStream().IndexCount, 96u);
  expectIndicesInRange(*cone->getMeshBuffer(0));
  EXPECT_EQ(position(*cone->getMeshBuffer(0), 16), vector3df(0, 2, 0)); // apex

  auto cylinder = CGeometryCreator::createCylinderMesh(FULL_MASK, driver(), 1.f, 3.f, 8, red, 0.f);
  ASSERT_TRUE(cylinder);
  // A cylinder with n steps has 4n + 1 vertices and 18n indices, here 33 and 144.
  EXPECT_EQ(vertexCount(*cylinder->getMeshBuffer(0)), 33u);
  EXPECT_EQ(cylinder->getMeshBuffer(0)->getPrimitiveStream().IndexCount, 144u);
  expectIndicesInRange(*cylinder->getMeshBuffer(0));

  auto arrow = CGeometryCreator::createArrowMesh(FULL_MASK, driver(), 8, 8, 5.f, 3.f, 0.5f, 1.f, red, blue);
  ASSERT_TRUE(arrow);
  ASSERT_EQ(arrow->getMeshBufferCount(), 2u);
  auto head = arrow->getMeshBuffer(1);
  EXPECT_EQ(position(*head, 16), vector3df(0, 5, 0));  // apex at the full height
  EXPECT_EQ(position(*head, 17), vector3df(0, 3, 0));  // base centre at the cylinder's top
  EXPECT_FLOAT_EQ(arrow->getBoundingBox().MaxEdge.Y, 3.f); // the cylinder's box is kept
}

TEST_F(GeometryCreatorTest, HillPlane)
{
  const core::dimension2d<f32> tile(2.f, 2.f), none(0.f, 0.f), repeat(1.f, 1.f);
  auto flat = CGeometryCreator::createHillPlaneMesh(FULL_MASK, driver(), tile, {1, 1}, nullptr, nullptr, 0.f, none,
                                                    repeat);
  ASSERT_TRUE(flat);
  auto buffer = flat->getMeshBuffer(0);
  // One tile needs two by two vertices. The plane is centred on the origin, so a tile of size 2
  // reaches from -1 to 1.
  EXPECT_EQ(vertexCount(*buffer), 4u);
  EXPECT_EQ(buffer->getPrimitiveStream().IndexCount, 6u);
  for (u32 v = 0; v < 4; ++v)
    EXPECT_EQ(position(*buffer, v).Y, 0.f);
  EXPECT_EQ(position(*buffer, 0), vector3df(-1, 0, -1));
  EXPECT_EQ(position(*buffer, 3), vector3df(1, 0, 1));
  const u16 expected[] = {0, 1, 2, 1, 3, 2};
  EXPECT_EQ(std::memcmp(indices(*buffer), expected, sizeof(expected)), 0);

  auto hilly = CGeometryCreator::createHillPlaneMesh(FULL_MASK, driver(), tile, {8, 8}, nullptr, nullptr, 3.f, none,
                                                     repeat);
  ASSERT_TRUE(hilly);
  EXPECT_GT(hilly->getBoundingBox().MaxEdge.Y, 0.f);
  expectIndicesInRange(*hilly->getMeshBuffer(0));
}

TEST_F(GeometryCreatorTest, ShapesPastSixteenBitIndicesAreRefused)
{
  const video::SColor white(0xFFFFFFFFu);
  const core::dimension2d<f32> tile(1.f, 1.f), one(1.f, 1.f);
  // By 2n + 2, 32767 steps need 65536 vertices and are refused, while 32766 steps need 65534 and
  // pass.
  EXPECT_FALSE(CGeometryCreator::createConeMesh(FULL_MASK, driver(), 1, 1, 32767, white, white, 0));
  EXPECT_TRUE(CGeometryCreator::createConeMesh(FULL_MASK, driver(), 1, 1, 32766, white, white, 0));
  // 4 * 16384 + 1 = 65537 vertices. The arrow below fails as a whole because its cylinder part has
  // the same count.
  EXPECT_FALSE(CGeometryCreator::createCylinderMesh(FULL_MASK, driver(), 1, 1, 16384, white, 0));
  EXPECT_FALSE(CGeometryCreator::createConeMesh(FULL_MASK, driver(), 1, 1, 0, white, white, 0));
  EXPECT_FALSE(CGeometryCreator::createArrowMesh(FULL_MASK, driver(), 16384, 8, 2, 1, 1, 1, white, white));
  // 256 tiles a side need 257 * 257 = 66049 vertices.
  EXPECT_FALSE(CGeometryCreator::createHillPlaneMesh(FULL_MASK, driver(), tile, {256, 256}, nullptr, nullptr, 0,
                                                     one, one));
  EXPECT_FALSE(CGeometryCreator::createHillPlaneMesh(FULL_MASK, driver(), tile, {0, 4}, nullptr, nullptr, 0, one,
                                                     one));
  EXPECT_FALSE(CGeometryCreator::createTerrainMesh());
}
