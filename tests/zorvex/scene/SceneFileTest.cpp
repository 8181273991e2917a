// The default factories and scene files.
#include <gtest/gtest.h>

#include "SceneManagerTestTypes.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/ISceneNodeFactory.h"
#include "zorvex/scene/ISceneUserDataCallback.h"

namespace {

using namespace scenetest;
using SceneFileTest = TSceneManagerFixture<>;

TEST_F(SceneFileTest, NodeFactoryNamesAndCodes)
{
  ISceneNodeFactory* factory = smgr->getSceneNodeFactory(0);
  ASSERT_NE(factory, nullptr);
  // The position in this array is the factory index, so reordering the factory's types breaks the
  // test just as renaming one does.
  const char* const names[] = {"cube",  "sphere", "text",   "terrain", "skyBox", "shadowVolume",
                               "mesh",  "light",  "empty",  "dummyTransformation", "camera",
                               "billBoard", "animatedMesh", "particleSystem", "cameraMaya", "cameraFPS"};
  ASSERT_EQ(factory->getNodeTypeCount(), 16u);
  for (u32 i = 0; i < 16; ++i)
    EXPECT_STREQ(factory->getNodeTypeNameByIndex(i), names[i]);
  // The sixteen types use indices 0 to 15. An index past the end gives the unknown type and a null
  // name.
  EXPECT_EQ(factory->getNodeType(16), ESNT_UNKNOWN);
  EXPECT_EQ(factory->getNodeTypeNameByIndex(16), nullptr);
  EXPECT_STREQ(smgr->getSceneNodeTypeName(makeSceneNodeTypeCode('s', 'h', 'd', 'w')), "shadowVolume");
  // The type has a code and a name but cannot be created by name alone. The next two lines show
  // that names match exactly, with no case folding or trimming, and the empty root shows that a
  // failed attempt attaches nothing.
  EXPECT_EQ(smgr->addSceneNodeByTypeName("shadowVolume"), nullptr);
  EXPECT_EQ(smgr->addSceneNodeByTypeName("Empty"), nullptr);
  EXPECT_EQ(smgr->addSceneNodeByTypeName("empty "), nullptr);
  EXPECT_TRUE(smgr->getRootSceneNode()->getChildren().empty());

  ISceneNodeAnimatorFactory* animators = smgr->getSceneNodeAnimatorFactory(0);
  EXPECT_EQ(animators->getAnimatorTypeCount(), 9u);
  EXPECT_STREQ(animators->getAnimatorTypeNameByIndex(3), "rotation");
  // Nine animator types use indices 0 to 8. Past the end the type query answers 10 and the name
  // query answers null.
  EXPECT_EQ(animators->getAnimatorType(9), 10u);
  EXPECT_EQ(smgr->getSceneNodeAnimatorTypeName(9), nullptr);
  EXPECT_STREQ(smgr->getSceneNodeAnimatorTypeName(8), "cameraMaya");
  CDrawNode* target = add("target");
  // An unknown animator name gives null and leaves the target's animator list untouched.
  EXPECT_EQ(animators->createAnimatorByName("spin", target), nullptr);
  EXPECT_TRUE(target->getAnimators().empty());
}

TEST_F(SceneFileTest, CreatedNodesBelongToTheirParentAndCamerasBecomeActive)
{
  ISceneNode* cube = smgr->addSceneNodeByTypeName("cube");
  ASSERT_NE(cube, nullptr);
  // The only reference belongs to the parent, so the result of addSceneNodeByTypeName() is
  // borrowed and must not be dropped by the caller.
  EXPECT_EQ(cube->getReferenceCount(), 1);
  EXPECT_EQ(cube->getParent(), smgr->getRootSceneNode());
  EXPECT_EQ(cube->getMaterialCount(), 1u);

  // With a null parent the factory's result belongs to the caller alone, hence the drop below.
  ISceneNode* loose = smgr->getSceneNodeFactory(0)->createSceneNode(makeSceneNodeTypeCode('l', 'g', 'h', 't'), nullptr);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->getParent(), nullptr);
  EXPECT_EQ(loose->getReferenceCount(), 1);
  loose->drop();

  ISceneNode* first = smgr->addSceneNodeByTypeName("camera");
  // Each camera added by type name takes over as the active one, so the second replaces the first.
  EXPECT_EQ(smgr->getActiveCamera(), first);
  ISceneNode* fps = smgr->addSceneNodeByTypeName("cameraFPS");
  EXPECT_EQ(smgr->getActiveCamera(), fps);
  EXPECT_EQ(static_cast<CCameraSceneNode*>(fps)->getTarget(), core::vector3df(0.f, 0.f, 100.f));
  for (const char* name : {"empty", "dummyTransformation", "mesh", "sphere", "billBoard", "animatedMesh", "light"})
    EXPECT_NE(smgr->addSceneNodeByTypeName(name), nullptr) << name;
}

