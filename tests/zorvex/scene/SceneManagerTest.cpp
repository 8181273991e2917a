// The scene manager: searches, mesh loading, animation, the registration
// passes and their orders, culling, the frame's drawing order and its
// statistics.
#include <algorithm>

#include <gtest/gtest.h>

#include <climits>
#include <new>

#include <unistd.h>

#include "SceneManagerTestTypes.h"
#include "ShadowTestSupport.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/IDevice.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CMeshCache.h"
#include "zorvex/scene/IMeshLoader.h"
#include "zorvex/scene/IShadowReceiverTarget.h"
#include "zorvex/video/CBatchDriver.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"

namespace {

using namespace scenetest;
using StringList = std::vector<std::string>;

// A manager whose flags and batch switch the tests reach.
class CProbeSceneManager : public CSceneManager
{
public:
  using CSceneManager::CSceneManager;
  bool cameraChanged() const { return CameraChanged; }
  // Adding nodes or cameras sets these flags, so a test clears them first to see whether one
  // particular call sets them again.
  void clearFlags() { SceneChanged = CameraChanged = false; }
  // Switches on batch compiling without running a compile, to reach the sorting used during it.
  void setCompiling(bool on) { CompilingBatch = on; }
};

using SceneManagerTest = TSceneManagerFixture<CProbeSceneManager>;

// Reads ".tst" files: one mesh per file, counted.
class CCountingLoader : public IMeshLoader
{
public:
  // The comparison is case-sensitive, yet a file called "Box.TST" is loaded through this class, so
  // the manager must pass the name in lower case. Requiring more than four characters keeps the
  // subtraction from wrapping and refuses a bare ".tst".
  bool isALoadableFileExtension(const char* name) const override
  {
    const std::string text(name);
    return text.size() > 4 && text.compare(text.size() - 4, 4, ".tst") == 0;
  }
  boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile*) override
  {
    ++Loads;
    return new SAnimatedMesh(new CMesh);
  }
  u32 getLoaderFlags() const override { return 0; }
  // Shows whether a mesh came from the cache: a repeated getMesh() must leave it unchanged.
  int Loads = 0;
};

TEST_F(SceneManagerTest, SearchesWalkPreOrderAndNamesIgnoreCase)
{
  CDrawNode* a = add("Alpha");
  CDrawNode* b = add("beta", a);
  CDrawNode* c = add("gamma");
  b->setID(7);
  c->Type = makeSceneNodeTypeCode('t', 'e', 's', 't');

  EXPECT_EQ(smgr->getSceneNodeFromType(ESNT_ANY), smgr->getRootSceneNode());
  CSceneManager::NodeList all;
  smgr->getSceneNodesFromType(ESNT_ANY, all);
  // A parent comes before its children, and a whole subtree before the next sibling. "beta" was
  // added below "Alpha", so it precedes "gamma".
  EXPECT_EQ(all, (CSceneManager::NodeList{smgr->getRootSceneNode(), a, b, c}));
  EXPECT_EQ(smgr->getSceneNodeFromName("BETA"), b);
  EXPECT_EQ(smgr->getSceneNodeFromName("alpha"), a);
  EXPECT_EQ(smgr->getSceneNodeFromName("delta"), nullptr);
  EXPECT_EQ(smgr->getSceneNodeFromId(7), b);
  // The search covers the start node and what lies below it. The node with ID 7 is under "Alpha",
  // so a search from "gamma" misses it.
  EXPECT_EQ(smgr->getSceneNodeFromId(7, c), nullptr);
  EXPECT_EQ(smgr->getSceneNodeFromType(c->Type), c);
  EXPECT_EQ(smgr->getRootSceneNode()->getType(), makeSceneNodeTypeCode('s', 'm', 'g', 'r'));
}

