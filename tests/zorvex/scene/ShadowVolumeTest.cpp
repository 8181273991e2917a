// Stencil shadow volumes: which lights cast, the brute-force and
// connectivity builders, caps, clipping, the stencil passes, the shared
// material, the animated mesh node's shadow and the "STSV" file.
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "SceneManagerTestTypes.h"
#include "ShadowTestSupport.h"
#include "support/engine/MemoryWriteFile.h"
#include "support/engine/RecordingLogger.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/CAnimatedMeshSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CShadowVolumeSceneNode.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace {

using namespace scenetest;
using testsupport::CRecordingVideoDriver;
using testsupport::RecordingLogger;
using Call = CRecordingVideoDriver::ECall;
using Volume = CShadowVolumeSceneNode::SShadowVolume;
using core::vector3df;

// The mode values here are separate bits, so a test can join them, as the 32-bit index case does
// with DYNAMIC_CONNECTIVITY and DEPTH_FAIL.
constexpr s32 DEPTH_PASS = 16;
constexpr s32 DEPTH_FAIL = 32;
constexpr s32 STATIC_CONNECTIVITY = 0x04;
constexpr s32 DYNAMIC_CONNECTIVITY = 0x40;
constexpr s32 STATIC_DEPTH_FAIL = 0x02;
// For a directional light this is the distance itself. For a point light in depth pass it
// multiplies the vertex's distance from the light.
constexpr f32 EXTRUSION = 100.f;

// Corners of the unit tetrahedron at the origin, triangles facing outwards.
const std::vector<vector3df> TetraVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
// Crossing a triangle's first two edges gives its outward normal. For (0, 2, 1) that is (0, 1, 0)
// x (1, 0, 0) = (0, 0, -1), away from corner 3. The tests count lit faces by this winding.
const std::vector<u16> TetraIndices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

boost::intrusive_ptr<CMeshBuffer> tetrahedron()
{
  return testsupport::makeTriangleList(TetraVertices, TetraIndices);
}

