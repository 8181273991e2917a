// One frame of onAnimate over 10,000 nodes (100 groups of a group node and 99
// leaves under one root), and triangle-selector queries over 100,352
// triangles, each against a reference measured in the same run:
//   - MovingFrame: every node's animator sets a new position and rotation;
//     the reference (FlatFloor) builds the same relative matrices from
//     quaternions and multiplies them with their parents' over flat arrays.
//     Target: at most 2x FlatFloor.
//   - StillFrame: nothing moves. Target: at most 0.2x FlatFloor.
//   - SelectorBox and SelectorSegment: a small box and a vertical segment;
//     the reference (PlainBoxScan) tests every triangle's box against the
//     query box in a plain loop over the same array. Target: at most 1.5x.
//   - OctTreeBox and OctTreeSegment: the same mesh in a COctTreeTriangleSelector
//     (4 triangles a node), a box of 1 % of the mesh's extent and the vertical
//     segment; the references (FlatSmallBox, SelectorSegment) are
//     CTriangleSelector answering the same queries. Target: the octree box query at least 10x
//     faster than FlatSmallBox. OctTreeBuild reports the build time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/COctTreeTriangleSelector.h"
#include "zorvex/scene/CTriangleSelector.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

constexpr int Groups = 100;
constexpr int LeavesPerGroup = 99;
constexpr int NodeCount = Groups * (LeavesPerGroup + 1);

class CNode : public ISceneNode
{
public:
  using ISceneNode::ISceneNode;
  void render(void*) override {}
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  core::aabbox3d<f32> Box;
};

// Moves its node between two poses on alternate frames.
class CSwingAnimator : public ISceneNodeAnimator
{
public:
  CSwingAnimator(const core::vector3df& position, const core::quaternion& rotation)
      : Position(position), Rotation(rotation)
  {
  }
  void animateNode(ISceneNode* node, u32 timeMs) override
  {
    const f32 sign = (timeMs & 1) ? 1.f : -1.f;
    node->setPosition(Position * sign);
    node->setRotation(core::quaternion(Rotation.X * sign, Rotation.Y, Rotation.Z, Rotation.W));
  }
  ISceneNodeAnimator* createClone() override { return nullptr; }

  core::vector3df Position;
  core::quaternion Rotation;
};

core::quaternion sampleRotation(int i)
{
  const f32 angle = 0.001f * f32(i);
  return core::quaternion(std::sin(angle), 0.3f * std::sin(angle), 0.f, std::cos(angle)).normalize();
}

core::vector3df samplePosition(int i)
{
  return core::vector3df(f32(i % 17), f32(i % 5), f32(i % 11));
}

struct SceneTree
{
  explicit SceneTree(bool moving)
  {
    root = new CNode(-1);
    int index = 0;
    for (int g = 0; g < Groups; ++g) {
      CNode* group = new CNode(-1, samplePosition(index), sampleRotation(index));
      if (moving)
        addSwing(group, index);
      ++index;
      root->addChild(group);
      group->drop();
      for (int l = 0; l < LeavesPerGroup; ++l) {
        CNode* leaf = new CNode(-1, samplePosition(index), sampleRotation(index));
        if (moving)
          addSwing(leaf, index);
        ++index;
        group->addChild(leaf);
        leaf->drop();
      }
    }
    root->onAnimate(0);
    root->onAnimate(1);
  }
  ~SceneTree() { root->drop(); }

  static void addSwing(ISceneNode* node, int index)
  {
    ISceneNodeAnimator* animator = new CSwingAnimator(samplePosition(index), sampleRotation(index));
    node->addAnimator(animator);
    animator->drop();
  }

  CNode* root;
};

void MovingFrame(benchmark::State& state)
{
  SceneTree tree(true);
  u32 time = 2;
  for (auto _ : state)
    tree.root->onAnimate(time++);
  benchmark::DoNotOptimize(tree.root->getChildren().back()->getAbsolutePosition());
  state.SetItemsProcessed(state.iterations() * NodeCount);
}

