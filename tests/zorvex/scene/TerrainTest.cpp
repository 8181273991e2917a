// The terrain node: heightmaps from TGA files, placement, height queries,
// attributes and cloning, then patches, levels of detail and the stitched
// index pass on the recording driver.
#include <unistd.h>

#include <cmath>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "SceneManagerTestTypes.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/scene/CTerrainSceneNode.h"

namespace {

using namespace scenetest;
using Call = testsupport::CRecordingVideoDriver::ECall;
using Pixel = std::function<u8(u32 x, u32 y)>;

// Position, both texture-coordinate sets, normal and colour.
constexpr u32 FullMask = 0x60007;
// getHeightAt is expected to return this exact value for points without a cell under them. The
// tests compare it with EXPECT_EQ, so the literal has to round to the same float as the node's
// result.
constexpr f32 Outside = -999999.9f;

// The weights add up to 1 only within float rounding, so the three products are summed here
// instead of returning the grey value. Tests compare vertex heights with EXPECT_EQ, and even a
// last-bit difference would fail them.
f32 luminance(u8 grey)
{
  return 0.3f * f32(grey) + 0.59f * f32(grey) + 0.11f * f32(grey);
}

// A camera whose frustum box the test sets.
class CBoxCamera : public CCameraSceneNode
{
public:
  // Starts with a box from -1e6 to 1e6 on each axis, so no patch is culled until a test assigns a
  // smaller box to Frustum.
  CBoxCamera(const core::vector3df& position, const core::vector3df& target)
      : CCameraSceneNode(-1, position, target)
  {
    Frustum.boundingBox = core::aabbox3d<f32>(-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f);
  }
  // Returns the public member, so what a test writes into Frustum.boundingBox is what the terrain
  // sees at its next index pass, whatever the camera's position or target.
  const SViewFrustum* getViewFrustum() const override { return &Frustum; }
  SViewFrustum Frustum;
};

// Fixture that runs each test with a fresh temporary folder as the working directory, so
// heightmaps can be written and opened by bare file name. Terrains and cameras made here belong to
// the scene; the returned pointers are borrowed.
class TerrainTest : public TSceneManagerFixture<>
{
protected:
  TerrainTest()
  {
    // The old directory is read before the change, because the destructor needs it to go back. The
    // working directory belongs to the whole process, so a test that left it changed would affect
    // the tests after it.
    char buffer[1024];
    previous = ::getcwd(buffer, sizeof buffer) ? buffer : "";
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
  }
  // The destructor body runs before the members are destroyed, so the process has left the
  // temporary folder by the time dir goes away.
  ~TerrainTest() override { EXPECT_EQ(::chdir(previous.c_str()), 0); }

  // A grey TGA heightmap (rows top to bottom), relative to the folder.
  std::string heightmap(const std::string& name, u32 width, u32 height, const Pixel& grey)
  {
    // Writes the same grey into three channels, so the channel order of the format does not
    // matter. A 3 x 3 map gives 27 pixel bytes, pushed row by row with y as the outer loop.
    testsupport::TgaFile tga;
    tga.width = std::uint16_t(width);
    tga.height = std::uint16_t(height);
    tga.depth = 24;
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < width; ++x)
        for (int channel = 0; channel < 3; ++channel)
          tga.pixels.push_back(grey(x, y));
    EXPECT_TRUE(testsupport::WriteFile(dir.file(name), testsupport::WriteTga(tga)));
    // The bare name is returned, not the path it was written to. It resolves because the
    // constructor made the folder the working directory, and tests compare it with the name the
    // node stores.
    return name;
  }
  std::string flat(u32 size, u8 grey = 0)
  {
    // The file name depends on the size alone. Calls with the same size and another grey overwrite
    // the same file, so load a map before asking for a second shade of that size.
    return heightmap("flat" + std::to_string(size) + ".tga", size, size, [grey](u32, u32) { return grey; });
  }
  CTerrainSceneNode* addTerrain(u32 mask = FullMask, s32 lodCount = 17, s32 patchVertices = 17,
                                const core::vector3df& position = {0, 0, 0},
                                const core::vector3df& scale = {1, 1, 1})
  {
    // Mind the order of the two counts: levels of detail come first, then vertices per patch side.
    auto* terrain = new CTerrainSceneNode(fileSystem, -1, mask, lodCount, patchVertices, position,
                                          core::quaternion(), scale);
    smgr->getRootSceneNode()->addChild(terrain);
    // Gives up the reference from new once the root node has the child. The returned pointer is
    // valid as long as the scene keeps the node.
    terrain->drop();
    return terrain;
  }
  bool load(CTerrainSceneNode* terrain, const std::string& name, s32 smooth = 0)
  {
    io::IReadFile* file = fileSystem->createAndOpenFile(name.c_str());
    // The file is dropped after the load has read it. A name that cannot be opened gives a null
    // file, which is passed on as it is, hence the check before the drop. The colour is the one
    // the vertex colour test looks for.
    const bool loaded = terrain->loadHeightmap(file, video::SColor(0xFF102030), smooth);
    if (file)
      file->drop();
    return loaded;
  }
  CBoxCamera* addBoxCamera(const core::vector3df& position, const core::vector3df& target)
  {
    auto* camera = new CBoxCamera(position, target);
    smgr->getRootSceneNode()->addChild(camera);
    camera->drop();
    // The absolute position is refreshed by hand, since no scene pass has run on the new camera
    // yet and the level choice measures from where the camera is.
    camera->updateAbsolutePosition(false);
    smgr->setActiveCamera(camera);
    return camera;
  }
  // Moves the camera and its target alike, so that it does not turn.
  static void moveCamera(CBoxCamera* camera, const core::vector3df& position)
  {
    // The target has to move first, because the offset is taken from the old position. Going from
    // (8, 17, 8) to (8, 34, 8) shifts a target of (8, 0, 9) to (8, 17, 9); with the position set
    // first the offset would be zero and the camera would turn.
    camera->setTarget(camera->getTarget() + position - camera->getPosition());
    camera->setPosition(position);
    camera->updateAbsolutePosition(false);
  }

