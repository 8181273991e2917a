// One frame of 1,000 static mesh nodes in 4 materials drawn by the scene
// manager into a null driver, against the same nodes compiled once into a
// batch scene node and drawn as batches in the same run. Target: Compiled at
// most 0.25x the CPU time of Uncompiled, with no more draw calls than
// batches.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/scene/SceneTestMesh.h"
#include "zorvex/core/timer.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/IShaderManager.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

constexpr int NodeCount = 1000;
constexpr int MaterialCount = 4;

// A driver that counts the draws reaching the graphics library.
class CCountingDriver : public video::CNullDriver
{
public:
  CCountingDriver() : CNullDriver(nullptr, core::dimension2d<s32>(800, 600)) {}
  bool drawImpl(const boost::intrusive_ptr<const video::CVertexStreams>&, const video::CPrimitiveStream&,
                video::CDriverBinding**) override
  {
    ++Draws;
    return true;
  }
  u32 Draws = 0;
};

// A shader reading positions only.
class CPositionShader : public video::IShader
{
public:
  CPositionShader(u16 id, video::IVideoDriver* driver) : IShader(id, "batch bench", driver)
  {
    Input.VertexAttribute = video::EVA_POSITION;
    m_attributes = &Input;
    m_attributeCount = 1;
    m_vertexAttributeMask = 1u << video::EVA_POSITION;
  }
  void onDriverReset() override {}
  video::SShaderAttributeEntry Input;
};

struct SScenes
{
  SScenes()
  {
    driver = new CCountingDriver();
    plain = new CSceneManager(driver, nullptr);
    batched = new CSceneManager(driver, nullptr);
    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();

    std::vector<boost::intrusive_ptr<IMesh>> meshes;
    for (int m = 0; m < MaterialCount; ++m) {
      const char* names[MaterialCount] = {"batch bench 0", "batch bench 1", "batch bench 2", "batch bench 3"};
      boost::intrusive_ptr<video::IShader> shader(new CPositionShader(0, driver));
      driver->getShaderManager()->addShader(names[m], shader);
      shader->setId(driver->getShaderManager()->getShaderId(names[m]));
      video::detail::renderpass::SRenderState state;
      state.setField(0, 0xF, u32(m));
      renderers.beginMaterialRenderer("batch bench");
      renderers.beginTechnique("main");
      renderers.addRenderPass(shader, state);
      renderers.endTechnique(true, 0);
      const u16 id = renderers.endMaterialRenderer();
      boost::intrusive_ptr<CMesh> mesh(new CMesh);
      mesh->addMeshBuffer(testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2}),
                          video::CMaterial::allocate(renderers.getMaterialRenderer(id)));
      mesh->setBoundingBox(core::aabbox3d<f32>(0, 0, 0, 1, 1, 0));
      meshes.push_back(mesh);
    }
    CSceneManager::NodeList nodes;
    for (int i = 0; i < NodeCount; ++i) {
      // Nodes of one material follow each other, as a scene tree groups them.
      CMeshSceneNode* node = new CMeshSceneNode(meshes[size_t(i * MaterialCount / NodeCount)], -1,
                                                core::vector3df(f32(i % 40) * 2.f, f32(i / 40) * 2.f, 10.f));
      plain->getRootSceneNode()->addChild(node);
      node->drop();
      nodes.push_back(node);
    }
    plain->animate(0.f);
    CBatchSceneNode* node = plain->compileBatch(nodes, nullptr, false, nullptr, nullptr, u32(0));
    batched->getRootSceneNode()->addChild(node);
    node->setSceneManager(batched);
    batches = node->getBatchMesh()->getBatchCount();
    node->drop();
  }
  ~SScenes()
  {
    batched->drop();
    plain->drop();
    driver->drop();
  }

  CCountingDriver* driver;
  CSceneManager* plain;
  CSceneManager* batched;
  u32 batches = 0;
};

SScenes& scenes()
{
  static SScenes s;
  return s;
}

void frame(benchmark::State& state, CSceneManager* manager)
{
  SScenes& s = scenes();
  for (auto _ : state) {
    s.driver->Draws = 0;
    core::tickVirtualTimer();
    manager->drawAll();
    benchmark::ClobberMemory();
  }
  state.counters["draws"] = s.driver->Draws;
  state.counters["batches"] = s.batches;
}

void Uncompiled(benchmark::State& state)
{
  frame(state, scenes().plain);
}
BENCHMARK(Uncompiled);

void Compiled(benchmark::State& state)
{
  frame(state, scenes().batched);
}
BENCHMARK(Compiled);

} // namespace
