#pragma once
// What the scene-manager tests share: a recording driver whose state changes
// go into the same log as the nodes' draws, nodes that register the entries
// a test gives them, one-technique materials and a fixture that owns a
// scene manager over the driver.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CRecordingVideoDriver.h"
#include "support/scene/SceneTestCamera.h"
#include "SceneTestTypes.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace scenetest {

using namespace zorvex;
using namespace zorvex::scene;

class CLogDriver : public testsupport::CRecordingVideoDriver
{
public:
  explicit CLogDriver(EventLog* log = nullptr) : Log(log) {}

  void setColorMask(bool r, bool g, bool b, bool a) override
  {
    note(r && g && b && a ? "mask on" : "mask off");
    CRecordingVideoDriver::setColorMask(r, g, b, a);
  }
  void setClearStencil(u8 value) override
  {
    note("clear stencil " + std::to_string(value));
    CRecordingVideoDriver::setClearStencil(value);
  }
  void clearBuffers(int flags) override
  {
    note("clear " + std::to_string(flags));
    CRecordingVideoDriver::clearBuffers(flags);
  }
  void setStencilTestEnable(bool on) override
  {
    note(on ? "stencil test on" : "stencil test off");
    CRecordingVideoDriver::setStencilTestEnable(on);
  }
  void setMaxLights(u16 count) { maxDynamicLights = count; }

  EventLog* Log;

private:
  void note(const std::string& what)
  {
    if (Log)
      Log->push_back(what);
  }
};

struct SRegistration
{
  SRegistration(u32 pass = ESNRP_SOLID, boost::intrusive_ptr<video::CMaterial> material = nullptr,
                s32 key = 0x7FFFFFFF, void* data = nullptr, bool hasPosition = false,
                const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f))
      : Pass(pass), Material(std::move(material)), Key(key), Data(data), HasPosition(hasPosition),
        Position(position)
  {
  }
  u32 Pass;
  boost::intrusive_ptr<video::CMaterial> Material;
  s32 Key;
  void* Data;
  bool HasPosition;
  core::vector3df Position;
};

// Registers its entries; each draw logs "name@pass" (and, with LogNext, the
// next entry's node).
class CDrawNode : public CTestNode
{
public:
  CDrawNode(const char* name, EventLog* log) : CTestNode(name, log) {}

  bool onRegisterSceneNode() override
  {
    record("register");
    for (const SRegistration& r : Registrations)
      Accepted.push_back(SceneManager->registerNodeForRendering(this, r.Material, r.Data, r.Pass,
                                                                r.HasPosition ? &r.Position : nullptr, r.Key));
    return Descend;
  }
  void render(void* data) override
  {
    if (!Log)
      return;
    std::string line = std::string(getName()) + "@" + std::to_string(SceneManager->getCurrentRenderPass());
    if (LogNext) {
      ISceneNode* next = SceneManager->getNextRenderEntry();
      line += std::string(">") + (next ? next->getName() : "-");
    }
    (void)data;
    Log->push_back(line);
  }

  std::vector<SRegistration> Registrations;
  std::vector<bool> Accepted;
  bool Descend = true;
  bool LogNext = false;
};

// A material of a one-technique renderer; blend decides its pass, the
// blend source factor its sort key. A second technique, when named, is
// a copy of the first.
inline boost::intrusive_ptr<video::CMaterial> makeMaterial(video::IVideoDriver* driver, bool blend, u32 sourceFactor = 0,
                                                           const char* secondTechnique = nullptr)
{
  video::CMaterialRenderer::SPassDesc pass;
  pass.RenderState.setBit(20, blend);
  pass.RenderState.setField(0, 0xF, sourceFactor);
  video::CMaterialRenderer::STechniqueDesc techniques[2];
  techniques[0].Name = "main";
  techniques[0].PassCount = 1;
  techniques[0].Passes = &pass;
  techniques[1] = techniques[0];
  techniques[1].Name = secondTechnique;
  const auto renderer = video::CMaterialRenderer::allocate(driver, 900, "scene test", techniques,
                                                           secondTechnique ? 2 : 1, 0, nullptr, 0, 0, nullptr);
  return video::CMaterial::allocate(renderer);
}

template <class Manager = CSceneManager>
class TSceneManagerFixture : public ::testing::Test
{
protected:
  TSceneManagerFixture()
      : driver(new CLogDriver(&log), false), fileSystem(new io::CFileSystem()),
        smgr(new Manager(driver.get(), fileSystem))
  {
  }
  ~TSceneManagerFixture() override { smgr->drop(); }

  CDrawNode* add(const char* name, ISceneNode* parent = nullptr)
  {
    CDrawNode* node = new CDrawNode(name, &log);
    (parent ? parent : smgr->getRootSceneNode())->addChild(node);
    node->drop();
    return node;
  }
  // A camera at the origin looking down +z, made active and updated.
  CCameraSceneNode* addCamera(const core::vector3df& position = {0.f, 0.f, 0.f},
                              const core::vector3df& target = {0.f, 0.f, 100.f})
  {
    return testsupport::AddActiveCamera(*smgr, position, target);
  }
  // The log lines that name draws, in order.
  std::vector<std::string> draws() const
  {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.find('@') != std::string::npos)
        out.push_back(line);
    return out;
  }

  EventLog log;
  boost::intrusive_ptr<CLogDriver> driver;
  boost::intrusive_ptr<io::IFileSystem> fileSystem;
  Manager* smgr;
};

} // namespace scenetest