  // One attribute of every vertex of a mesh buffer, as floats.
  static std::vector<core::vector3df> read(const boost::intrusive_ptr<CMeshBuffer>& buffer, u32 attribute)
  {
    // Copies each vertex's components out by stride and offset, so separate and interleaved
    // layouts both work. The attribute must hold at most three floats, the size of the local
    // array. A missing stream gives an empty result, and components the stream lacks stay 0, as Z
    // does for texture coordinates.
    std::vector<core::vector3df> out;
    const auto& streams = *buffer->getVertexStreams();
    const auto* stream = streams.findStream(u16(attribute));
    if (!stream || !stream->Buffer)
      return out;
    const u8* data = static_cast<const u8*>(stream->Buffer->getData());
    for (u32 v = 0; v < streams.getVertexCount(); ++v) {
      f32 xyz[3] = {0, 0, 0};
      std::memcpy(xyz, data + std::size_t(v) * stream->Stride + stream->Offset, 4u * stream->ComponentCount);
      out.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    return out;
  }
  // Reads the grid as the heightmap gave it, before position, rotation and scale.
  static std::vector<core::vector3df> source(CTerrainSceneNode* terrain, u32 attribute = video::EVA_POSITION)
  {
    return read(terrain->getSourceMesh()->getMeshBuffer(0), attribute);
  }
  // Reads the grid that is drawn, with the node's placement already applied to its positions.
  static std::vector<core::vector3df> rendered(CTerrainSceneNode* terrain, u32 attribute = video::EVA_POSITION)
  {
    return read(terrain->getRenderBuffer(), attribute);
  }
  // Levels come row by row: patch (row, column) is at row * patchesPerSide + column. A level of -1
  // marks a patch outside the frustum box.
  static std::vector<s32> lods(CTerrainSceneNode* terrain)
  {
    std::vector<s32> out;
    terrain->getPatchLods(out);
    return out;
  }
  // The indices the last index pass wrote.
  static std::vector<u32> writtenIndices(CTerrainSceneNode* terrain)
  {
    const auto& primitives = terrain->getRenderBuffer()->getPrimitiveStream();
    std::vector<u32> out;
    const u8* data = static_cast<const u8*>(primitives.IndexBuffer->getData());
    // Stops at the count of the last pass, not at IndexCount. The buffer is sized for the finest
    // level in all patches, so whatever lies behind the written part is left over.
    for (s32 i = 0; i < terrain->getIndexCountWritten(); ++i) {
      if (primitives.IndexType == video::EIT_16BIT) {
        u16 index;
        std::memcpy(&index, data + 2 * i, 2);
        out.push_back(index);
      } else {
        u32 index;
        std::memcpy(&index, data + 4 * i, 4);
        out.push_back(index);
      }
    }
    return out;
  }

  testsupport::TempDir dir;
  std::string previous;
};

// ---------------------------------------------------------------------------
// Heightmap data

TEST_F(TerrainTest, OnePixelGivesOneUpwardVertexAndNoPatches)
{
  CTerrainSceneNode* terrain = addTerrain();
  testsupport::RecordingLogger logger;
  ASSERT_TRUE(load(terrain, heightmap("one.tga", 1, 1, [](u32, u32) { return 77; })));
  EXPECT_EQ(terrain->getGridSize(), 1);
  EXPECT_EQ(terrain->getPatchesPerSide(), 0);
  EXPECT_EQ(source(terrain), std::vector<core::vector3df>{core::vector3df(0, luminance(77), 0)});
  EXPECT_EQ(source(terrain, video::EVA_NORMAL), std::vector<core::vector3df>{core::vector3df(0, 1, 0)});
  // A one-vertex grid has texture coordinates 0, also after scaling.
  EXPECT_EQ(source(terrain, video::EVA_TEXCOORD0)[0], core::vector3df(1, 0, 0));
  // The load stores U as one minus the row fraction, which is 1 for the single vertex.
  // setTextureScales writes the scaled fraction itself, which is 0. The second scale of 0 means
  // that the first one is used for both sets.
  terrain->setTextureScales(3.f, 0.f);
  EXPECT_EQ(rendered(terrain, video::EVA_TEXCOORD1)[0], core::vector3df(0, 0, 0));
  EXPECT_EQ(terrain->getRenderBuffer()->getPrimitiveStream().IndexCount, 0u);
  // Only the start of the line is compared, because the text after it varies from run to run. A
  // result of 0 from rfind with start position 0 means that the text begins with the prefix.
  bool logged = false;
  for (const auto& entry : logger.entries)
    logged |= entry.text.rfind("Generated terrain data (1x1) in ", 0) == 0 && entry.level == ELL_INFORMATION;
  EXPECT_TRUE(logged);
  addBoxCamera({0, 10, 0}, {0, 0, 1});
  smgr->drawAll();
  EXPECT_EQ(terrain->getIndexCountWritten(), 0);
}

TEST_F(TerrainTest, GridFollowsThePixelsWithTextureCoordinatesColoursAndNormals)
{
  CTerrainSceneNode* terrain = addTerrain();
  // Pixel column x, row y: grey 10 x + y.
  ASSERT_TRUE(load(terrain, heightmap("ramp.tga", 3, 3, [](u32 x, u32 y) { return u8(10 * x + y); })));
  // Row 0 of the grid comes from the last pixel column. Vertex 3 (row 1, column 0), for example,
  // reads pixel column 1 of pixel row 0 and gets grey 10.
  const auto positions = source(terrain);
  ASSERT_EQ(positions.size(), 9u);
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) {
      // Vertex (row i, column j) reads pixel column 2 - i, pixel row j.
      EXPECT_EQ(positions[i * 3 + j], core::vector3df(f32(i), luminance(u8(10 * (2 - i) + j)), f32(j)));
      const core::vector3df uv = source(terrain, video::EVA_TEXCOORD1)[i * 3 + j];
      EXPECT_FLOAT_EQ(uv.X, 1.f - f32(i) / 2.f);
      EXPECT_FLOAT_EQ(uv.Y, f32(j) / 2.f);
    }
  // Normals lean away from the rise (heights fall with the row).
  const core::vector3df n = source(terrain, video::EVA_NORMAL)[4];
  EXPECT_NEAR(n.getLength(), 1.f, 1e-5f);
  EXPECT_GT(n.Y, 0.f);
  // Vertex 4 is the centre. Row 0 has greys 20 to 22 and row 2 has 0 to 2, so the ground falls
  // towards larger x and the normal tips that way.
  EXPECT_GT(n.X, 0.f);
  const auto& streams = *terrain->getSourceMesh()->getMeshBuffer(0)->getVertexStreams();
  const auto* colour = streams.findStream(video::EVA_COLOR0);
  u32 word;
  // Vertex 8 is the last of the nine, so this also shows that the colour reached the end of the
  // grid. The four bytes are compared as one word with the colour that load passes.
  std::memcpy(&word, static_cast<const u8*>(colour->Buffer->getData()) + 8 * colour->Stride + colour->Offset, 4);
  EXPECT_EQ(word, 0xFF102030u);