TEST_F(SceneManagerTest, MeshesLoadOnceAndFailuresAreLogged)
{
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::WriteFile(dir.file("Box.TST"), std::string("mesh")));
  ASSERT_TRUE(testsupport::WriteFile(dir.file("box.obj"), std::string("mesh")));
  CCountingLoader* loader = new CCountingLoader;
  smgr->registerMeshLoader(loader);
  // The manager holds its own reference after registering, which is why the pointer can still be
  // used to read Loads. The null registration after it must be ignored, or the later lookups would
  // run into it.
  loader->drop();
  smgr->registerMeshLoader(nullptr);
  testsupport::RecordingLogger logger;

  const std::string name = dir.file("Box.TST");
  const boost::intrusive_ptr<IAnimatedMesh> first = smgr->getMesh(name.c_str());
  ASSERT_TRUE(first);
  // The second request returns the same object and Loads stays at 1, so it is answered from the
  // cache.
  EXPECT_EQ(smgr->getMesh(name.c_str()), first);
  EXPECT_EQ(loader->Loads, 1);
  EXPECT_TRUE(logger.has("Loaded mesh: " + name, ELL_INFORMATION));

  // This file exists, but no loader accepts its extension. The next request is the reverse: the
  // extension is fine and the file is absent. The two failures have separate messages.
  EXPECT_FALSE(smgr->getMesh(dir.file("box.obj").c_str()));
  EXPECT_TRUE(logger.has("Could not load mesh, file format seems to be unsupported: " + dir.file("box.obj"),
                         ELL_ERROR));
  EXPECT_FALSE(smgr->getMesh(dir.file("none.tst").c_str()));
  EXPECT_TRUE(logger.has("Could not load mesh, because file could not be opened.: " + dir.file("none.tst")));
  // Failed requests leave no entry behind, so the cache holds only the one mesh that loaded.
  EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), 1u);

  // Names from data files stay inside the resource tree.
  EXPECT_FALSE(smgr->getMeshFromData(name.c_str()));
  EXPECT_FALSE(smgr->getMeshFromData("../Box.TST"));
  EXPECT_TRUE(logger.has("Could not load mesh, because file could not be opened.: ../Box.TST"));
  EXPECT_EQ(loader->Loads, 1);
}

TEST_F(SceneManagerTest, AnimateAddsTimeUnlessGivenTheVirtualTimeMarker)
{
  CDrawNode* node = add("n");
  CRecordingAnimator* animator = new CRecordingAnimator("a", &log);
  node->addAnimator(animator);
  animator->drop();
  log.clear();
  // Other cases leave the process-wide virtual time anywhere (near the wrap,
  // some of them); below 2^24 ms it converts to a float exactly, so the sums
  // below land on whole milliseconds.
  core::setVirtualTime(1000);

  // This exact value is a marker: it sets the scene time to the virtual time, where any other
  // value is added to the scene time.
  smgr->animate(-123456.0f);
  EXPECT_EQ(smgr->getSceneTime(), f32(core::getVirtualTime()));
  smgr->animate(-smgr->getSceneTime() + 40.f);
  EXPECT_FLOAT_EQ(smgr->getSceneTime(), 40.f);
  // Close to the marker but a different float, so it counts as an ordinary step: 40 - 123456.01
  // leaves the scene time far below zero.
  smgr->animate(-123456.01f);
  EXPECT_LT(smgr->getSceneTime(), 0.f);
  log.clear();
  smgr->animate(0.f);
  // A negative scene time reaches the tree as 0 (not printed by the animator).
  EXPECT_EQ(log, (EventLog{"animate a n"}));
  // Undoes the large negative step and adds 10. The result is 40 + 10 = 50, which shows that the
  // stored time had stayed negative and only the value passed to the tree was raised to 0.
  smgr->animate(123456.01f + 10.f);
  EXPECT_EQ(log.back(), "animate a n 50");
}

TEST_F(SceneManagerTest, RegistrationRefusesUnknownPassesAndASecondCameraEntry)
{
  CDrawNode* node = add("n");
  // The camera pass has room for one entry per frame, so the same call is refused the second time.
  // Pass numbers from ESNRP_COUNT upwards are refused as well, and the single draw below confirms
  // that none of them left an entry.
  EXPECT_TRUE(smgr->registerNodeForRendering(node, nullptr, nullptr, ESNRP_CAMERA));
  EXPECT_FALSE(smgr->registerNodeForRendering(node, nullptr, nullptr, ESNRP_CAMERA));
  EXPECT_FALSE(smgr->registerNodeForRendering(node, nullptr, nullptr, ESNRP_COUNT));
  EXPECT_FALSE(smgr->registerNodeForRendering(node, nullptr, nullptr, 12));
  smgr->renderAll(driver.get());
  EXPECT_EQ(draws(), (StringList{"n@0"}));
}