// The cube from (-1, -1, -1) to (1, 1, 1); corner i has +1 on the axes of
// its bits. Shared corners (closed), or four corners of its own per face.
boost::intrusive_ptr<CMeshBuffer> cube(bool sharedCorners = true)
{
  std::vector<vector3df> corners;
  for (int i = 0; i < 8; ++i)
    corners.emplace_back(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
  // Each row walks around the border of its face, so neighbours in the row share a cube edge. The
  // direction of the walk is not consistent here; it is put right below.
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  std::vector<vector3df> vertices = sharedCorners ? corners : std::vector<vector3df>();
  std::vector<u16> indices;
  for (const auto& face : faces) {
    u16 id[4];
    for (int c = 0; c < 4; ++c) {
      if (sharedCorners) {
        id[c] = u16(face[c]);
      } else {
        // The separate form ends with 24 vertices, four for each of six faces, and no index is
        // shared between faces.
        id[c] = u16(vertices.size());
        vertices.push_back(corners[face[c]]);
      }
    }
    const vector3df& a = corners[face[0]];
    const vector3df normal = (corners[face[1]] - a).crossProduct(corners[face[2]] - a);
    // The cube is centred on the origin, so an outward normal has a positive dot product with any
    // corner of its face. Row {0, 2, 6, 4} gives the normal (4, 0, 0) at corner (-1, -1, -1), a
    // product of -4, so it becomes 0, 4, 6, 2. Swapping the second and fourth corner turns the
    // winding and keeps the diagonal.
    if (normal.dotProduct(a) < 0.f)
      std::swap(id[1], id[3]);
    indices.insert(indices.end(), {id[0], id[1], id[2], id[0], id[2], id[3]});
  }
  return testsupport::makeTriangleList(vertices, indices);
}

// The default radius is far larger than the distances used in these tests, so reach only matters
// where a test passes a radius of its own.
boost::intrusive_ptr<video::CLight> pointLight(const vector3df& position, f32 radius = 1000.f)
{
  boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
  core::CMatrix4<f32> transform;
  transform.setTranslation(position);
  light->setAbsoluteTransformation(transform);
  light->Radius = radius;
  return light;
}

std::vector<u16> indicesOf(const Volume& volume)
{
  // Copies only the IndexCount entries in use, not the whole array, and the copy stays valid after
  // the volume is rebuilt.
  return std::vector<u16>(volume.Indices.get(), volume.Indices.get() + volume.IndexCount);
}

// The unordered vertex pairs of the side quads of a volume whose indices
// start after `capIndices` cap indices (a quad is a, a + 1, b, b, a + 1, b + 1).
std::set<std::pair<u16, u16>> sideEdges(const Volume& volume, s32 capIndices = 0)
{
  std::set<std::pair<u16, u16>> edges;
  // Slot 2k holds vertex k and slot 2k + 1 its extruded copy, so halving a slot gives the mesh
  // vertex. The quad 2, 3, 6, 6, 3, 7 yields the pair (1, 3). An edge with two quads appears once
  // in the set, so its size can be below the quad count.
  for (s32 i = capIndices; i + 5 < volume.IndexCount; i += 6) {
    const u16 a = volume.Indices[i] / 2;
    const u16 b = volume.Indices[i + 2] / 2;
    edges.insert({std::min(a, b), std::max(a, b)});
  }
  return edges;
}

void expectNear(const vector3df& actual, const vector3df& expected, f32 tolerance = 1e-3f)
{
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Gives each test its own working folder, driver, scene manager and one parent node under the
// root. Tests hang shadow nodes on that parent, add lights and call updateShadowVolumes directly,
// so they can inspect volumes without drawing a scene.
class ShadowVolumeTest : public ::testing::Test
{
protected:
  ShadowVolumeTest() : driver(env.driver.get()), smgr(new CSceneManager(env.driver.get(), env.fileSystem))
  {
    parent = new CEmptySceneNode(-1);
    smgr->getRootSceneNode()->addChild(parent);
    // The root now holds the parent; this pointer stays usable because the tests never remove that
    // node.
    parent->drop();
  }
  // The destructor body runs before the members go, so the manager is released while env still
  // holds the driver and the file system.
  ~ShadowVolumeTest() override { smgr->drop(); }

  void placeParent(const vector3df& position, const vector3df& rotationDegrees = {0, 0, 0})
  {
    core::CMatrix4<f32> relative;
    relative.setRotationDegrees(rotationDegrees);
    relative.setTranslation(position);
    parent->setRelativeTransformation(relative);
    // The tests that place the parent run no scene pass afterwards, so the absolute
    // transformation, which the volumes depend on, has to be refreshed here.
    parent->updateAbsolutePosition(false);
  }

  CShadowVolumeSceneNode* addShadow(const boost::intrusive_ptr<IMesh>& mesh, s32 mode, ISceneNode* under = nullptr)
  {
    auto* node = new CShadowVolumeSceneNode(driver, mesh, -1, mode, EXTRUSION);
    (under ? under : parent)->addChild(node);
    // Leaves the tree as the owner. A test that calls remove() on the node must not use the
    // pointer, or a volume reference taken from it, afterwards.
    node->drop();
    return node;
  }
  CShadowVolumeSceneNode* addShadow(const boost::intrusive_ptr<CMeshBuffer>& buffer, s32 mode)
  {
    return addShadow(testsupport::makeMesh({buffer}), mode);
  }

  // The value of the last recorded change of a state setter.
  u32 lastState(const char* name) const
  {
    // Stays in place when the setter was never recorded, so a missing state change fails the
    // comparison instead of passing as 0.
    u32 value = 0xFFFFFFFF;
    for (const CRecordingVideoDriver::SCall& call : driver->callsOf(Call::State))
      if (call.Name == name)
        value = call.Values[0];
    return value;
  }

  // Must stay the first member: members are built in declaration order, and driver and smgr are
  // initialised from it.
  CShadowEnvironment env;
  testsupport::CTableShaderDriver* driver;
  CSceneManager* smgr;
  CEmptySceneNode* parent = nullptr;
};

// ---------------------------------------------------------------------------
// Lights

TEST_F(ShadowVolumeTest, OnlyLightsThatReachTheParentCastVolumes)
{
  // Each refused point light apart from the distance case lies well inside its reach, so only the
  // property named in the row can explain the result. A distance of 20 with radius 10 is accepted,
  // which makes the limit inclusive.
  struct SCase
  {
    const char* Name;
    vector3df Position;
    f32 Radius;
    bool CastShadows;
    u16 Type;
    s32 Volumes;
  };
  // The parent stands at (5, 0, 0).
  const SCase cases[] = {
      {"at the parent's origin", {5, 0, 0}, 100.f, true, video::ELT_POINT, 0},
      {"casting no shadows", {5, 0, 15}, 100.f, false, video::ELT_POINT, 0},
      {"beyond twice its radius", {5, 0, 25.1f}, 10.f, true, video::ELT_POINT, 0},
      {"within twice its radius", {5, 0, 20}, 10.f, true, video::ELT_POINT, 1},
      {"a spot within reach", {5, 0, 20}, 10.f, true, video::ELT_SPOT, 1},
      {"an ambient light", {5, 0, 15}, 100.f, true, video::ELT_AMBIENT, 0},
  };
  placeParent({5, 0, 0});
  CShadowVolumeSceneNode* node = addShadow(tetrahedron(), DEPTH_PASS);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    boost::intrusive_ptr<video::CLight> light = pointLight(c.Position, c.Radius);
    light->CastShadows = c.CastShadows;
    light->Type = c.Type;
    // One node serves all cases; without this the previous case's light would still count towards
    // the volumes.
    node->removeAllLights();
    node->addLight(light);
    node->updateShadowVolumes();
    EXPECT_EQ(node->getVolumeCount(), c.Volumes);
  }
}

TEST_F(ShadowVolumeTest, EveryLightGivesEveryBufferAVolume)
{
  CShadowVolumeSceneNode* node = addShadow(testsupport::makeMesh({tetrahedron(), cube()}), DEPTH_PASS);
  node->addLight(pointLight({3, 3, 3}));
  node->addLight(pointLight({-4, 2, 5}));
  node->updateShadowVolumes();
  // Two lights times two buffers.
  ASSERT_EQ(node->getVolumeCount(), 4);
  // Light by light, buffer by buffer: two slots per vertex.
  const s32 capacities[] = {8, 16, 8, 16};
  for (s32 i = 0; i < 4; ++i) {
    EXPECT_EQ(node->getVolume(i).VertexCapacity, capacities[i]);
    EXPECT_GT(node->getVolume(i).IndexCount, 0);
  }

  // Without lights of its own the node takes the driver's.
  node->removeAllLights();
  driver->addDynamicLight(pointLight({3, 3, 3}));
  node->updateShadowVolumes();
  // One driver light times two buffers. The records of the earlier four volumes no longer count.
  EXPECT_EQ(node->getVolumeCount(), 2);
  driver->clearDynamicLights();
  node->updateShadowVolumes();
  // With no lights from either source the count falls to zero rather than keeping the last result.
  EXPECT_EQ(node->getVolumeCount(), 0);
}

TEST_F(ShadowVolumeTest, DirectionalLightsUseTheirTurnedThirdAxisWithoutReachTests)
{
  // The parent, far away, turns its y axis onto the world's z axis.
  placeParent({1000, 0, 0}, {90, 0, 0});
  CShadowVolumeSceneNode* node = addShadow(tetrahedron(), DEPTH_PASS);
  boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
  light->Type = video::ELT_DIRECTIONAL;
  // The parent stands 1000 units away and shadow casting is off; either would rule out a point
  // light, so a volume here shows that neither is asked of a directional one.
  light->Radius = 1.f;
  light->CastShadows = false;
  node->addLight(light); // its third axis is the world's z axis
  node->updateShadowVolumes();
  ASSERT_EQ(node->getVolumeCount(), 1);
  // Volume vertices are in the parent's space, which is why the world's z axis shows up as the
  // parent's y axis below.
  const Volume& volume = node->getVolume(0);
  ASSERT_GT(volume.IndexCount, 0);
  // Extruded copies lie the extrusion distance down the parent's y axis.
  for (u16 slot : indicesOf(volume))
    if (slot % 2) {
      // The extrusion runs against the light's axis by the full distance, whatever the vertex:
      // corner 2 at (0, 1, 0) ends at (0, -99, 0).
      expectNear(volume.Vertices[slot], TetraVertices[slot / 2] - vector3df(0, EXTRUSION, 0));
    }
}

// ---------------------------------------------------------------------------
// Builders

TEST_F(ShadowVolumeTest, DepthFailAddsCapsAndPushesLitVerticesAwayFromTheLight)
{
  // Seen from this light the bottom (0, 2, 1) and the slanted (1, 2, 3)
  // faces are lit: corners 1 and 2 belong to both.
  const vector3df light(3, 3, -3);
  // Half a unit for each lit face a corner belongs to: corners 0 and 3 are in one, corners 1 and 2
  // in two.
  const f32 pushes[] = {0.5f, 1.f, 1.f, 0.5f};
  for (s32 mode : {DEPTH_PASS, DEPTH_FAIL}) {
    SCOPED_TRACE(mode);
    CShadowVolumeSceneNode* node = addShadow(tetrahedron(), mode);
    node->addLight(pointLight(light));
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolumeCount(), 1);
    const Volume& volume = node->getVolume(0);
    const bool fail = mode == DEPTH_FAIL;
    // Three side quads per lit triangle, and six cap indices in depth fail.
    EXPECT_EQ(volume.IndexCount, fail ? 48 : 36);
    // Two triangles have six sides, but edge 1-2 belongs to both, so five distinct pairs remain.
    EXPECT_EQ(sideEdges(volume, fail ? 12 : 0).size(), 5u); // the shared edge twice, opposite
    if (fail) {
      // Per lit triangle, the near cap takes the even slots in the triangle's winding and the far
      // cap the odd slots reversed. Triangle (0, 2, 1) becomes 0, 4, 2 and then 1, 3, 5, so the
      // two caps face opposite ways.
      const std::vector<u16> caps(volume.Indices.get(), volume.Indices.get() + 12);
      EXPECT_EQ(caps, (std::vector<u16>{0, 4, 2, 1, 3, 5, 2, 4, 6, 3, 7, 5}));
    }
    for (u32 k = 0; k < 4; ++k)
      EXPECT_NEAR((volume.Vertices[2 * k] - light).getLength(),
                  (TetraVertices[k] - light).getLength() + (fail ? pushes[k] : 0.f), 1e-4f)
          << "vertex " << k;
    // Depth-pass sides reach |v - L| times the distance beyond the vertex.
    if (!fail) {
      // Corner 0 lies about 5.196 from the light, so its copy is expected near 524.8. The
      // tolerance is wider than above because single precision is coarser at that size.
      EXPECT_NEAR((volume.Vertices[1] - light).getLength(), (TetraVertices[0] - light).getLength() * (1 + EXTRUSION),
                  0.05f);
    }
    node->remove();
  }
}