  // The coordinates are divisions by the last index, exactly: on a 7 x 7
  // grid 1 - 5 / 6 is not 1 - 5 x (1 / 6) in single precision.
  CTerrainSceneNode* seven = addTerrain();
  ASSERT_TRUE(load(seven, flat(7)));
  const auto uvs = source(seven, video::EVA_TEXCOORD0);
  ASSERT_EQ(uvs.size(), 49u);
  for (u32 i = 0; i < 7; ++i)
    for (u32 j = 0; j < 7; ++j) {
      // EXPECT_EQ is deliberate here, unlike the EXPECT_FLOAT_EQ above: a version that multiplied
      // by a precomputed reciprocal would differ in the last bit and has to fail.
      EXPECT_EQ(uvs[i * 7 + j].X, 1.f - f32(i) / 6.f) << i << "," << j;
      EXPECT_EQ(uvs[i * 7 + j].Y, f32(j) / 6.f) << i << "," << j;
    }
}

TEST_F(TerrainTest, UniformGreyGivesOneHeightAndUpwardNormals)
{
  CTerrainSceneNode* terrain = addTerrain();
  ASSERT_TRUE(load(terrain, flat(9, 128)));
  // Adds the products in the same order as luminance, so the comparison below can be exact.
  const f32 height = 0.3f * 128.f + 0.59f * 128.f + 0.11f * 128.f;
  for (const core::vector3df& p : source(terrain))
    EXPECT_EQ(p.Y, height);
  for (const core::vector3df& n : source(terrain, video::EVA_NORMAL))
    EXPECT_EQ(n, core::vector3df(0, 1, 0));
}

TEST_F(TerrainTest, GridSizesPickPatchesLevelsAndIndexWidth)
{
  struct SCase
  {
    u32 Size;
    s32 PatchVertices, LodCount;
    s32 PatchesPerSide, Lods;
    u16 IndexType;
    u32 IndexCount;
  };
  // Patches per side are (Size - 1) / (PatchVertices - 1) in whole numbers: 32 / 15 gives 2 and
  // leaves two rows of cells uncovered. Patches of 17 and 9 vertices cap the levels at 4 and 3,
  // while 16 keeps the 9 asked for. A 257 grid has 66049 vertices, more than 16-bit indices can
  // address.
  const SCase cases[] = {
      {129, 17, 17, 8, 4, video::EIT_16BIT, 98304},
      {257, 17, 3, 16, 3, video::EIT_32BIT, 16 * 16 * 6 * 256},
      {33, 16, 9, 2, 9, video::EIT_16BIT, 2 * 2 * 6 * 225},
      {33, 9, 17, 4, 3, video::EIT_16BIT, 4 * 4 * 6 * 64},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Size);
    CTerrainSceneNode* terrain = addTerrain(0x3, c.LodCount, c.PatchVertices);
    ASSERT_TRUE(load(terrain, flat(c.Size)));
    EXPECT_EQ(terrain->getPatchesPerSide(), c.PatchesPerSide);
    EXPECT_EQ(terrain->getLodCount(), c.Lods);
    const auto& primitives = terrain->getRenderBuffer()->getPrimitiveStream();
    EXPECT_EQ(primitives.IndexType, c.IndexType);
    // The buffer has room for the finest level everywhere: patches times 6 indices times cells per
    // patch. For the first case that is 8 * 8 * 6 * 256 = 98304.
    EXPECT_EQ(primitives.IndexCount, c.IndexCount);
    EXPECT_EQ(primitives.VertexEnd, c.Size * c.Size);
    EXPECT_EQ(primitives.IndexBuffer->getSize(), c.IndexCount * (c.IndexType == video::EIT_16BIT ? 2u : 4u));
    terrain->remove();
  }
}