TEST_F(SceneManagerTest, RenderAllDrawsThePassesInOrder)
{
  // With ten lights and room for eight, the two farthest ones, l0 at distance 10 and l1 at
  // distance 9, must not be drawn.
  driver->setMaxLights(8);
  smgr->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1.f));
  const char* const names[] = {"camera", "sky", "solid", "shadow", "post", "transparent", "receiver"};
  const u32 passes[] = {ESNRP_CAMERA, ESNRP_SKY_BOX, ESNRP_SOLID, ESNRP_SHADOW, ESNRP_POST_SHADOW,
                        ESNRP_TRANSPARENT, ESNRP_SHADOW_RECEIVER};
  // The nodes only carry their registrations here. They enter the manager's lists when
  // preRegisterSceneNodes() visits them.
  for (u32 i = 0; i < 7; ++i)
    add(names[i])->Registrations.push_back({passes[i]});
  // Ten lights at distances 10 to 1 from the cached camera position (0, 0, 0).
  for (int i = 0; i < 10; ++i) {
    static const char* const lights[] = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9"};
    CDrawNode* light = add(lights[i]);
    light->setPosition(core::vector3df(f32(10 - i), 0.f, 0.f));
    // A box without extent makes the distance alone decide the order of the lights.
    light->Box = core::aabbox3d<f32>(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
    // Nothing is animated in this test, so the absolute position has to be brought up to date by
    // hand after setPosition().
    light->updateAbsolutePosition(false);
    light->Registrations.push_back({ESNRP_LIGHT});
  }
  CDrawNode* doomed = add("doomed");
  // A queued node survives until the passes are finished, which is why its deletion is the last
  // event of the frame.
  smgr->queueNodeDeletion(doomed);
  CShadowEnvironment shadows;
  CSharedShadowMaterial shadowMaterial(shadows.driver.get());
  const u8 zone = IShadowVolumeSceneNode::getShadowVolumeTechnique(IShadowVolumeSceneNode::ESVT_DRAW_SHADOW_ZONE);
  // 255 is the answer when the technique is not found, and the stencil fill checked below would
  // then have nothing to draw with.
  ASSERT_NE(zone, 255);

  smgr->preRegisterSceneNodes(nullptr);
  log.clear();
  smgr->renderAll(driver.get());
  // The number after @ is the pass. The lights run from the nearest, l9 at distance 1, to the
  // eighth, l2 at distance 8. Colour writing is off around the shadow pass only, and the stencil
  // test is on just for the fill that follows it. The receiver entry does not appear in this
  // frame.
  EXPECT_EQ(log, (EventLog{"camera@0", "l9@1", "l8@1", "l7@1", "l6@1", "l5@1", "l4@1", "l3@1", "l2@1", "sky@2",
                           "solid@4", "mask off", "clear stencil 0", "clear 4", "clear stencil 127", "shadow@5",
                           "mask on", "stencil test on", "stencil test off", "post@6", "transparent@8",
                           "delete doomed"}));
  // The fill is the shadow material's zone technique over the whole screen.
  const auto drawn = driver->callsOf(testsupport::CRecordingVideoDriver::ECall::Draw);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Material, IShadowVolumeSceneNode::getShadowVolumeMaterial().get());
  EXPECT_EQ(drawn[0].Technique, zone);
  EXPECT_EQ(drawn[0].Values[0], u32(video::EPT_TRIANGLE_STRIP));
  video::SColorf ambient;
  driver->getGlobalMaterialParameterManager()->getParameter(driver->getSceneAmbientLightParameter(), 0, ambient);
  // The scene's ambient light has to reach the driver's global parameter during the frame, because
  // materials read it from there.
  EXPECT_EQ(ambient.g, 0.5f);

  // A frame without shadow entries clears no stencil and fills nothing; the
  // receiver entry waits for the receiver targets.
  log.clear();
  // The first call emptied the lists and nothing was registered since, so only the switching
  // around the shadow pass remains.
  smgr->renderAll(driver.get());
  EXPECT_EQ(log, (EventLog{"mask off", "mask on"}));
}

TEST_F(SceneManagerTest, ALargeLightFurtherAwayIsNearerByHalfItsSquaredExtent)
{
  // Squared distance less half the squared box extent: the light 11 away
  // with a box 10 wide (121 - 50) comes before the point light 10 away (100).
  driver->setMaxLights(1);
  // A box without extent leaves this light its plain squared distance of 100, against 121 - 50 =
  // 71 for the other one.
  CDrawNode* near = add("near");
  near->setPosition(core::vector3df(10.f, 0.f, 0.f));
  near->Box = core::aabbox3d<f32>(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
  CDrawNode* far = add("far");
  far->setPosition(core::vector3df(11.f, 0.f, 0.f));
  far->Box = core::aabbox3d<f32>(-5.f, 0.f, 0.f, 5.f, 0.f, 0.f);
  for (CDrawNode* light : {near, far}) {
    light->updateAbsolutePosition(false);
    light->Registrations.push_back({ESNRP_LIGHT});
  }
  smgr->preRegisterSceneNodes(nullptr);
  log.clear();
  smgr->renderAll(driver.get());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "far@1");
  // Only one light is allowed, so the one that loses the comparison is not drawn at all.
  EXPECT_EQ(std::count(log.begin(), log.end(), "near@1"), 0);
}