TEST_F(ShadowVolumeTest, ConnectivityGivesOneSideQuadPerSilhouetteEdge)
{
  // The light sees the +x and +y faces: six silhouette edges around them.
  const vector3df light(5, 4, 0.5f);
  // The +x face is bordered by corners 1, 3, 7, 5 and the +y face by 2, 3, 7, 6. Their common edge
  // 3-7 lies between two lit faces and is no silhouette, which leaves eight minus two edges.
  const std::set<std::pair<u16, u16>> silhouette = {{1, 3}, {5, 7}, {1, 5}, {2, 3}, {6, 7}, {2, 6}};
  CShadowVolumeSceneNode* connected = addShadow(cube(), STATIC_CONNECTIVITY);
  CShadowVolumeSceneNode* bruteForce = addShadow(cube(), DEPTH_PASS);
  for (CShadowVolumeSceneNode* node : {connected, bruteForce}) {
    node->addLight(pointLight(light));
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolumeCount(), 1);
  }
  const Volume& volume = connected->getVolume(0);
  // Six silhouette edges at six indices each.
  EXPECT_EQ(volume.IndexCount, 36);
  EXPECT_EQ(sideEdges(volume), silhouette);
  // Four lit triangles, three quads each, without adjacency.
  EXPECT_EQ(bruteForce->getVolume(0).IndexCount, 72);
  // Each silhouette quad is one the brute-force builder makes, so it runs
  // in the lit face's winding.
  std::set<std::vector<u16>> bruteQuads;
  // Cut into groups of six below with the index order kept, so a quad over the right edge but
  // wound the other way would not be found.
  const std::vector<u16> all = indicesOf(bruteForce->getVolume(0));
  for (std::size_t i = 0; i < all.size(); i += 6)
    bruteQuads.insert(std::vector<u16>(all.begin() + i, all.begin() + i + 6));
  const std::vector<u16> quads = indicesOf(volume);
  for (std::size_t i = 0; i < quads.size(); i += 6)
    EXPECT_TRUE(bruteQuads.count(std::vector<u16>(quads.begin() + i, quads.begin() + i + 6))) << "quad " << i / 6;

  // Four corners per face: a static mesh welds them into the closed cube.
  CShadowVolumeSceneNode* welded = addShadow(cube(false), STATIC_CONNECTIVITY);
  welded->addLight(pointLight(light));
  welded->updateShadowVolumes();
  // Unwelded, each lit face would have four open border edges of its own, giving eight quads and
  // 48 indices. The 36 shows that edge 3-7 was recognised as shared.
  EXPECT_EQ(welded->getVolume(0).IndexCount, 36);
}