TEST_F(TerrainTest, SmoothingFeedsVisitedVerticesIntoLaterOnes)
{
  // One spike at pixel (3, 3), three vertices from every border.
  const std::string name = heightmap("spike.tga", 7, 7, [](u32 x, u32 y) { return u8(x == 3 && y == 3 ? 200 : 0); });
  CTerrainSceneNode* raw = addTerrain();
  ASSERT_TRUE(load(raw, name, 0));
  const f32 h = luminance(200);
  EXPECT_EQ(source(raw)[3 * 7 + 3].Y, h);

  CTerrainSceneNode* smooth = addTerrain();
  ASSERT_TRUE(load(smooth, name, 1));
  // Each vertex becomes the mean of its four neighbours, in place and in grid order. Vertex (2, 3)
  // sees the spike and gets h / 4, and so does (3, 2). The spike itself comes after them and gets
  // (h/4 + h/4 + 0 + 0) / 4 = h / 8. Averaging from an untouched copy would give 0 there.
  const auto heights = source(smooth);
  EXPECT_FLOAT_EQ(heights[2 * 7 + 3].Y, h / 4.f);
  EXPECT_FLOAT_EQ(heights[3 * 7 + 2].Y, h / 4.f);
  EXPECT_FLOAT_EQ(heights[3 * 7 + 3].Y, h / 8.f);
  for (u32 v = 0; v < 7; ++v)
    EXPECT_EQ(heights[v].Y, 0.f);
}

TEST_F(TerrainTest, PlacementMovesTheRenderGridAndHeightQueriesFollow)
{
  const std::string name = heightmap("ramp.tga", 5, 5, [](u32 x, u32 y) { return u8(10 * x + y); });
  CTerrainSceneNode* terrain = addTerrain(FullMask, 17, 5, {100, 5, -50}, {2, 0.5f, 4});
  ASSERT_TRUE(load(terrain, name));
  const auto grid = source(terrain);
  const auto world = rendered(terrain);
  ASSERT_EQ(world.size(), 25u);
  // Vertex 6 is row 1, column 1. Rows run along x and columns along z, so it lands at 100 + 1 * 2
  // = 102 and -50 + 1 * 4 = -46.
  EXPECT_EQ(world[6], core::vector3df(102.f, grid[6].Y * 0.5f + 5.f, -46.f));
  EXPECT_EQ(terrain->getBoundingBox().MinEdge.X, 100.f);
  EXPECT_EQ(terrain->getBoundingBox().MaxEdge.Z, -34.f);

  // Heights: the origin corner, a point inside a cell, and outside.
  EXPECT_EQ(terrain->getHeightAt(100.f, -50.f), grid[0].Y * 0.5f + 5.f);
  const f32 fr = 0.25f, fc = 0.5f; // upper triangle of cell (1, 2)
  // The column fraction is larger than the row fraction, so the triangle of vertices 7, 8 and 13
  // applies. Their greys are 32, 33 and 23, which gives about 32 + 1 * 0.5 - 10 * 0.25 = 30, and
  // 30 * 0.5 + 5 = 20 after placement.
  const f32 expected = grid[7].Y + (grid[8].Y - grid[7].Y) * fc + (grid[13].Y - grid[8].Y) * fr;
  EXPECT_FLOAT_EQ(terrain->getHeightAt(100.f + 2.f * (1 + fr), -50.f + 4.f * (2 + fc)), expected * 0.5f + 5.f);
  EXPECT_EQ(terrain->getHeightAt(99.9f, -40.f), Outside);
  EXPECT_EQ(terrain->getHeightAt(110.f, -40.f), Outside);
  // Comparisons with NaN are false, so a range check written as "below the minimum or above the
  // maximum" would let it through to the cell lookup.
  EXPECT_EQ(terrain->getHeightAt(std::nanf(""), -40.f), Outside);
  // The last row and column have no cell to interpolate in.
  EXPECT_EQ(terrain->getHeightAt(100.f + 2.f * 4.5f, -40.f), Outside);
  // Here z is -34, exactly on column 4. Interpolating would need a column 5, so the far edge
  // counts as outside although vertices lie on it.
  EXPECT_EQ(terrain->getHeightAt(101.f, -50.f + 4.f * 4.f), Outside);

  terrain->setPosition(core::vector3df(0, 0, 0));
  EXPECT_EQ(terrain->getPosition(), core::vector3df(0, 0, 0));
  // A new position is applied to the source grid, not on top of the old placement, and the scale
  // set earlier stays in force: x is 1 * 2 and z is 1 * 4.
  EXPECT_EQ(rendered(terrain)[6], core::vector3df(2.f, grid[6].Y * 0.5f, 4.f));
  terrain->setScale(core::vector3df(1, 1, 1));
  EXPECT_EQ(rendered(terrain)[24], core::vector3df(4.f, grid[24].Y, 4.f));
  // A half turn about y around the centre (2, ., 2).
  terrain->setRotation(core::quaternion(0.f, 1.f, 0.f, 0.f));
  const core::vector3df turned = rendered(terrain)[0];
  EXPECT_NEAR(turned.X, 4.f, 1e-5f);
  EXPECT_NEAR(turned.Z, 4.f, 1e-5f);
  // Normals and texture coordinates keep what the load gave.
  EXPECT_EQ(rendered(terrain, video::EVA_NORMAL), source(terrain, video::EVA_NORMAL));
}

