// Rebuilding the shadow volumes of a closed 10,000-triangle mesh (a torus of
// 100 x 50 quads with shared corners) for a point light that moves every
// frame. ConnectivityUpdate uses the adjacency builder, which extrudes only
// the silhouette; its peer BruteForceUpdate extrudes every edge of every lit
// triangle on the same mesh and light path, reported beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CShadowVolumeSceneNode.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

constexpr u32 Around = 100;
constexpr u32 Across = 50;

boost::intrusive_ptr<CMeshBuffer> torus()
{
  std::vector<core::vector3df> vertices;
  for (u32 i = 0; i < Around; ++i) {
    const f32 a = 6.2831853f * f32(i) / Around;
    for (u32 j = 0; j < Across; ++j) {
      const f32 b = 6.2831853f * f32(j) / Across;
      const f32 r = 3.f + std::cos(b);
      vertices.emplace_back(r * std::cos(a), std::sin(b), r * std::sin(a));
    }
  }
  std::vector<u16> indices;
  for (u32 i = 0; i < Around; ++i)
    for (u32 j = 0; j < Across; ++j) {
      const u16 p = u16(i * Across + j);
      const u16 q = u16(((i + 1) % Around) * Across + j);
      const u16 r = u16(i * Across + (j + 1) % Across);
      const u16 s = u16(((i + 1) % Around) * Across + (j + 1) % Across);
      indices.insert(indices.end(), {p, r, q, q, r, s});
    }
  return testsupport::makeTriangleList(vertices, indices);
}

void updateUnderMovingLight(benchmark::State& state, s32 mode)
{
  video::CNullDriver* driver = new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600));
  CEmptySceneNode* parent = new CEmptySceneNode(-1);
  auto* node = new CShadowVolumeSceneNode(driver, testsupport::makeMesh({torus()}), -1, mode, 100.f);
  parent->addChild(node);
  boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
  node->addLight(light);
  core::CMatrix4<f32> transform;
  u32 frame = 0;
  s32 indices = 0;
  for (auto _ : state) {
    const f32 angle = 0.01f * f32(frame++);
    transform.setTranslation(core::vector3df(8.f * std::cos(angle), 6.f, 8.f * std::sin(angle)));
    light->setAbsoluteTransformation(transform);
    node->updateShadowVolumes();
    indices = node->getVolume(0).IndexCount;
    benchmark::DoNotOptimize(indices);
  }
  state.counters["indices"] = f64(indices);
  node->drop();
  parent->drop();
  driver->drop();
}

// Static mesh, depth pass: 0x04 with adjacency, 0x01 without.
void ConnectivityUpdate(benchmark::State& state)
{
  updateUnderMovingLight(state, 0x04);
}
BENCHMARK(ConnectivityUpdate);

void BruteForceUpdate(benchmark::State& state)
{
  updateUnderMovingLight(state, 0x01);
}
BENCHMARK(BruteForceUpdate);

} // namespace