TEST_F(ShadowVolumeTest, AnOpenMeshsBorderIsSilhouetteOnlyOnItsLitSide)
{
  // One triangle facing +z: its three edges each have one face. Lit from
  // in front they all cast a side quad; from behind none does.
  const auto triangle = [] {
    return testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  };
  std::set<std::pair<u16, u16>> edges[2];
  s32 counts[2] = {-1, -1};
  const vector3df lights[2] = {{0.2f, 0.2f, 5}, {0.2f, 0.2f, -5}};
  for (int side = 0; side < 2; ++side) {
    CShadowVolumeSceneNode* node = addShadow(triangle(), STATIC_CONNECTIVITY);
    node->addLight(pointLight(lights[side]));
    node->updateShadowVolumes();
    // The unlit side still gets a volume; it just holds no indices.
    ASSERT_EQ(node->getVolumeCount(), 1);
    counts[side] = node->getVolume(0).IndexCount;
    edges[side] = sideEdges(node->getVolume(0));
  }
  // Which side counts as lit is the builder's; exactly one of them is.
  const int lit = counts[0] ? 0 : 1;
  // Three border edges at six indices each.
  EXPECT_EQ(counts[lit], 18);
  EXPECT_EQ(edges[lit], (std::set<std::pair<u16, u16>>{{0, 1}, {1, 2}, {0, 2}}));
  EXPECT_EQ(counts[1 - lit], 0);
}

// Tells the two connectivity modes apart by emptying the stored silhouette by hand: whether the
// quads come back on the next update shows whether that update recomputed it.
TEST_F(ShadowVolumeTest, StaticMeshesRecomputeTheSilhouetteOnlyWhenTheLightMoves)
{
  for (s32 mode : {STATIC_CONNECTIVITY, DYNAMIC_CONNECTIVITY}) {
    SCOPED_TRACE(mode);
    CShadowVolumeSceneNode* node = addShadow(cube(), mode);
    boost::intrusive_ptr<video::CLight> light = pointLight({5, 4, 0.5f});
    node->addLight(light);
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolume(0).IndexCount, 36);
    // Forget the silhouette: a static mesh keeps it forgotten while the
    // light stands still.
    const_cast<Volume&>(node->getVolume(0)).Connectivity->Silhouette.clear();
    node->updateShadowVolumes();
    // With the light at rest the static mode draws from the emptied silhouette and makes no quads,
    // while the dynamic mode rebuilds it and gets its six quads back.
    EXPECT_EQ(node->getVolume(0).IndexCount, mode == STATIC_CONNECTIVITY ? 0 : 36);
    core::CMatrix4<f32> moved;
    // Still level with the cube in z, so the light sees the same +x and +y faces and the count
    // must return to exactly 36.
    moved.setTranslation({5, 4, 0.25f});
    light->setAbsoluteTransformation(moved);
    node->updateShadowVolumes();
    EXPECT_EQ(node->getVolume(0).IndexCount, 36);
    node->remove();
  }
}

TEST_F(ShadowVolumeTest, ClipPlanesCutExtrusions)
{
  CShadowVolumeSceneNode* node = addShadow(tetrahedron(), DEPTH_PASS);
  node->addLight(pointLight({0.25f, 5, 0.25f}));
  node->updateShadowVolumes();
  // This reference is used again after the second update, which relies on the node refilling its
  // volume record in place.
  const Volume& volume = node->getVolume(0);
  ASSERT_GT(volume.IndexCount, 0);
  for (u16 slot : indicesOf(volume))
    if (slot % 2) {
      // An extruded copy lies at L + 101 (v - L). With the light at y = 5, a corner at y = 0 goes
      // to 5 - 505 = -500 and the one at y = 1 to -399.
      EXPECT_LT(volume.Vertices[slot].Y, -100.f);
    }

  // The plane equation is y + 2 = 0 in the volume's space. It lies between the mesh and the far
  // ends, so every extruded copy in use must be pulled back onto it.
  node->addClipPlane(core::plane3df(0, 1, 0, 2)); // y = -2
  node->updateShadowVolumes();
  for (u16 slot : indicesOf(volume))
    if (slot % 2) {
      EXPECT_NEAR(volume.Vertices[slot].Y, -2.f, 1e-3f) << "slot " << slot;
    }
}

TEST_F(ShadowVolumeTest, RecordsArraysAndBuffersAreReusedWhileBuffersDoNotGrow)
{
  CShadowVolumeSceneNode* node = addShadow(tetrahedron(), DEPTH_PASS);
  node->addLight(pointLight({3, 3, -3}));
  node->updateShadowVolumes();
  const Volume& volume = node->getVolume(0);
  // Raw pointers kept only to compare identity after the next updates; the arrays behind them may
  // be gone once the larger mesh is set.
  const vector3df* vertices = volume.Vertices.get();
  const u16* indices = volume.Indices.get();
  video::IBuffer* vertexBuffer = volume.VertexBuffer.get();
  ASSERT_TRUE(vertexBuffer);
  EXPECT_EQ(vertexBuffer->getUsage(), video::EBU_CLIENT);
  EXPECT_EQ(volume.Primitives.IndexType, video::EIT_16BIT);
  EXPECT_EQ(volume.Primitives.IndexCount, 36u);
  // Four mesh vertices, each with its extruded copy.
  EXPECT_EQ(volume.Streams->getVertexCount(), 8u);

  node->updateShadowVolumes();
  EXPECT_EQ(volume.Vertices.get(), vertices);
  EXPECT_EQ(volume.Indices.get(), indices);
  EXPECT_EQ(volume.VertexBuffer.get(), vertexBuffer);
  EXPECT_EQ(volume.IndexCount, 36);

  // A larger mesh: new arrays, which the same buffers then read.
  node->setShadowMesh(testsupport::makeMesh({cube()}));
  node->updateShadowVolumes();
  EXPECT_EQ(volume.VertexCapacity, 16);
  EXPECT_EQ(volume.VertexBuffer.get(), vertexBuffer);
  // The buffers read the node's arrays directly, so after the arrays are replaced the same buffer
  // objects must point at the new ones.
  EXPECT_EQ(vertexBuffer->getData(), static_cast<void*>(volume.Vertices.get()));
  EXPECT_EQ(volume.IndexBuffer->getData(), static_cast<void*>(volume.Indices.get()));
  // In bytes: 12 triangles with room for 24 indices of two bytes, 576 in all. The 24 covers 18
  // side and 6 cap indices, so the room is kept even though this depth-pass node makes no caps.
  EXPECT_EQ(volume.IndexBuffer->getSize(), 12u * 24 * 2);
  EXPECT_EQ(volume.Primitives.IndexCount, u32(volume.IndexCount));
}