TEST_F(TerrainTest, TextureScalesRewriteTheRenderCoordinates)
{
  CTerrainSceneNode* terrain = addTerrain();
  ASSERT_TRUE(load(terrain, flat(5)));
  terrain->setTextureScales(2.f, 0.f);
  // Vertex 7 is row 1, column 2 of a 5 x 5 grid: U is 1/4 * 2 = 0.5 and V is 2/4 * 2 = 1. The
  // second set follows the first scale because its own scale is 0.
  EXPECT_EQ(rendered(terrain, video::EVA_TEXCOORD0)[7], core::vector3df(0.5f, 1.f, 0.f));
  EXPECT_EQ(rendered(terrain, video::EVA_TEXCOORD1)[7], core::vector3df(0.5f, 1.f, 0.f));
  terrain->setTextureScales(2.f, 8.f);
  EXPECT_EQ(rendered(terrain, video::EVA_TEXCOORD1)[7], core::vector3df(2.f, 4.f, 0.f));
  // The source grid keeps the coordinates from loading.
  EXPECT_EQ(source(terrain, video::EVA_TEXCOORD0)[7], core::vector3df(0.75f, 0.5f, 0.f));

  // Without texture coordinates nothing is stored.
  CTerrainSceneNode* bare = addTerrain(0x20000);
  ASSERT_TRUE(load(bare, flat(5)));
  bare->setTextureScales(3.f, 3.f);
  EXPECT_EQ(bare->getTextureScale1(), 1.f);
}

TEST_F(TerrainTest, RefusedHeightmapsLeaveTheNodeUnchanged)
{
  testsupport::RecordingLogger logger;
  CTerrainSceneNode* terrain = addTerrain();
  ASSERT_TRUE(load(terrain, flat(5, 40)));
  const auto before = source(terrain);
  // A null file is turned down without a log line, unlike the unreadable and badly sized images
  // below.
  EXPECT_FALSE(terrain->loadHeightmap(nullptr));
  EXPECT_FALSE(logger.has("Unable to load heightmap."));

  ASSERT_TRUE(testsupport::WriteFile(dir.file("junk.tga"), std::string("not an image")));
  // Wider than the largest grid (the image loaders allow it).
  heightmap("wide.tga", CTerrainSceneNode::MaxGridSize + 1, 1, [](u32, u32) { return 1; });
  heightmap("empty.tga", 0, 4, [](u32, u32) { return 1; });
  for (const char* name : {"junk.tga", "wide.tga", "empty.tga"}) {
    SCOPED_TRACE(name);
    // Cleared for each file, otherwise the message of the one before would satisfy the check.
    logger.entries.clear();
    EXPECT_FALSE(load(terrain, name));
    EXPECT_TRUE(logger.has("Unable to load heightmap.", ELL_INFORMATION));
    EXPECT_EQ(source(terrain), before);
    EXPECT_EQ(terrain->getGridSize(), 5);
    // flat is called again just for its name. It rewrites the file with the same pixels, so
    // nothing changes for the node.
    EXPECT_EQ(terrain->getHeightmapFileName().c_str(), flat(5, 40));
  }
}

TEST_F(TerrainTest, AttributesReloadTheHeightmapAndCloneLoadsItToo)
{
  CTerrainSceneNode* terrain = addTerrain();
  // The product 16 * 16 = 256 wraps to 0 in a u8. That does no harm, since the test compares grids
  // loaded from the same file and expects no particular heights.
  const std::string name = heightmap("hills.tga", 17, 17, [](u32 x, u32 y) { return u8(x * y); });
  ASSERT_TRUE(load(terrain, name));
  terrain->setTextureScales(4.f, 2.f);
  io::CAttributes attributes;
  terrain->serializeAttributes(&attributes, nullptr);
  EXPECT_EQ(attributes.getString("Heightmap").c_str(), name);
  EXPECT_EQ(attributes.getFloat("TextureScale1"), 4.f);
  EXPECT_EQ(attributes.getFloat("TextureScale2"), 2.f);

  CTerrainSceneNode* other = addTerrain();
  // The attributes carry the file name, not the heights, so the second node reads the file again
  // and it must still be there.
  other->deserializeAttributes(&attributes, nullptr);
  EXPECT_EQ(other->getGridSize(), 17);
  EXPECT_EQ(source(other), source(terrain));
  EXPECT_EQ(other->getTextureScale1(), 4.f);
  EXPECT_EQ(rendered(other, video::EVA_TEXCOORD0)[18], rendered(terrain, video::EVA_TEXCOORD0)[18]);

  // Scales of 0 read as 1; a name that cannot be opened keeps the grid.
  testsupport::RecordingLogger logger;
  attributes.setFloat("TextureScale1", 0.f);
  attributes.setFloat("TextureScale2", 0.f);
  attributes.setString("Heightmap", "missing.tga");
  other->deserializeAttributes(&attributes, nullptr);
  EXPECT_EQ(other->getTextureScale1(), 1.f);
  EXPECT_EQ(other->getTextureScale2(), 1.f);
  EXPECT_TRUE(logger.has("could not open heightmap: missing.tga", ELL_INFORMATION));
  EXPECT_EQ(other->getGridSize(), 17);
  // Names from scene files stay inside the resource tree.
  for (const std::string& outside : {dir.file(name), "../" + name}) {
    // The first of these names points to a file that does exist, so it is turned down because of
    // where it lies and not because it is missing.
    logger.entries.clear();
    attributes.setString("Heightmap", outside.c_str());
    other->deserializeAttributes(&attributes, nullptr);
    EXPECT_TRUE(logger.has("could not open heightmap: " + outside)) << outside;
  }

  terrain->setPosition(core::vector3df(10, 0, 0));
  const auto material = makeMaterial(driver.get(), false);
  terrain->getSourceMesh()->setMaterial(0, material, nullptr);
  // The copy is put into the scene, so the test does not drop it, in contrast to the group copy
  // further down. The material is shared with the original rather than duplicated, as the pointer
  // comparison shows.
  ISceneNode* copy = terrain->clone(nullptr);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->getParent(), smgr->getRootSceneNode());
  EXPECT_EQ(copy->getMaterial(0), material);
  auto* clone = static_cast<CTerrainSceneNode*>(copy);
  EXPECT_EQ(clone->getGridSize(), 17);
  EXPECT_EQ(clone->getLodCount(), 4);
  EXPECT_EQ(clone->getPosition(), core::vector3df(10, 0, 0));
  EXPECT_EQ(rendered(clone), rendered(terrain));
  EXPECT_EQ(clone->getTextureScale2(), 2.f);
  EXPECT_EQ(clone->getType(), makeSceneNodeTypeCode('t', 'e', 'r', 'r'));

  // The base clone() is not the terrain's: a cloned group leaves its
  // terrain out.
  ISceneNode* group = smgr->addSceneNodeByTypeName("empty");
  group->addChild(terrain);
  // The cast selects the clone() without arguments, which the terrain's own clone with parameters
  // would otherwise hide. It returns null, and copying the group has to cope with that.
  EXPECT_EQ(static_cast<ISceneNode*>(terrain)->clone(), nullptr);
  ISceneNode* groupCopy = group->clone();
  ASSERT_TRUE(groupCopy);
  EXPECT_TRUE(groupCopy->getChildren().empty());
  EXPECT_EQ(group->getChildren().size(), 1u);
  groupCopy->drop();
}