// One class serves both directions: saving asks it for user data, and loading reports to it. Only
// names are recorded, which makes the order of the calls visible in the two lists.
class CUserData : public ISceneUserDataCallback
{
public:
  void onNodeCreated(ISceneNode* node) override { Created.push_back(node->getName()); }
  void onUserDataRead(ISceneNode* node, io::IAttributes* data) override
  {
    Read.push_back(std::string(node->getName()) + "=" + std::to_string(data->getInt("Score")));
  }
  // Only "group" has user data; null for the other nodes means that none is stored, so loading
  // calls onUserDataRead() just once. The new attributes are returned with their creation
  // reference, and nothing here drops them.
  io::IAttributes* createUserData(ISceneNode* node) override
  {
    if (std::string(node->getName()) != "group")
      return nullptr;
    io::IAttributes* data = new io::CAttributes();
    data->addInt("Score", 42);
    return data;
  }
  std::vector<std::string> Created;
  std::vector<std::string> Read;
};

TEST_F(SceneFileTest, SaveAndLoadRoundTrip)
{
  testsupport::TempDir dir;
  const std::string file = dir.file("scene.zov");
  smgr->getRootSceneNode()->setName("level");
  smgr->setAmbientLight(video::SColorf(0.5f, 0.25f, 0.125f, 1.f));
  ISceneNode* group = smgr->addSceneNodeByTypeName("empty");
  group->setName("group");
  group->setPosition(core::vector3df(1.f, 2.f, 3.f));
  CLightSceneNode* light = static_cast<CLightSceneNode*>(smgr->addSceneNodeByTypeName("light", group));
  light->setName("lamp");
  light->getLight()->Radius = 7.f;
  ISceneNode* debug = smgr->addSceneNodeByTypeName("empty");
  debug->setIsDebugObject(true);
  // This node is not marked as a debug object itself. It is left out of the file because saving
  // skips the whole subtree below its marked parent.
  smgr->addSceneNodeByTypeName("empty", debug)->setName("under debug");
  CDrawNode* unknown = add("unknown");
  // No factory knows this type code. The node cannot be created again on loading, which logs a
  // message and carries on with the rest of the file.
  unknown->Type = makeSceneNodeTypeCode('x', 'x', 'x', 'x');

  CUserData saved;
  ASSERT_TRUE(smgr->saveScene(file.c_str(), &saved));

  // Loading into a second manager ensures that everything found there came from the file and not
  // from the graph that was saved.
  CSceneManager* other = new CSceneManager(driver.get(), fileSystem);
  testsupport::RecordingLogger logger;
  CUserData loaded;
  EXPECT_TRUE(other->loadScene(file.c_str(), &loaded));
  EXPECT_STREQ(other->getRootSceneNode()->getName(), "level");
  EXPECT_EQ(other->getAmbientLight().g, 0.25f);
  ISceneNode* groupCopy = other->getSceneNodeFromName("group");
  ASSERT_NE(groupCopy, nullptr);
  EXPECT_EQ(groupCopy->getPosition(), core::vector3df(1.f, 2.f, 3.f));
  ISceneNode* lampCopy = other->getSceneNodeFromName("lamp");
  ASSERT_NE(lampCopy, nullptr);
  EXPECT_EQ(lampCopy->getParent(), groupCopy);
  EXPECT_EQ(static_cast<CLightSceneNode*>(lampCopy)->getLight()->Radius, 7.f);
  EXPECT_EQ(other->getSceneNodeFromName("under debug"), nullptr);
  EXPECT_EQ(other->getSceneNodeFromName("unknown"), nullptr);
  EXPECT_TRUE(logger.has("Could not create scene node of unknown type: ", ELL_INFORMATION));
  EXPECT_EQ(loaded.Read, (std::vector<std::string>{"group=42"}));
  // A node is reported once its subtree has been read, so children come before their parents and
  // the root comes last.
  EXPECT_EQ(loaded.Created, (std::vector<std::string>{"lamp", "group", "level"}));
  // Of the three nodes saved under the root only "group" arrives: the debug node was not written,
  // and the unknown one could not be created.
  EXPECT_EQ(other->getRootSceneNode()->getChildren().size(), 1u);

  // Loading adds to the graph.
  EXPECT_TRUE(other->loadScene(file.c_str()));
  EXPECT_EQ(other->getRootSceneNode()->getChildren().size(), 2u);
  other->drop();
}