// ---------------------------------------------------------------------------
// Where the input is unusual

TEST_F(ShadowVolumeTest, UnusualBuffersAreHandledSafely)
{
  RecordingLogger log;
  // Slot 2k + 1 of a larger buffer would not fit a 16-bit index.
  for (u32 count : {32767u, 32768u}) {
    std::vector<vector3df> many(count, vector3df(0, 0, 0));
    // Vertices 0 to 2 form the one real triangle; the others sit at the origin, unused, and only
    // raise the vertex count.
    many[1] = {1, 0, 0};
    many[2] = {0, 1, 0};
    CShadowVolumeSceneNode* node = addShadow(testsupport::makeTriangleList(many, {0, 1, 2}), DEPTH_PASS);
    node->addLight(pointLight({0, 0, 5}));
    node->updateShadowVolumes();
    EXPECT_EQ(node->getVolumeCount(), count == 32767u ? 1 : 0) << count;
    node->remove();
  }
  // The node issues no messages of its own.
  EXPECT_TRUE(log.entries.empty());

  // Triangles naming a vertex past the count are left out.
  std::vector<u16> outOfRange = TetraIndices;
  // Valid indices end at 3. The first triangle has the bad index, 4, just past the end and in last
  // place; the second has 9 in first place. Both also name valid vertices, so one bad index must
  // be enough to drop a triangle.
  outOfRange.insert(outOfRange.end(), {1, 2, 4, 9, 2, 3});
  const vector3df light(3, 3, -3);
  CShadowVolumeSceneNode* plain = addShadow(tetrahedron(), DEPTH_FAIL);
  CShadowVolumeSceneNode* skipping = addShadow(testsupport::makeTriangleList(TetraVertices, outOfRange), DEPTH_FAIL);
  // 32-bit indices: read as such, and never given to the adjacency.
  testsupport::SPositionData positions;
  // The buffer is built by hand with four vertices of three floats and, below, twelve indices of
  // four bytes each, so it has the same triangles as the plain one.
  positions.VertexCount = 4;
  for (const vector3df& v : TetraVertices)
    for (f32 c : {v.X, v.Y, v.Z})
      testsupport::appendBytes(positions.Bytes, c);
  testsupport::SIndexData wide;
  wide.Indexed = true;
  wide.IndexType = video::EIT_32BIT;
  wide.IndexCount = u32(TetraIndices.size());
  for (u16 i : TetraIndices)
    testsupport::appendBytes(wide.Bytes, u32(i));
  // Asks for connectivity on purpose. The wide indices must send the node back to the brute-force
  // builder, which is why its indices can be compared with those of the plain node.
  CShadowVolumeSceneNode* wideNode = addShadow(testsupport::makeMeshBuffer(positions, wide), DYNAMIC_CONNECTIVITY | DEPTH_FAIL);
  for (CShadowVolumeSceneNode* node : {plain, skipping, wideNode}) {
    node->addLight(pointLight(light));
    node->updateShadowVolumes();
    ASSERT_EQ(node->getVolumeCount(), 1);
  }
  EXPECT_EQ(indicesOf(skipping->getVolume(0)), indicesOf(plain->getVolume(0)));
  EXPECT_EQ(indicesOf(wideNode->getVolume(0)), indicesOf(plain->getVolume(0)));
  EXPECT_FALSE(wideNode->getVolume(0).Connectivity);
}

TEST_F(ShadowVolumeTest, StaticDepthFailVolumesDoNotDriftBetweenUpdates)
{
  CShadowVolumeSceneNode* node = addShadow(tetrahedron(), STATIC_DEPTH_FAIL);
  node->addLight(pointLight({3, 3, -3}));
  node->updateShadowVolumes();
  const Volume& volume = node->getVolume(0);
  // A copy of all eight slots, since the next updates write into the same array. The comparison
  // below is exact: if a push started from the previous result, the lit corners would move further
  // away with each update.
  const std::vector<vector3df> first(volume.Vertices.get(), volume.Vertices.get() + 8);
  node->updateShadowVolumes();
  node->updateShadowVolumes();
  EXPECT_EQ(std::vector<vector3df>(volume.Vertices.get(), volume.Vertices.get() + 8), first);
}

// ---------------------------------------------------------------------------
// Drawing and the shared material