TEST_F(SceneManagerTest, StencilFillNeedsTheShadowMaterialAndItsZoneTechnique)
{
  add("shadow")->Registrations.push_back({ESNRP_SHADOW});
  // Each call registers again, because renderAll() empties the lists. The result tells whether the
  // fill ran, recognised by the stencil test being switched on.
  auto frameFills = [&] {
    smgr->preRegisterSceneNodes(nullptr);
    log.clear();
    smgr->renderAll(driver.get());
    // The test the volumes switched on is off after the shadow pass anyway.
    EXPECT_EQ(log.back(), "stencil test off");
    return std::count(log.begin(), log.end(), "stencil test on") != 0;
  };
  // No shadow node made the material.
  ASSERT_FALSE(IShadowVolumeSceneNode::getShadowVolumeMaterial());
  EXPECT_FALSE(frameFills());
  // A material whose effect lacks the zone technique.
  CShadowEnvironment shadows(false);
  CSharedShadowMaterial shadowMaterial(shadows.driver.get());
  ASSERT_TRUE(IShadowVolumeSceneNode::getShadowVolumeMaterial());
  EXPECT_FALSE(frameFills());
}

// Entries is a function and not a ready list because the materials need the fixture's driver,
// which exists only once the test is running. Expected holds each node's name followed by the pass
// it was drawn in.
struct SOrderCase
{
  const char* Name;
  std::vector<SRegistration> (*Entries)(video::IVideoDriver*);
  StringList Expected;
};

// The larger key draws first: 7, 6, 5 gives b, c, a.
std::vector<SRegistration> keysDecide(video::IVideoDriver*)
{
  return {{ESNRP_SOLID, nullptr, 5}, {ESNRP_SOLID, nullptr, 7}, {ESNRP_SOLID, nullptr, 6}};
}
// Keys compare as signed numbers, so -5 comes before -6 and both come after 7. They also outrank
// the material: the entry with a material is first here, although entries without one lead when
// the keys are equal.
std::vector<SRegistration> negativeKeysDecide(video::IVideoDriver* d)
{
  return {{ESNRP_SOLID, nullptr, -5}, {ESNRP_SOLID, makeMaterial(d, false, 0), 7}, {ESNRP_SOLID, nullptr, -6}};
}
// All keys are 3, so the materials decide. The entry without one leads, and then the material made
// with 0 comes before the one made with 1.
std::vector<SRegistration> noMaterialFirst(video::IVideoDriver* d)
{
  return {{ESNRP_SOLID, makeMaterial(d, false, 1), 3}, {ESNRP_SOLID, nullptr, 3}, {ESNRP_SOLID, makeMaterial(d, false, 0), 3}};
}
std::vector<SRegistration> fartherTransparentFirst(video::IVideoDriver* d)
{
  std::vector<SRegistration> out(3, SRegistration{ESNRP_TRANSPARENT, makeMaterial(d, true), 0});
  for (int i = 0; i < 3; ++i) {
    out[size_t(i)].HasPosition = true;
    // Multiplication and remainder run from left to right, so the depths are 10, 20 and 30 % 25 =
    // 5. Drawing from far to near therefore gives b, a, c, which differs from the order of
    // creation.
    out[size_t(i)].Position = core::vector3df(0.f, 0.f, f32(10 * (i + 1) % 25));
  }
  return out;
}
// The automatic pass is resolved when the entry is registered or drawn: a blending material goes
// to the transparent pass 8, while an opaque one or none at all goes to the solid pass 4. Within
// that pass the entry without a material still leads.
std::vector<SRegistration> automaticByBlend(video::IVideoDriver* d)
{
  return {{ESNRP_AUTOMATIC, makeMaterial(d, true), 0}, {ESNRP_AUTOMATIC, makeMaterial(d, false), 0},
          {ESNRP_AUTOMATIC, nullptr, 0}};
}

class RenderOrderTest : public SceneManagerTest, public ::testing::WithParamInterface<SOrderCase>
{
};