void StillFrame(benchmark::State& state)
{
  SceneTree tree(false);
  u32 time = 2;
  for (auto _ : state)
    tree.root->onAnimate(time++);
  state.SetItemsProcessed(state.iterations() * NodeCount);
}

// The same per-node arithmetic over flat arrays: pose update, quaternion to
// relative matrix, affine product with the parent's absolute matrix.
void FlatFloor(benchmark::State& state)
{
  struct Pose
  {
    core::vector3df basePosition;
    core::quaternion baseRotation;
    core::vector3df position;
    core::quaternion rotation;
    int parent; // -1: the root (identity)
  };
  std::vector<Pose> poses;
  poses.reserve(NodeCount);
  int index = 0;
  for (int g = 0; g < Groups; ++g) {
    const int group = int(poses.size());
    poses.push_back({samplePosition(index), sampleRotation(index), {}, {}, -1});
    ++index;
    for (int l = 0; l < LeavesPerGroup; ++l, ++index)
      poses.push_back({samplePosition(index), sampleRotation(index), {}, {}, group});
  }
  std::vector<core::matrix4> absolute(poses.size());
  u32 time = 2;
  for (auto _ : state) {
    const f32 sign = (time++ & 1) ? 1.f : -1.f;
    for (std::size_t i = 0; i < poses.size(); ++i) {
      Pose& pose = poses[i];
      pose.position = pose.basePosition * sign;
      pose.rotation = core::quaternion(pose.baseRotation.X * sign, pose.baseRotation.Y, pose.baseRotation.Z,
                                       pose.baseRotation.W);
      core::matrix4 relative(core::matrix4::EM4CONST_NOTHING);
      pose.rotation.getMatrix(relative);
      relative.M[12] = pose.position.X;
      relative.M[13] = pose.position.Y;
      relative.M[14] = pose.position.Z;
      if (pose.parent < 0) {
        absolute[i] = relative;
        continue;
      }
      const f32* P = absolute[std::size_t(pose.parent)].M;
      const f32* R = relative.M;
      f32* A = absolute[i].M;
      for (u32 j = 0; j < 3; ++j)
        for (u32 r = 0; r < 3; ++r)
          A[4 * j + r] = P[r] * R[4 * j] + P[4 + r] * R[4 * j + 1] + P[8 + r] * R[4 * j + 2];
      for (u32 r = 0; r < 3; ++r)
        A[12 + r] = P[r] * R[12] + P[4 + r] * R[13] + P[8 + r] * R[14] + P[12 + r];
      A[3] = A[7] = A[11] = 0.f;
      A[15] = 1.f;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(absolute.back().M[12]);
  state.SetItemsProcessed(state.iterations() * NodeCount);
}

constexpr int GridCells = 224; // 224 x 224 quads: 100,352 triangles

boost::intrusive_ptr<testsupport::CTestMesh> gridMesh()
{
  std::vector<core::vector3df> vertices;
  for (int z = 0; z <= GridCells; ++z)
    for (int x = 0; x <= GridCells; ++x)
      vertices.emplace_back(f32(x), std::sin(f32(x + z) * 0.1f), f32(z));
  // 16-bit indices reach 65,536 vertices: one buffer per band of rows.
  std::vector<boost::intrusive_ptr<CMeshBuffer>> buffers;
  constexpr int RowsPerBuffer = 32;
  for (int first = 0; first < GridCells; first += RowsPerBuffer) {
    const int last = std::min(first + RowsPerBuffer, GridCells);
    std::vector<core::vector3df> band(vertices.begin() + first * (GridCells + 1),
                                      vertices.begin() + (last + 1) * (GridCells + 1));
    std::vector<u16> indices;
    for (int z = 0; z < last - first; ++z)
      for (int x = 0; x < GridCells; ++x) {
        const u16 i0 = u16(z * (GridCells + 1) + x);
        const u16 i1 = u16(i0 + 1);
        const u16 i2 = u16(i0 + GridCells + 1);
        const u16 i3 = u16(i2 + 1);
        indices.insert(indices.end(), {i0, i2, i1, i1, i2, i3});
      }
    buffers.push_back(testsupport::makeTriangleList(band, indices));
  }
  return testsupport::makeMesh(std::move(buffers));
}

const core::aabbox3d<f32> QueryBox(100.2f, -2.f, 100.2f, 103.7f, 2.f, 103.7f);
const core::line3df QuerySegment(150.3f, 10.f, 60.6f, 150.3f, -10.f, 60.6f);

struct SelectorScene
{
  SelectorScene() : selector(new CTriangleSelector(gridMesh(), nullptr, false), false)
  {
    triangles.resize(std::size_t(selector->getTriangleCount()));
    s32 count = 0;
    selector->getTriangles(triangles.data(), s32(triangles.size()), count);
    out.resize(triangles.size());
  }
  boost::intrusive_ptr<CTriangleSelector> selector;
  std::vector<core::triangle3df> triangles;
  std::vector<core::triangle3df> out;
};

void SelectorBox(benchmark::State& state)
{
  SelectorScene scene;
  s32 count = 0;
  for (auto _ : state) {
    scene.selector->getTriangles(scene.out.data(), s32(scene.out.size()), count, QueryBox);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * s64(scene.triangles.size()));
}

void SelectorSegment(benchmark::State& state)
{
  SelectorScene scene;
  s32 count = 0;
  for (auto _ : state) {
    scene.selector->getTriangles(scene.out.data(), s32(scene.out.size()), count, QuerySegment);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * s64(scene.triangles.size()));
}

void PlainBoxScan(benchmark::State& state)
{
  SelectorScene scene;
  for (auto _ : state) {
    std::size_t count = 0;
    const core::vector3df& lo = QueryBox.MinEdge;
    const core::vector3df& hi = QueryBox.MaxEdge;
    for (const core::triangle3df& t : scene.triangles) {
      const core::aabbox3d<f32> box = t.getBoundingBox();
      if (box.MaxEdge.X < lo.X || box.MinEdge.X > hi.X || box.MaxEdge.Y < lo.Y || box.MinEdge.Y > hi.Y ||
          box.MaxEdge.Z < lo.Z || box.MinEdge.Z > hi.Z)
        continue;
      scene.out[count++] = t;
    }
    benchmark::DoNotOptimize(count);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * s64(scene.triangles.size()));
}

// 1 % of the grid's 224-unit extent on x and z, through its height.
const core::aabbox3d<f32> SmallBox(60.1f, -2.f, 150.1f, 62.34f, 2.f, 152.34f);

template <class Selector, class Shape>
void runQuery(benchmark::State& state, Selector& selector, const Shape& shape)
{
  std::vector<core::triangle3df> out(std::size_t(selector.getTriangleCount()));
  s32 count = 0;
  for (auto _ : state) {
    selector.getTriangles(out.data(), s32(out.size()), count, shape);
    benchmark::DoNotOptimize(count);
  }
  state.counters["found"] = f64(count);
}

void FlatSmallBox(benchmark::State& state)
{
  CTriangleSelector selector(gridMesh(), nullptr, false);
  runQuery(state, selector, SmallBox);
}

void OctTreeBox(benchmark::State& state)
{
  COctTreeTriangleSelector selector(gridMesh(), nullptr, 4);
  runQuery(state, selector, SmallBox);
}

void OctTreeSegment(benchmark::State& state)
{
  COctTreeTriangleSelector selector(gridMesh(), nullptr, 4);
  runQuery(state, selector, QuerySegment);
}

void OctTreeBuild(benchmark::State& state)
{
  const boost::intrusive_ptr<IMesh> mesh = gridMesh();
  for (auto _ : state) {
    COctTreeTriangleSelector selector(mesh, nullptr, 4);
    benchmark::DoNotOptimize(selector.getNodeCount());
  }
}

} // namespace

BENCHMARK(FlatFloor);
BENCHMARK(MovingFrame);
BENCHMARK(StillFrame);
BENCHMARK(PlainBoxScan);
BENCHMARK(SelectorBox);
BENCHMARK(SelectorSegment);
BENCHMARK(FlatSmallBox);
BENCHMARK(OctTreeBox);
BENCHMARK(OctTreeSegment);
BENCHMARK(OctTreeBuild)->Unit(benchmark::kMillisecond);