TEST_F(ShadowVolumeTest, RenderValuesSelectTechniqueAndStencilOperations)
{
  struct SCase
  {
    s32 Mode;
    // Handed to render through its void pointer, where 1 selects the first pass and 2 the second.
    std::uintptr_t Value;
    const char* Technique;
    video::E_STENCIL_OP ZFail;
    video::E_STENCIL_OP ZPass;
  };
  // The first pass counts up and the second down, wrapping at the ends of the stencil range. Depth
  // pass does so where the depth test passes, depth fail where it fails, and the other outcome
  // leaves the stencil alone.
  const SCase cases[] = {
      {DEPTH_PASS, 1, "DepthPassFirstPass", video::ESO_KEEP, video::ESO_INCR_WRAP},
      {DEPTH_PASS, 2, "DepthPassSecondPass", video::ESO_KEEP, video::ESO_DECR_WRAP},
      {DEPTH_FAIL, 1, "DepthFailFirstPass", video::ESO_INCR_WRAP, video::ESO_KEEP},
      {DEPTH_FAIL, 2, "DepthFailSecondPass", video::ESO_DECR_WRAP, video::ESO_KEEP},
  };
  placeParent({0, 2, 0});
  // Refers to the shared pointer itself. No node exists yet, so it is empty here and is checked
  // only after addShadow; a copy taken now would stay null.
  const boost::intrusive_ptr<video::CMaterial>& material = IShadowVolumeSceneNode::getShadowVolumeMaterial();
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Technique);
    CShadowVolumeSceneNode* node = addShadow(testsupport::makeMesh({tetrahedron(), cube()}), c.Mode);
    ASSERT_TRUE(material);
    // The parent is two units up, so in its space this is again the light at (3, 3, -3).
    node->addLight(pointLight({3, 5, -3}));
    node->updateShadowVolumes();
    // Drops what setting up the node and its volumes recorded, so the calls below come from render
    // alone.
    driver->clearCalls();
    node->render(reinterpret_cast<void*>(c.Value));
    const auto draws = driver->callsOf(Call::Draw);
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& draw : draws) {
      EXPECT_EQ(draw.Material, material.get());
      EXPECT_EQ(draw.Technique, material->getRenderer()->getTechniqueID(c.Technique));
      // The volumes are in the parent's space, so its absolute transformation is the matrix that
      // places them.
      EXPECT_EQ(draw.Matrix, parent->getAbsoluteTransformation());
      EXPECT_EQ(draw.Values[6], u32(video::EIT_16BIT));
    }
    EXPECT_EQ(draws[0].Values[2], u32(node->getVolume(0).IndexCount));
    EXPECT_EQ(lastState("StencilTestEnable"), 1u);
    EXPECT_EQ(lastState("StencilFunc"), u32(video::ECF_ALWAYS));
    EXPECT_EQ(lastState("StencilFuncMask"), 255u);
    EXPECT_EQ(lastState("StencilMask"), 255u);
    EXPECT_EQ(lastState("StencilOpFail"), u32(video::ESO_KEEP));
    EXPECT_EQ(lastState("StencilOpZFail"), u32(c.ZFail));
    EXPECT_EQ(lastState("StencilOpZPass"), u32(c.ZPass));

    // Without volumes nothing is drawn.
    node->removeAllLights();
    node->updateShadowVolumes();
    driver->clearCalls();
    node->render(reinterpret_cast<void*>(c.Value));
    // Not even a stencil state may be set when there is nothing to draw.
    EXPECT_TRUE(driver->calls().empty());
    node->remove();
  }
}

TEST_F(ShadowVolumeTest, RegistrationQueuesBothPassesUnlessTheFirstOnlyIsAsked)
{
  CShadowVolumeSceneNode* node = addShadow(tetrahedron(), DEPTH_FAIL);
  EXPECT_EQ(node->getType(), makeSceneNodeTypeCode('s', 'h', 'd', 'w'));
  // The box checked next stays a fixed cube however far the volume extends, so culling by it could
  // drop a shadow that is still in view.
  EXPECT_EQ(node->getAutomaticCulling(), EAC_OFF);
  EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<f32>(-1, -1, -1, 1, 1, 1));
  node->addLight(pointLight({3, 3, -3}));
  node->updateShadowVolumes();
  const u8 first = IShadowVolumeSceneNode::getShadowVolumeTechnique(IShadowVolumeSceneNode::ESVT_DEPTH_FAIL_FIRST_PASS);
  const u8 second =
      IShadowVolumeSceneNode::getShadowVolumeTechnique(IShadowVolumeSceneNode::ESVT_DEPTH_FAIL_SECOND_PASS);
  const u8 zone = IShadowVolumeSceneNode::getShadowVolumeTechnique(IShadowVolumeSceneNode::ESVT_DRAW_SHADOW_ZONE);
  for (bool firstOnly : {false, true}) {
    node->setRegisterFirstPassOnly(firstOnly);
    driver->clearCalls();
    // A full scene pass: registration puts the node's passes in the queue, and the technique of
    // each recorded draw shows which ran and in what order.
    smgr->drawAll();
    std::vector<u8> techniques;
    for (const auto& draw : driver->callsOf(Call::Draw))
      techniques.push_back(draw.Technique);
    const std::vector<u8> expected =
        firstOnly ? std::vector<u8>{first, zone} : std::vector<u8>{first, second, zone};
    EXPECT_EQ(techniques, expected);
  }
}

TEST(ShadowVolumeMaterial, NodesShareOneMaterialWhileAnyLives)
{
  CShadowEnvironment env;
  using Node = IShadowVolumeSceneNode;
  // The material is shared by all nodes in the process, so this also fails if an earlier test left
  // a shadow node alive.
  ASSERT_FALSE(Node::getShadowVolumeMaterial());
  // Without a mesh the node casts nothing, yet it still counts as a user of the material. It has
  // no parent either, so the drop below destroys it.
  auto* first = new CShadowVolumeSceneNode(env.driver.get(), nullptr, -1, DEPTH_PASS, EXTRUSION);
  auto* second = new CShadowVolumeSceneNode(env.driver.get(), nullptr, -1, DEPTH_FAIL, EXTRUSION);
  // A counted copy that keeps the material object alive to the end of the test. The empty pointer
  // expected after both drops therefore shows that the shared slot was cleared.
  const boost::intrusive_ptr<video::CMaterial> material = Node::getShadowVolumeMaterial();
  ASSERT_TRUE(material);
  EXPECT_STREQ(material->getRenderer()->getName(), "ShadowVolume");
  EXPECT_EQ(Node::getShadowVolumeMaterialUsers(), 2u);
  first->drop();
  second->drop();
  EXPECT_FALSE(Node::getShadowVolumeMaterial());

  // A node made after both are gone acquires it again.
  auto* third = new CShadowVolumeSceneNode(env.driver.get(), nullptr, -1, DEPTH_PASS, EXTRUSION);
  EXPECT_TRUE(Node::getShadowVolumeMaterial());
  EXPECT_EQ(Node::getShadowVolumeMaterialUsers(), 1u);
  third->drop();
  EXPECT_EQ(Node::getShadowVolumeMaterialUsers(), 0u);
}

// ---------------------------------------------------------------------------
// The animated mesh node's shadow