TEST_F(TerrainTest, FactoryTerrainHasTheSecondTextureSetAndLoadsFromAttributes)
{
  ISceneNode* made = smgr->addSceneNodeByTypeName("terrain");
  ASSERT_TRUE(made);
  auto* terrain = static_cast<CTerrainSceneNode*>(made);
  EXPECT_EQ(terrain->getRenderBuffer()->getVertexStreams()->getAttributeMask(), 0x5u);
  // The node as a whole is not culled by the scene manager. Its patches are tested against the
  // frustum box one by one instead.
  EXPECT_EQ(terrain->getAutomaticCulling(), EAC_OFF);
  EXPECT_EQ(terrain->getMaterialCount(), 1u);
  EXPECT_EQ(terrain->getMaterial(0), nullptr);
  io::CAttributes attributes;
  attributes.addString("Heightmap", flat(33).c_str());
  terrain->deserializeAttributes(&attributes, nullptr);
  EXPECT_EQ(terrain->getPatchesPerSide(), 2);
  EXPECT_EQ(terrain->getLodCount(), 4);
}

// ---------------------------------------------------------------------------
// Patches and levels of detail

// A flat 33 x 33 grid at height 0: 2 x 2 patches of 17 vertices, patch row r
// covering x from 16 r to 16 r + 16 and patch column c z from 16 c.
// Counts the draws the scene manager hands it.
class CCountingTerrain : public CTerrainSceneNode
{
public:
  explicit CCountingTerrain(const boost::intrusive_ptr<io::IFileSystem>& fileSystem)
      : CTerrainSceneNode(fileSystem, -1, 0x3, 17, 17, {0, 0, 0}, core::quaternion(), {1, 1, 1})
  {
  }
  // Counts the call before passing it on, so calls that end up drawing nothing are counted too.
  void render(void* renderData) override
  {
    ++Renders;
    CTerrainSceneNode::render(renderData);
  }
  int Renders = 0;
};

// Fixture with a flat 33 x 33 terrain already loaded. Its four patches have the indices row * 2 +
// column. The load is checked with EXPECT because googletest's ASSERT macros cannot be used in a
// constructor.
class TerrainLodTest : public TerrainTest
{
protected:
  TerrainLodTest()
  {
    terrain = addTerrain(0x3);
    EXPECT_TRUE(load(terrain, flat(33)));
  }
  CTerrainSceneNode* terrain;
};

TEST_F(TerrainLodTest, LevelDistancesGrowWithTheScaleUnlessFixed)
{
  const auto& distances = terrain->getLodDistancesSq();
  ASSERT_EQ(distances.size(), 4u);
  // The distance for level i is 17 * (i + 1 + i / 2) with whole-number division, which gives the
  // factors 1, 2, 4 and 5. The node stores squares, hence the roots. A scale of 2 in x and z
  // doubles the distances.
  const f64 expected[] = {17, 34, 68, 85};
  for (u32 i = 0; i < 4; ++i)
    EXPECT_EQ(std::sqrt(distances[i]), expected[i]);
  terrain->setScale(core::vector3df(2, 1, 2));
  EXPECT_EQ(std::sqrt(terrain->getLodDistancesSq()[1]), 68.0);

  // Setting one distance freezes the whole list. After the scale returns to 1, level 1 keeps 50 *
  // 50 = 2500 and level 0 still has the 34 it got at scale 2.
  EXPECT_TRUE(terrain->setLodDistance(1, 50.0));
  EXPECT_FALSE(terrain->setLodDistance(4, 10.0));
  EXPECT_FALSE(terrain->setLodDistance(-1, 10.0));
  terrain->setScale(core::vector3df(1, 1, 1));
  EXPECT_EQ(terrain->getLodDistancesSq()[1], 2500.0);
  EXPECT_EQ(std::sqrt(terrain->getLodDistancesSq()[0]), 34.0);
}