// A copy whose graph was cloned keeps a scene root: a scene file read into
// it sets the scene's name and ambient light and leaves the root at the
// origin, unscaled and visible.
TEST_F(SceneFileTest, AFileLoadedIntoACloningCopyReachesItsSceneRoot)
{
  testsupport::TempDir dir;
  const std::string file = dir.file("scene.zov");
  smgr->getRootSceneNode()->setName("level");
  smgr->setAmbientLight(video::SColorf(0.5f, 0.25f, 0.125f, 1.f));
  smgr->addSceneNodeByTypeName("empty")->setName("group");
  ASSERT_TRUE(smgr->saveScene(file.c_str()));

  CSceneManager* copy = smgr->createSceneManagerCopy(true);
  ISceneNode* root = copy->getRootSceneNode();
  ASSERT_EQ(root->getChildren().size(), 1u);
  // Cloned nodes are bound to the copy and not to the manager they were cloned from.
  EXPECT_EQ(root->getChildren().front()->getSceneManager(), copy);
  EXPECT_TRUE(copy->loadScene(file.c_str()));
  // The root is fetched again so that the checks apply to whichever root the copy holds after the
  // load.
  root = copy->getRootSceneNode();
  EXPECT_EQ(copy->getAmbientLight().g, 0.25f);
  EXPECT_STREQ(root->getName(), "level");
  EXPECT_TRUE(root->isVisible());
  EXPECT_EQ(root->getScale(), core::vector3df(1.f, 1.f, 1.f));
  // One child comes from cloning and one from the file, because loading adds to the graph and does
  // not replace it.
  EXPECT_EQ(root->getChildren().size(), 2u);
  copy->drop();
}

// A file that ends inside its elements keeps what it created, and the
// callback hears of every node created, the cut ones too.
TEST_F(SceneFileTest, AFileCutShortStillReportsItsNodesCreated)
{
  testsupport::TempDir dir;
  const std::string file = dir.file("cut.zov");
  // The text stops with both nodes and the scene element still open.
  ASSERT_TRUE(testsupport::WriteFile(
      file, std::string("<zov_scene><node type=\"empty\"><attributes><string name=\"Name\" value=\"outer\" />"
                        "</attributes><node type=\"empty\"><attributes><string name=\"Name\" value=\"inner\" />"
                        "</attributes>")));
  // The file gives the scene no name, so the root keeps this one and can be recognised in the
  // callback's list.
  smgr->getRootSceneNode()->setName("level");
  CUserData loaded;
  EXPECT_FALSE(smgr->loadScene(file.c_str(), &loaded));
  // The load fails, yet each node is still reported from the inside out, and the root is reported
  // after them.
  EXPECT_EQ(loaded.Created, (std::vector<std::string>{"inner", "outer", "level"}));
  ISceneNode* inner = smgr->getSceneNodeFromName("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(inner->getParent()->getName(), "outer");
}

TEST_F(SceneFileTest, LoadingHandWrittenFiles)
{
  testsupport::TempDir dir;
  // Children is the expected number of nodes directly under the root. A null Message means that
  // the log is not checked for that case.
  struct SCase
  {
    const char* Name;
    const char* Text;
    bool Result;
    u32 Children;
    const char* Message;
  };
  // An unknown element is passed through: the node inside "wrapper" still ends up under the root.
  // An unknown node type is different, as its children are skipped with it; otherwise the "teapot"
  // case would count two. The cut file returns false but keeps the one node it had created.
  const SCase cases[] = {
      {"nested in unknown",
       "<zov_scene><wrapper><node type=\"empty\"><attributes><string name=\"Name\" value=\"inner\" />"
       "</attributes></node></wrapper></zov_scene>",
       true, 1, "Found unknown element in zorvex scene file: wrapper"},
      {"materials ignored",
       "<zov_scene><node type=\"mesh\"><materials><attributes><int name=\"x\" value=\"1\" /></attributes>"
       "</materials></node></zov_scene>",
       true, 1, nullptr},
      {"unknown type skips children",
       "<zov_scene><node type=\"teapot\"><node type=\"empty\" /></node><node type=\"empty\"></node></zov_scene>",
       true, 1, "Could not create scene node of unknown type: teapot"},
      {"cut short", "<zov_scene><node type=\"empty\"><attributes></attributes>", false, 1, nullptr},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Loading adds to the existing graph, so without this the child counts would include nodes
    // from earlier cases.
    smgr->clear();
    const std::string file = dir.file("case.zov");
    ASSERT_TRUE(testsupport::WriteFile(file, std::string(c.Text)));
    testsupport::RecordingLogger logger;
    EXPECT_EQ(smgr->loadScene(file.c_str()), c.Result);
    EXPECT_EQ(smgr->getRootSceneNode()->getChildren().size(), c.Children);
    if (c.Message) {
      EXPECT_TRUE(logger.has(c.Message, ELL_INFORMATION));
    }
  }
  EXPECT_NE(smgr->getSceneNodeFromName("inner"), smgr->getRootSceneNode());

  testsupport::RecordingLogger logger;
  EXPECT_FALSE(smgr->loadScene(dir.file("missing.zov").c_str()));
  EXPECT_TRUE(logger.has("Unable to open scene file: " + dir.file("missing.zov"), ELL_ERROR));
  // A null file is refused with a result of false and an error, the same outcome as for a name
  // that cannot be opened.
  EXPECT_FALSE(smgr->loadScene(static_cast<io::IReadFile*>(nullptr)));
  EXPECT_TRUE(logger.has("Unable to open scene file", ELL_ERROR));
}

} // namespace