TEST_F(ShadowVolumeTest, AnimatedMeshNodesCreateAndUpdateTheirShadow)
{
  boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh(testsupport::makeMesh({tetrahedron()})));
  auto* meshNode = new CAnimatedMeshSceneNode(animated);
  smgr->getRootSceneNode()->addChild(meshNode);
  meshNode->drop();
  auto* lightNode = new CLightSceneNode(-1, vector3df(3, 3, -3), video::SColorf(1, 1, 1, 1), 100.f);
  smgr->getRootSceneNode()->addChild(lightNode);
  lightNode->drop();

  RecordingLogger log;
  // No mesh is given, so the shadow is cast by the node's own mesh; the index count after drawAll
  // is that of the tetrahedron.
  ISceneNode* shadow = meshNode->createShadowNode(nullptr, 7, true, EXTRUSION);
  ASSERT_TRUE(shadow);
  EXPECT_EQ(shadow->getParent(), meshNode);
  EXPECT_EQ(shadow->getID(), 7);
  auto* volumes = static_cast<CShadowVolumeSceneNode*>(shadow);
  EXPECT_TRUE(volumes->isDepthFail());
  EXPECT_FALSE(volumes->usesConnectivity());
  // A second request is refused with a warning while the first shadow exists, even though its id
  // and depth mode differ.
  EXPECT_EQ(meshNode->createShadowNode(nullptr, -1, false, EXTRUSION), nullptr);
  EXPECT_TRUE(log.has("This node already has a shadow.", ELL_WARNING));

  // The mesh node's draw rebuilds the volume from the frame's light.
  smgr->drawAll();
  ASSERT_EQ(volumes->getVolumeCount(), 1);
  // Two lit triangles, each with 18 side and 6 cap indices. No update was called by hand, so the
  // draw must have made them.
  EXPECT_EQ(volumes->getVolume(0).IndexCount, 48);

  // Removing the shadow lets the node make another.
  shadow->remove();
  EXPECT_TRUE(meshNode->createShadowNode(nullptr, -1, false, EXTRUSION));

  // Without the stencil capability there are no shadows.
  auto* plainNode = new CAnimatedMeshSceneNode(animated);
  smgr->getRootSceneNode()->addChild(plainNode);
  plainNode->drop();
  // CShadowEnvironment turned this bit on. A fresh node is needed for the check, because meshNode
  // has a shadow again and would be refused for that reason.
  driver->setCapabilityFlags(driver->getCapabilityFlags() & ~8u);
  EXPECT_EQ(plainNode->createShadowNode(nullptr, -1, false, EXTRUSION), nullptr);
}

// ---------------------------------------------------------------------------
// The "STSV" file

// A parsed "STSV" file; Ok when every field was there and nothing followed.
struct SStsvFile
{
  u8 Mark[2] = {0, 0};
  u8 DepthFail = 0;
  f32 Box[6] = {};
  std::vector<vector3df> Vertices;
  std::vector<u16> Indices;
  // Starts at 1, unlike the 0 a complete file must hold, so a field that was never read cannot
  // pass for a correct one.
  u16 Zero = 1;
  u16 VertexCount16 = 0;
  bool Ok = false;
};

SStsvFile parseStsv(const std::vector<u8>& bytes, bool swapped)
{
  SStsvFile file;
  std::size_t at = 0;
  auto take = [&](void* out, std::size_t size, bool swap) {
    // Checked before copying, and the position moves only on success, so a short file stops the
    // parse at the field it cuts off.
    if (at + size > bytes.size())
      return false;
    // Bounds the size of a field to eight bytes; the largest one read here has four.
    u8 raw[8];
    std::memcpy(raw, bytes.data() + at, size);
    if (swap)
      std::reverse(raw, raw + size);
    std::memcpy(out, raw, size);
    at += size;
    return true;
  };
  char magic[4];
  u16 mark;
  u32 vertexCount = 0, indexCount = 0;
  if (!take(magic, 4, false) || std::memcmp(magic, "STSV", 4) != 0)
    return file;
  std::memcpy(file.Mark, bytes.data() + at, 2);
  // Also proves the byte order: a file read the wrong way round gives 0x3412 and is rejected here.
  if (!take(&mark, 2, swapped) || mark != 0x1234 || !take(&file.DepthFail, 1, false))
    return file;
  for (f32& value : file.Box)
    if (!take(&value, 4, swapped))
      return file;
  if (!take(&vertexCount, 4, swapped))
    return file;
  file.Vertices.resize(vertexCount);
  for (vector3df& v : file.Vertices)
    if (!take(&v.X, 4, swapped) || !take(&v.Y, 4, swapped) || !take(&v.Z, 4, swapped))
      return file;
  if (!take(&indexCount, 4, swapped))
    return file;
  file.Indices.resize(indexCount);
  for (u16& index : file.Indices)
    if (!take(&index, 2, swapped))
      return file;
  // The position must have reached the end exactly, so extra bytes after the last field fail the
  // file as well.
  file.Ok = take(&file.Zero, 2, swapped) && take(&file.VertexCount16, 2, swapped) && at == bytes.size();
  return file;
}

// The file holds every referenced slot of every volume once, placed by the
// matrix, in order of first reference, and indices that lead back to them.
void expectFileMatchesVolumes(const SStsvFile& file, const CShadowVolumeSceneNode& node,
                              const core::CMatrix4<f32>& placement)
{
  ASSERT_TRUE(file.Ok);
  EXPECT_EQ(file.DepthFail, node.isDepthFail() ? 1 : 0);
  const f32 box[6] = {-1, -1, -1, 1, 1, 1};
  EXPECT_EQ(std::memcmp(file.Box, box, sizeof(box)), 0);
  std::set<std::pair<s32, u16>> distinct;
  std::size_t at = 0;
  // The number of file vertices seen so far, and so the index a first reference must carry. For
  // indices 0, 1, 2, 2, 1, 3 it goes to 3, stays there for the two repeats and then becomes 4; a
  // jump past it fails.
  u16 next = 0;
  for (s32 v = 0; v < node.getVolumeCount(); ++v) {
    const Volume& volume = node.getVolume(v);
    for (u16 slot : indicesOf(volume)) {
      ASSERT_LT(at, file.Indices.size());
      const u16 index = file.Indices[at++];
      ASSERT_LE(index, next) << "first references come in order";
      if (index == next)
        ++next;
      ASSERT_LT(index, file.Vertices.size());
      vector3df expected;
      placement.transformVect(expected, volume.Vertices[slot]);
      EXPECT_EQ(file.Vertices[index], expected);
      // Keyed by volume as well as slot, because slot 0 of two volumes is two different vertices.
      // A vertex written twice would make the file longer than this set.
      distinct.insert({v, slot});
    }
  }
  EXPECT_EQ(at, file.Indices.size());
  EXPECT_EQ(file.Vertices.size(), distinct.size());
  EXPECT_EQ(file.Zero, 0);
  EXPECT_EQ(file.VertexCount16, u16(file.Vertices.size()));
}

