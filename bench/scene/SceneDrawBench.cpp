// One frame of the scene manager's drawAll over 2,000 mesh nodes (40
// materials, a tenth of them transparent, a tenth of the nodes behind the
// camera) into the null driver, against a floor in the same run that calls
// the visible nodes' render in a fixed order (solid, then transparent)
// without registration, culling or sorting. Target: DrawAll at most 2x
// RenderFloor.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

constexpr int NodeCount = 2000;
constexpr int MaterialCount = 40;

// Holds driver and manager through raw pointers and drops them itself. The scene tree keeps the
// camera and mesh nodes alive, so camera, solid and transparent are borrowed and must not outlive
// manager.
struct SScene
{
  SScene()
  {
    driver = new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600));
    manager = new CSceneManager(driver, nullptr);
    camera = new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);

    std::vector<boost::intrusive_ptr<IMesh>> meshes;
    for (int m = 0; m < MaterialCount; ++m) {
      video::CMaterialRenderer::SPassDesc pass;
      // Materials 0 to 3 get bit 20 (40 / 10 = 4); the test that fills the transparent list below
      // must use the same limit. The field after it takes 0 to 15, so materials 16 apart, such as
      // 4, 20 and 36, share a value.
      pass.RenderState.setBit(20, m < MaterialCount / 10);
      pass.RenderState.setField(0, 0xF, u32(m % 16));
      video::CMaterialRenderer::STechniqueDesc technique;
      technique.Name = "main";
      technique.PassCount = 1;
      technique.Passes = &pass;
      const auto renderer =
          video::CMaterialRenderer::allocate(driver, u16(500 + m), "bench", &technique, 1, 0, nullptr, 0, 0, nullptr);
      boost::intrusive_ptr<CMesh> mesh(new CMesh);
      mesh->addMeshBuffer(testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                          video::CMaterial::allocate(renderer));
      mesh->setBoundingBox(core::aabbox3d<f32>(0, 0, 0, 1, 1, 0));
      meshes.push_back(mesh);
    }
    for (int i = 0; i < NodeCount; ++i) {
      // Depth runs from 20 to 116 in front of the camera and from -50 to -146 behind it: node 9
      // lands at -59, node 10 at 30.
      const bool behind = i % 10 == 9;
      const f32 z = behind ? -50.f - f32(i % 97) : 20.f + f32(i % 97);
      CMeshSceneNode* node = new CMeshSceneNode(meshes[size_t(i % MaterialCount)], -1,
                                                core::vector3df(f32(i % 13) - 6.f, f32(i % 7) - 3.f, z));
      manager->getRootSceneNode()->addChild(node);
      node->drop();
      // An index ending in 9 gives material 9, 19, 29 or 39, so no node behind the camera is
      // transparent. The lists end up with 1,600 solid and 200 transparent nodes.
      if (!behind)
        (i % MaterialCount < MaterialCount / 10 ? transparent : solid).push_back(node);
    }
    manager->animate(0.f);
  }
  ~SScene()
  {
    manager->drop();
    driver->drop();
  }

  video::CNullDriver* driver;
  CSceneManager* manager;
  CCameraSceneNode* camera;
  std::vector<ISceneNode*> solid;
  std::vector<ISceneNode*> transparent;
};

// Built on the first call, which both benchmarks make before their timed loops, then shared.
SScene& scene()
{
  static SScene instance;
  return instance;
}

void DrawAll(benchmark::State& state)
{
  SScene& s = scene();
  for (auto _ : state)
    s.manager->drawAll();
  state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(DrawAll);

void RenderFloor(benchmark::State& state)
{
  SScene& s = scene();
  for (auto _ : state) {
    s.camera->render(nullptr);
    s.manager->setCurrentRenderPass(ESNRP_SOLID);
    for (ISceneNode* node : s.solid)
      node->render(nullptr);
    s.manager->setCurrentRenderPass(ESNRP_TRANSPARENT);
    for (ISceneNode* node : s.transparent)
      node->render(nullptr);
    // DrawAll uses the same manager, so neither pass is left current.
    s.manager->setCurrentRenderPass(ESNRP_COUNT);
  }
  // Counts all 2,000 nodes though 1,800 are rendered, so the rate compares directly with
  // DrawAll's.
  state.SetItemsProcessed(state.iterations() * NodeCount);
}
BENCHMARK(RenderFloor);

} // namespace