TEST_F(TerrainLodTest, LevelsFollowTheCentreDistanceAndTheFrustumBox)
{
  // Patch (0, 0) is centred at (8, 0, 8).
  CBoxCamera* camera = addBoxCamera({8, 17, 8}, {8, 0, 9});
  // Runs the level choice and the index pass without drawing. The camera is 17 above the patch
  // centre, still level 0; level 1 begins at exactly 34.
  terrain->onRegisterSceneNode();
  EXPECT_EQ(lods(terrain)[0], 0);
  moveCamera(camera, {8, 34, 8});
  terrain->onRegisterSceneNode();
  EXPECT_EQ(lods(terrain)[0], 1);
  moveCamera(camera, {8, 33.9f, 8});
  // The camera moved by just 0.1, too little to make the node choose again. Setting the position,
  // even to the same value, forces a new choice.
  terrain->setPosition(core::vector3df(0, 0, 0));
  terrain->onRegisterSceneNode();
  EXPECT_EQ(lods(terrain)[0], 0);

  // A box that touches patch row 0 at x = 0 and misses patch row 1.
  camera->Frustum.boundingBox = core::aabbox3d<f32>(-50, -50, -50, 0, 50, 50);
  // The centre of patch (0, 0) is 48 away in x and 10 in y, about 49 in all, which lies between 34
  // and 68 and gives level 1. Level 1 uses every second vertex, so a patch has 8 * 8 cells.
  moveCamera(camera, {-40, 10, 8});
  terrain->onRegisterSceneNode();
  EXPECT_EQ(lods(terrain), (std::vector<s32>{1, 1, -1, -1}));
  EXPECT_EQ(terrain->getIndexCountWritten(), 2 * 8 * 8 * 6);
  for (u32 index : writtenIndices(terrain))
    EXPECT_LE(index / 33, 16u);
}

TEST_F(TerrainLodTest, StillCameraKeepsTheLevelsUntilThePlacementChanges)
{
  CBoxCamera* camera = addBoxCamera({16, 20, 16}, {16, 0, 17});
  terrain->onRegisterSceneNode();
  const std::vector<s32> chosen = lods(terrain);
  // Level 3 serves as a marker: a fresh choice from this camera position would replace it. The
  // camera then moves 9.9 units and the marker survives, yet the pass still writes indices for
  // level 3, 2 * 2 cells in each of the four patches.
  terrain->setPatchLods(3);
  moveCamera(camera, {25.9f, 20, 16});
  terrain->onRegisterSceneNode();
  EXPECT_EQ(lods(terrain), std::vector<s32>(4, 3));
  EXPECT_EQ(terrain->getIndexCountWritten(), 4 * 6 * 4);
  terrain->setPosition(core::vector3df(0, 0, 0));
  moveCamera(camera, {16, 20, 16});
  terrain->onRegisterSceneNode();
  EXPECT_EQ(lods(terrain), chosen);
}

TEST_F(TerrainLodTest, CoarserNeighbourDropsTheFinerPatchesBorderVertices)
{
  addBoxCamera({0, 100, 0}, {0, 0, 1});
  // Patch (0, 0) at level 1 beside patch (0, 1) at level 2 and above patch
  // (1, 0) at level 0.
  terrain->setPatchLods(std::vector<s32>{1, 2, 0, 3}.data());
  // Large enough for four patches at level 0, the most a pass can write for this grid.
  std::vector<u32> indices(4 * 6 * 256);
  terrain->preRenderIndicesCalculationsDirect(indices.data());
  std::set<u32> border, finerBorder;
  // Patches are written one after the other, so the first 8 * 8 * 6 indices are those of patch (0,
  // 0). Dividing an index by 33 gives its grid row, and the remainder is the column.
  for (s32 i = 0; i < 8 * 8 * 6; ++i) {
    const u32 row = indices[i] / 33, column = indices[i] % 33;
    ASSERT_LE(row, 16u);
    ASSERT_LE(column, 16u);
    if (column == 16)
      border.insert(row);
    if (row == 16)
      finerBorder.insert(column);
  }
  EXPECT_EQ(border, (std::set<u32>{0, 4, 8, 12, 16}));
  // The finer patch below keeps its own border.
  EXPECT_EQ(finerBorder, (std::set<u32>{0, 2, 4, 6, 8, 10, 12, 14, 16}));
  // Stitching moves border corners but removes no triangles, so the count still follows from the
  // levels: 64, 16, 256 and 4 cells with 6 indices each, 2040 in all.
  EXPECT_EQ(terrain->getIndexCountWritten(), (64 + 16 + 256 + 4) * 6);

  // Out-of-range patches are ignored by the setter; the box getter gives the terrain's.
  terrain->setPatchLod(2, 0, 5);
  terrain->setPatchLod(0, -1, 5);
  EXPECT_EQ(lods(terrain), (std::vector<s32>{1, 2, 0, 3}));
  EXPECT_EQ(terrain->getPatchBoundingBox(0, 2), terrain->getBoundingBox());
  EXPECT_EQ(terrain->getPatchBoundingBox(1, 1), core::aabbox3d<f32>(16, 0, 16, 32, 0, 32));
}