TEST_F(ShadowVolumeTest, StsvFilesHoldTheVolumesInEitherByteOrder)
{
  // Moved and turned, so vertices written without the parent's transformation would not match.
  placeParent({10, 0, 0}, {0, 30, 0});
  CShadowVolumeSceneNode* node = addShadow(testsupport::makeMesh({tetrahedron(), cube()}), DEPTH_FAIL);
  node->addLight(pointLight({13, 3, -3}));
  node->addLight(pointLight({6, 4, 4}));
  for (s32 order : {0, 1}) {
    SCOPED_TRACE(order);
    testsupport::MemoryWriteFile out;
    // No update was called before this; with true the saving builds the volumes itself, and the
    // four checked next come from it.
    const u32 written = node->saveShadowVolume(&out, true, nullptr, order);
    ASSERT_EQ(node->getVolumeCount(), 4);
    EXPECT_EQ(written, out.bytes.size());
    ASSERT_GT(out.bytes.size(), 7u);
    // The mark 0x1234 has its low byte, 0x34, first in order 0 and its high byte first in order 1.
    EXPECT_EQ(out.bytes[4], order ? 0x12 : 0x34);
    EXPECT_EQ(out.bytes[5], order ? 0x34 : 0x12);
    EXPECT_EQ(out.bytes[6], 1); // depth fail
    // The box's first coordinate, -1.0f, in the file's order.
    const u8 minusOne[2][4] = {{0x00, 0x00, 0x80, 0xBF}, {0xBF, 0x80, 0x00, 0x00}};
    // The box starts at byte 7, after four bytes of magic, two of mark and one flag. The float -1
    // has the bit pattern 0xBF800000.
    EXPECT_EQ(std::memcmp(&out.bytes[7], minusOne[order], 4), 0);
    const SStsvFile file = parseStsv(out.bytes, order == 1);
    expectFileMatchesVolumes(file, *node, parent->getAbsoluteTransformation());
  }

  // Without a parent the given matrix places the volumes, and is needed.
  auto* loose = new CShadowVolumeSceneNode(driver, testsupport::makeMesh({tetrahedron()}), -1, DEPTH_PASS, EXTRUSION);
  loose->addLight(pointLight({3, 3, -3}));
  testsupport::MemoryWriteFile refused;
  EXPECT_EQ(loose->saveShadowVolume(&refused, true, nullptr, 0), 0u);
  // The refusal comes before the first write, so the target does not end up with part of a file.
  EXPECT_EQ(refused.calls, 0);
  core::CMatrix4<f32> placement;
  placement.setTranslation({0, 0, 7});
  testsupport::MemoryWriteFile out;
  const u32 written = loose->saveShadowVolume(&out, true, &placement, 0);
  EXPECT_EQ(written, out.bytes.size());
  expectFileMatchesVolumes(parseStsv(out.bytes, false), *loose, placement);
  // It was never added to a parent, so the test itself gives up the creation reference.
  loose->drop();
}

TEST_F(ShadowVolumeTest, StsvSavingWritesNothingItCannotWriteWhole)
{
  CShadowVolumeSceneNode* node = addShadow(tetrahedron(), DEPTH_PASS);
  node->addLight(pointLight({3, 3, -3}));
  testsupport::MemoryWriteFile out;
  // The node was never updated and false forbids doing it now, so there are no volumes to write.
  EXPECT_EQ(node->saveShadowVolume(&out, false, nullptr, 0), 0u);
  EXPECT_EQ(out.calls, 0);

  // By name, through the scene's file system.
  const u32 written = node->saveShadowVolume(env.dir.file("volume.stsv").c_str(), true, nullptr);
  EXPECT_GT(written, 0u);
  EXPECT_EQ(testsupport::ReadFile(env.dir.file("volume.stsv")).size(), written);
  // The folder does not exist, so the file cannot be opened, and that too is reported as 0 bytes.
  EXPECT_EQ(node->saveShadowVolume(env.dir.file("missing/folder/volume.stsv").c_str(), true, nullptr), 0u);

  // 10,000 lit triangles of their own corners under two lights reference
  // 120,000 slots: more than 16-bit indices reach.
  std::vector<vector3df> corners;
  std::vector<u16> indices;
  for (u16 t = 0; t < 10000; ++t) {
    // A grid of 100 by 100 cells. The legs are half a unit long, so neighbouring triangles share
    // no corner, and the highest index, 29,999, fits 16 bits.
    const f32 x = f32(t % 100), y = f32(t / 100);
    corners.insert(corners.end(), {{x, y, 0}, {x + 0.5f, y, 0}, {x, y + 0.5f, 0}});
    indices.insert(indices.end(), {u16(3 * t), u16(3 * t + 1), u16(3 * t + 2)});
  }
  CShadowVolumeSceneNode* large = addShadow(testsupport::makeTriangleList(corners, indices), DEPTH_PASS);
  // Both lights stand on the +z side, which all the triangles face, so each light gives a full
  // volume with 60,000 referenced slots.
  large->addLight(pointLight({50, 50, 30}));
  large->addLight(pointLight({40, 50, 30}));
  testsupport::MemoryWriteFile tooLarge;
  EXPECT_EQ(large->saveShadowVolume(&tooLarge, true, nullptr, 0), 0u);
  EXPECT_EQ(tooLarge.calls, 0);
  // 180,000 indices: the volume itself was built in full, so it was the writing that was refused.
  EXPECT_EQ(large->getVolume(0).IndexCount, 10000 * 18);
}

} // namespace