TEST_P(RenderOrderTest, EntriesDrawInTheirListOrder)
{
  const std::vector<SRegistration> entries = GetParam().Entries(driver.get());
  const char* const names[] = {"a", "b", "c"};
  for (size_t i = 0; i < entries.size(); ++i)
    add(names[i])->Registrations.push_back(entries[i]);
  smgr->preRegisterSceneNodes(nullptr);
  smgr->renderAll(driver.get());
  EXPECT_EQ(draws(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RenderOrderTest,
    ::testing::Values(SOrderCase{"KeysDecide", keysDecide, {"b@4", "c@4", "a@4"}},
                      SOrderCase{"NegativeKeysDecide", negativeKeysDecide, {"b@4", "a@4", "c@4"}},
                      SOrderCase{"NoMaterialFirst", noMaterialFirst, {"b@4", "c@4", "a@4"}},
                      SOrderCase{"FartherTransparentFirst", fartherTransparentFirst, {"b@8", "a@8", "c@8"}},
                      SOrderCase{"AutomaticByBlend", automaticByBlend, {"c@4", "b@4", "a@8"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Solid entries are ordered by their materials' keys as they are when the
// list is sorted: a material that changes technique after its entry was
// queued sorts by the technique it then renders.
TEST_F(SceneManagerTest, SolidEntriesSortByTheMaterialKeysOfTheDrawingTime)
{
  video::CMaterialRenderer::SPassDesc passes[2];
  // The two techniques differ in this one render state field, and the lower value sorts first. The
  // other material's value of 1 lies between them, so the order of the two nodes reveals which
  // technique the sort used.
  passes[0].RenderState.setField(0, 0xF, 2);
  passes[1].RenderState.setField(0, 0xF, 0);
  video::CMaterialRenderer::STechniqueDesc techniques[2];
  techniques[0].Name = "high";
  techniques[1].Name = "low";
  techniques[0].PassCount = techniques[1].PassCount = 1;
  techniques[0].Passes = &passes[0];
  techniques[1].Passes = &passes[1];
  const auto two = video::CMaterialRenderer::allocate(driver.get(), 901, "two keys", techniques, 2, 0, nullptr, 0,
                                                      0, nullptr);
  const auto changing = video::CMaterial::allocate(two);
  add("a")->Registrations.push_back({ESNRP_SOLID, changing, 0});
  add("b")->Registrations.push_back({ESNRP_SOLID, makeMaterial(driver.get(), false, 1), 0});
  smgr->preRegisterSceneNodes(nullptr);
  // The change has to fall between registering and drawing. Had the sort used the state at
  // registration, "a" would count as 2 and come after "b"; with the second technique it counts as
  // 0 and comes first.
  ASSERT_TRUE(changing->setTechnique(1));
  smgr->renderAll(driver.get());
  EXPECT_EQ(draws(), (StringList{"a@4", "b@4"}));
}

// Entries without a material, solid or at one distance, draw in the order
// their nodes were made, wherever the heap put them: here the node made
// second lies below the one made first.
TEST_F(SceneManagerTest, EntriesWithoutMaterialDrawInTheOrderTheirNodesWereMade)
{
  // Placing both nodes in one buffer fixes their addresses, which separate allocations would not.
  // The memory belongs to the stack, so these nodes must not be released through a final drop(),
  // which would try to free it.
  alignas(CDrawNode) unsigned char storage[2 * sizeof(CDrawNode)];
  CDrawNode* first = new (storage + sizeof(CDrawNode)) CDrawNode("first", &log);
  CDrawNode* second = new (storage) CDrawNode("second", &log);
  // The nodes also join the graph in reverse, so neither their addresses nor the order of visiting
  // can produce the expected result by chance.
  for (CDrawNode* node : {second, first}) {
    // Each node has one entry per list, and both transparent entries lie at the same depth of 5,
    // so distance cannot separate them.
    node->Registrations = {{ESNRP_SOLID, nullptr, 0}, {ESNRP_TRANSPARENT, nullptr, 0, nullptr, true, {0.f, 0.f, 5.f}}};
    smgr->getRootSceneNode()->addChild(node);
  }
  smgr->preRegisterSceneNodes(nullptr);
  smgr->renderAll(driver.get());
  EXPECT_EQ(draws(), (StringList{"first@4", "second@4", "first@8", "second@8"}));
  // The scene graph lets go of its references; the nodes' own ends with them.
  for (CDrawNode* node : {first, second}) {
    smgr->getRootSceneNode()->removeChild(node);
    node->~CDrawNode();
  }
}

TEST_F(SceneManagerTest, WhileCompilingTransparentEntriesAreSortedAsSolid)
{
  smgr->setCompiling(true);
  // The keys rise from "far" to "auto" while the depths suggest a different order. Sorted as
  // solid, all three land in pass 4 by falling key: 3, 2, 1. As ordinary transparent entries they
  // would be in pass 8, with "far" ahead of "near".
  add("far")->Registrations.push_back({ESNRP_TRANSPARENT, makeMaterial(driver.get(), true), 1, nullptr, true, {0, 0, 50}});
  add("near")->Registrations.push_back({ESNRP_TRANSPARENT, makeMaterial(driver.get(), true), 2, nullptr, true, {0, 0, 5}});
  add("auto")->Registrations.push_back({ESNRP_AUTOMATIC, makeMaterial(driver.get(), true), 3});
  smgr->preRegisterSceneNodes(nullptr);
  smgr->renderAll(driver.get());
  EXPECT_EQ(draws(), (StringList{"auto@4", "near@4", "far@4"}));
}

TEST_F(SceneManagerTest, TheWindowShowsTheNextEntryOfTheList)
{
  for (const char* name : {"a", "b"}) {
    CDrawNode* node = add(name);
    // Makes the node log, while it draws, the entry that follows it in the list.
    node->LogNext = true;
    node->Registrations.push_back({ESNRP_SKY_BOX});
  }
  smgr->preRegisterSceneNodes(nullptr);
  smgr->renderAll(driver.get());
  // The first node sees the second as its successor, and the last one sees none. Once the pass is
  // over, both queries return null again, so the entries are available only from inside a draw.
  EXPECT_EQ(draws(), (StringList{"a@2>b", "b@2>-"}));
  EXPECT_EQ(smgr->getCurrentRenderEntry(), nullptr);
  EXPECT_EQ(smgr->getNextRenderEntry(), nullptr);
}

TEST_F(SceneManagerTest, CullingModesAndCounts)
{
  addCamera();
  struct SCase
  {
    s32 Mode;
    core::aabbox3d<f32> Box;
    bool Culled;
  };
  // The frustum of the camera at the origin looking down +z: near 1, far
  // 3000, 72 degrees high and wide.
  const SCase cases[] = {
      {EAC_BOX, {-1, -1, 10, 1, 1, 12}, false},
      {EAC_BOX, {-1, -1, -20, 1, 1, -10}, true},
      {EAC_BOX, {-1, -1, -20, 1, 1, 0}, false},              // touches the frustum box at the camera
      {EAC_FRUSTUM_BOX, {-1, -1, -20, 1, 1, 1}, false},      // its inner corner on the near plane
      {EAC_FRUSTUM_BOX, {-1, -1, -20, 1, 1, 0.5f}, true},
      {EAC_FRUSTUM_BOX, {13, -1, 10, 15, 1, 12}, true},      // right of the side plane
      {EAC_FRUSTUM_BOX_3, {13, -1, 10, 15, 1, 12}, true},
      {EAC_FRUSTUM_BOX_3, {-1, -1, -20, 1, 1, 0.5f}, false}, // the near plane is not tested
      {EAC_FRUSTUM_SPHERE, {-1, -1, -20, 1, 1, -10}, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    EXPECT_EQ(smgr->isBoxCulled(c.Box, u32(c.Mode)), c.Culled);
  }
  // Mode 0 asks for no test, so even the box behind the camera is kept.
  EXPECT_FALSE(smgr->isBoxCulled(cases[1].Box, 0));

  smgr->setCullingEnabled(false);
  // The switch affects isCulled(), which asks about a node. isBoxCulled() tests the given box
  // regardless of it.
  EXPECT_TRUE(smgr->isBoxCulled(cases[1].Box, EAC_BOX));
  CDrawNode* node = add("n");
  node->setAutomaticCulling(EAC_BOX);
  node->Box = cases[1].Box;
  EXPECT_FALSE(smgr->isCulled(node));
  smgr->setCullingEnabled(true);
  EXPECT_TRUE(smgr->isCulled(node));
  // The node's own setting wins over the enabled switch: with culling off, its box behind the
  // camera no longer matters.
  node->setAutomaticCulling(EAC_OFF);
  EXPECT_FALSE(smgr->isCulled(node));
}

TEST_F(SceneManagerTest, DrawAllWritesTheFrameStatisticsAndResetsTheCounters)
{
  addCamera();
  CDrawNode* seen = add("seen");
  seen->setAutomaticCulling(EAC_FRUSTUM_SPHERE);
  seen->Registrations.push_back({ESNRP_SOLID});
  CDrawNode* behind = add("behind");
  behind->setAutomaticCulling(EAC_BOX);
  behind->setPosition(core::vector3df(0.f, 0.f, -50.f));
  // Registers for the solid pass but must not be drawn, because a culled node's children are not
  // visited.
  add("hidden child", behind)->Registrations.push_back({ESNRP_SOLID});
  CDrawNode* invisible = add("invisible");
  invisible->setVisible(false);
  add("under invisible", invisible);
  CDrawNode* stop = add("stop");
  // This node is visited and counted, but it stops the walk from going further down.
  stop->Descend = false;
  add("under stop", stop);
  // Brings the absolute positions up to date, so that the node moved to Z = -50 is really behind
  // the camera when it is tested.
  smgr->animate(0.f);

  smgr->drawAll();
  io::CAttributes& parameters = smgr->getParameters();
  // root, camera, seen, behind, invisible, stop
  EXPECT_EQ(parameters.getInt("traversed_nodes"), 6);
  // Only "seen" and "behind" were given a culling mode, and these are the two tests counted; one
  // of them rejected its node. "invisible" counts as traversed, although its child does not.
  EXPECT_EQ(parameters.getInt("calls"), 2);
  EXPECT_EQ(parameters.getInt("culled"), 1);
  EXPECT_EQ(parameters.getInt("drawn"), 0);
  EXPECT_EQ(smgr->getCurrentRenderPass(), u32(ESNRP_COUNT));
  EXPECT_EQ(draws(), (StringList{"seen@4"}));

  // The walk can start at any node. The result of 1, and not 7, shows that the counters begin
  // again with each frame.
  smgr->drawAll(stop);
  EXPECT_EQ(parameters.getInt("traversed_nodes"), 1);
  EXPECT_EQ(parameters.getInt("calls"), 0);
}

TEST_F(SceneManagerTest, BeginDrawCopiesTheTransparentDepthWriteOption)
{
  smgr->beginDraw(driver.get());
  // Without the parameter the option is off. A change to the parameter reaches the driver at the
  // next beginDraw(), which is why that call is repeated.
  EXPECT_FALSE(driver->getOption(EVDO_ALLOW_ZWRITE_ON_TRANSPARENT));
  smgr->getParameters().addBool("Allow_ZWrite_On_Transparent", true);
  smgr->beginDraw(driver.get());
  EXPECT_TRUE(driver->getOption(EVDO_ALLOW_ZWRITE_ON_TRANSPARENT));
}

TEST_F(SceneManagerTest, ActiveCameraClearAndSceneAttributes)
{
  CCameraSceneNode* camera = addCamera();
  smgr->clearFlags();
  // The camera is active already, so setting it again must not report a change.
  smgr->setActiveCamera(camera);
  EXPECT_FALSE(smgr->cameraChanged());

  CDrawNode* node = add("n");
  node->setPosition(core::vector3df(1.f, 2.f, 3.f));
  smgr->clear();
  EXPECT_TRUE(smgr->getRootSceneNode()->getChildren().empty());
  // clear() empties the graph, the camera included, but does not give up the active camera.
  EXPECT_EQ(smgr->getActiveCamera(), camera);

  ISceneNode* root = smgr->getRootSceneNode();
  // These two settings are absent from the attributes read below, and reading must still reset
  // them: the root ends up at the origin and visible, with its absolute position updated too.
  root->setPosition(core::vector3df(5.f, 5.f, 5.f));
  root->setVisible(false);
  io::CAttributes in;
  in.addString("Name", "level");
  in.addInt("Id", 12);
  in.addColorf("AmbientLight", video::SColorf(0.1f, 0.2f, 0.3f, 0.4f));
  smgr->deserializeAttributes(&in, nullptr);
  EXPECT_STREQ(root->getName(), "level");
  EXPECT_EQ(root->getID(), 12);
  EXPECT_EQ(smgr->getAmbientLight().b, 0.3f);
  EXPECT_EQ(root->getPosition(), core::vector3df(0.f, 0.f, 0.f));
  EXPECT_TRUE(root->isVisible());
  EXPECT_EQ(root->getAbsolutePosition(), core::vector3df(0.f, 0.f, 0.f));

  io::CAttributes out;
  root->serializeAttributes(&out, nullptr);
  // Three attributes are written in all, so the root's position and visibility do not go into a
  // scene file.
  EXPECT_EQ(out.getAttributeCount(), 3u);
  EXPECT_EQ(out.getInt("Id"), 12);
}

// Logs its steps; views are numbered from 0.
class CLogTarget : public IShadowReceiverTarget
{
public:
  // The log is borrowed and has to outlive the target. The number of views tells the manager how
  // often to go through select, draw and end.
  CLogTarget(const char* name, EventLog* log, u32 views) : Name(name), Log(log), Views(views) {}
  void begin(video::IVideoDriver*) override { Log->push_back(Name + " begin"); }
  u32 getViewCount() const override { return Views; }
  void selectView(u32 index) override { Log->push_back(Name + " view " + std::to_string(index)); }
  // Logs nothing, so whatever appears between a view's selection and its end comes from the
  // manager or the nodes.
  void beginView(video::IVideoDriver*) override {}
  void endView(video::IVideoDriver*) override { Log->push_back(Name + " end view"); }
  std::string Name;
  EventLog* Log;
  u32 Views;
};

TEST_F(SceneManagerTest, ShadowReceiverTargetsDrawTheirViewsThroughTheirCameras)
{
  CCameraSceneNode* main = addCamera();
  CCameraSceneNode* mirror = new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
  // The second argument makes the pointer take over the creation reference without adding one.
  boost::intrusive_ptr<CLogTarget> target(new CLogTarget("t", &log, 2), false);
  target->setCamera(mirror);
  target->setClearColor(video::SColor(0xFF112233));
  mirror->drop();
  // This target has no camera, and it does not show up in the log at all: not even begin() is
  // called for it.
  boost::intrusive_ptr<CLogTarget> blind(new CLogTarget("blind", &log, 1), false);
  smgr->addShadowReceiverTarget(blind);
  smgr->addShadowReceiverTarget(target);
  // Adding the same target again has no effect; otherwise its two views would be logged twice.
  smgr->addShadowReceiverTarget(target);
  CDrawNode* receiver = add("receiver");
  receiver->Registrations.push_back({ESNRP_SHADOW_RECEIVER});
  smgr->preRegisterSceneNodes(nullptr);
  log.clear();
  driver->clearCalls();
  smgr->renderShadowReceiverTargets();
  // Each view clears its own surface and then draws the same receiver entries, so the list must
  // last until the final view is done.
  EXPECT_EQ(log, (EventLog{"t begin", "t view 0", "clear 3", "receiver@7", "t end view", "t view 1", "clear 3",
                           "receiver@7", "t end view"}));
  // The target's camera is active only while its views are drawn, and the main one has to be back
  // afterwards.
  EXPECT_EQ(smgr->getActiveCamera(), main);
  // The target's clear colour while it draws, then the driver's own again.
  std::vector<u32> clearColors;
  for (const auto& call : driver->callsOf(testsupport::CRecordingVideoDriver::ECall::State))
    if (call.Name == "ClearColor")
      clearColors.push_back(call.Values[0]);
  EXPECT_EQ(clearColors, (std::vector<u32>{0xFF112233u, driver->getClearColor().color}));

  // The list was emptied; without entries nothing is drawn.
  log.clear();
  smgr->renderShadowReceiverTargets();
  EXPECT_TRUE(log.empty());
  smgr->removeShadowReceiverTarget(target.get());
  smgr->removeShadowReceiverTargetFor(nullptr);
  // The receiver is registered again, so there are entries to draw. The silence that follows is
  // due to the removed target and not to an empty list.
  smgr->preRegisterSceneNodes(nullptr);
  log.clear();
  smgr->renderShadowReceiverTargets();
  EXPECT_TRUE(log.empty());
}

// The batch-compile driver is there from construction, its buffers sized by
// the video driver's creation parameters (a default record without a device).
TEST(SceneManagerConstruction, TheBatchDriverIsSizedFromTheCreationParameters)
{
  // The working directory belongs to the whole process. It is saved here and restored at the end,
  // so that relative paths in later tests mean the same as before.
  char savedDir[PATH_MAX] = {};
  ASSERT_NE(getcwd(savedDir, sizeof savedDir), nullptr);
  {
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> loose(new testsupport::CRecordingVideoDriver({64, 64}), false);
    CSceneManager* manager = new CSceneManager(loose.get());
    ASSERT_NE(manager->getBatchDriver(), nullptr);
    // This driver was made without a device, so the default sizes apply. The device below is given
    // different ones, which shows that its creation parameters are really read.
    EXPECT_EQ(manager->getBatchDriver()->getVertexCapacity(), 0x200000u);
    EXPECT_EQ(manager->getBatchDriver()->getIndexCapacity(), 0x40000u);
    // The last query a deriving manager may replace answers 0 here.
    EXPECT_EQ(manager->getReservedQuery(), 0u);
    manager->drop();

    SDeviceCreationParameters params;
    params.DriverType = 0;
    params.WindowSize = {64, 64};
    params.BatchCompileVertexBytes = 0x1000;
    params.BatchCompileIndexBytes = 0x300;
    IDevice* device = createDeviceFromParameters(params);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->getVideoDriver(), nullptr);
    manager = new CSceneManager(device->getVideoDriver());
    EXPECT_EQ(manager->getBatchDriver()->getVertexCapacity(), 0x1000u);
    EXPECT_EQ(manager->getBatchDriver()->getIndexCapacity(), 0x300u);
    // The manager works with the device's video driver, so it is released before the device.
    manager->drop();
    device->drop();
  }
  ASSERT_EQ(chdir(savedDir), 0);
}

TEST_F(SceneManagerTest, CopiesShareTheMeshCacheAndMayCloneTheGraph)
{
  add("a");
  smgr->getRootSceneNode()->setName("level");
  CSceneManager* empty = smgr->createSceneManagerCopy(false);
  EXPECT_TRUE(empty->getRootSceneNode()->getChildren().empty());
  // Both managers use one mesh cache, so a mesh loaded through either is found by the other.
  // Dropping the copy must leave the cache intact for the manager that remains.
  EXPECT_EQ(empty->getMeshCache(), smgr->getMeshCache());
  empty->drop();
  CSceneManager* full = smgr->createSceneManagerCopy(true);
  ISceneNode* root = full->getRootSceneNode();
  EXPECT_EQ(root->getType(), makeSceneNodeTypeCode('s', 'm', 'g', 'r'));
  EXPECT_STREQ(root->getName(), "level");
  ASSERT_EQ(root->getChildren().size(), 1u);
  // The cloned child has to name the copy as its manager, or it would register its entries with
  // the original.
  EXPECT_EQ(root->getChildren().front()->getSceneManager(), full);
  full->drop();
}

} // namespace