TEST_F(TerrainLodTest, CoarserPreviousRowAndColumnLowerTheBordersTheyShare)
{
  // Patch (1, 1) at level 0 after patch (0, 1) at level 2 (step 4) in its
  // column and after patch (1, 0) at level 1 (step 2) in its row: its first
  // grid row keeps every fourth vertex, its first grid column every second.
  terrain->setPatchLods(std::vector<s32>{0, 2, 1, 0}.data());
  std::vector<u32> indices;
  const s32 count = terrain->getPatchIndices(indices, 1, 1, -1); // at the levels set
  ASSERT_GT(count, 0);
  std::set<u32> firstRow, firstColumn;
  for (s32 i = 0; i < count; ++i) {
    const u32 row = indices[i] / 33, column = indices[i] % 33;
    ASSERT_GE(row, 16u);
    ASSERT_GE(column, 16u);
    if (row == 16)
      firstRow.insert(column);
    if (column == 16)
      firstColumn.insert(row);
  }
  // These are the vertices that the coarser neighbour also has on the shared line. Using column
  // 18, for example, would put a vertex in the middle of the neighbour's edge and open a crack
  // wherever the heights differ.
  EXPECT_EQ(firstRow, (std::set<u32>{16, 20, 24, 28, 32}));
  EXPECT_EQ(firstColumn, (std::set<u32>{16, 18, 20, 22, 24, 26, 28, 30, 32}));
}

TEST_F(TerrainLodTest, PatchIndicesOfOneLevelLeaveTheLevelsAsTheyWere)
{
  terrain->setPatchLods(std::vector<s32>{1, -1, 3, 2}.data());
  std::vector<u32> indices;
  EXPECT_EQ(terrain->getPatchIndices(indices, 0, 0, 0), 1536);
  // The vector is sized by vertices, 17 * 17 * 6 = 1734, while 16 * 16 * 6 = 1536 entries are
  // used. Callers must go by the returned count, not by the vector's size.
  EXPECT_EQ(indices.size(), 1734u);
  EXPECT_EQ((std::vector<u32>(indices.begin(), indices.begin() + 6)), (std::vector<u32>{33, 0, 34, 34, 0, 1}));
  EXPECT_EQ(lods(terrain), (std::vector<s32>{1, -1, 3, 2}));
  EXPECT_EQ(terrain->getPatchIndices(indices, 1, 0, -1), 4 * 6);
  // Patch (0, 1) has level -1, so asking for its current level gives -2. Patches and levels out of
  // range give -1 instead.
  EXPECT_EQ(terrain->getPatchIndices(indices, 0, 1, -1), -2);
  EXPECT_EQ(terrain->getPatchIndices(indices, 2, 0, 0), -1);
  EXPECT_EQ(terrain->getPatchIndices(indices, 0, 0, 4), -1);
  EXPECT_EQ(terrain->getPatchIndices(indices, 0, 0, -2), -1);
}

TEST_F(TerrainLodTest, DrawsOnceWithTheIndicesOfThisFrame)
{
  const auto material = makeMaterial(driver.get(), false);
  terrain->getSourceMesh()->setMaterial(0, material, nullptr);
  terrain->setVisible(true);
  CBoxCamera* camera = addBoxCamera({-40, 10, 8}, {0, 0, 8});
  smgr->drawAll();
  auto draws = driver->callsOf(Call::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Material, material.get());
  EXPECT_EQ(draws[0].Values[0], u32(video::EPT_TRIANGLES));
  EXPECT_EQ(draws[0].Values[6], u32(video::EIT_16BIT));
  // The matrix is the identity because the render grid already holds placed positions; a node
  // matrix here would apply the placement twice.
  EXPECT_EQ(draws[0].Matrix, core::CMatrix4<f32>());
  const u32 all = draws[0].Values[2];
  EXPECT_EQ(all, u32(terrain->getIndexCountWritten()));

  camera->Frustum.boundingBox = core::aabbox3d<f32>(-50, -50, -50, 0, 50, 50);
  // Moving 20 units is enough for a new level choice. From x = -40 the four patches are at level
  // 1, 4 * 384 = 1536 indices. From -60 the two patches left in the box are over 68 away and at
  // level 2, 2 * 96 = 192.
  moveCamera(camera, {-60, 10, 8});
  driver->clearCalls();
  smgr->drawAll();
  draws = driver->callsOf(Call::Draw);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_LT(draws[0].Values[2], all);
  EXPECT_EQ(draws[0].Values[2], u32(terrain->getIndexCountWritten()));

  // A grid without patches, loaded over it, writes no indices.
  ASSERT_TRUE(load(terrain, heightmap("dot.tga", 1, 1, [](u32, u32) { return 5; })));
  driver->clearCalls();
  smgr->drawAll();
  EXPECT_EQ(terrain->getIndexCountWritten(), 0);
  EXPECT_EQ(driver->countOf(Call::Draw), 0u);

  // Without a material it still registers every frame but draws nothing.
  auto* counting = new CCountingTerrain(fileSystem);
  smgr->getRootSceneNode()->addChild(counting);
  counting->drop();
  ASSERT_TRUE(load(counting, flat(33)));
  terrain->getSourceMesh()->setMaterial(0, nullptr, nullptr);
  driver->clearCalls();
  smgr->drawAll();
  smgr->drawAll();
  // Two frames give two calls, so the node registers itself even with nothing to draw, and the
  // missing material is handled inside render.
  EXPECT_EQ(counting->Renders, 2);
  EXPECT_EQ(driver->countOf(Call::Draw), 0u);
}

} // namespace
