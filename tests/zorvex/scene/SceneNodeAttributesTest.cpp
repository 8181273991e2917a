/*
 * Exercises a scene node's services around its own data: writing to and reading from attribute
 * containers, searching a subtree, cloning, and printing a debug tree. The attribute tests send
 * values through a container and compare what a second node holds afterwards. The search tests
 * share one small tree, built anew by the fixture for each test. The clone and dump tests build
 * their own nodes and compare counts, event logs or captured output. Reference counts matter
 * throughout: adopt takes over the creation reference, while addNew leaves the parent as the only
 * owner.
 */
#include <gtest/gtest.h>

#include <string>

#include "SceneTestTypes.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/ITriangleSelector.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::CRecordingAnimator;
using scenetest::addNew;
using scenetest::adopt;
using scenetest::CTestNode;
using scenetest::EventLog;

namespace {

// Collects the names by index, so a comparison checks the order in which they were written as well
// as their presence.
std::vector<std::string> attributeNames(io::IAttributes& attributes)
{
  std::vector<std::string> names;
  for (u32 i = 0; i < attributes.getAttributeCount(); ++i)
    names.push_back(attributes.getAttributeName(s32(i)));
  return names;
}

// Puts a space after each name, the last included, so an expected text has to end in a space too.
std::string names(const ISceneNode::SceneNodeArray& nodes)
{
  std::string text;
  for (ISceneNode* node : nodes)
    text += std::string(node->getName()) + " ";
  return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Attributes

TEST(SceneNodeAttributes, EditorOptionsAddTwoAttributes)
{
  const std::vector<std::string> common = {"Name", "Id", "Position", "Rotation", "Scale", "Visible",
                                           "AutomaticCulling", "IsDebugObject"};
  std::vector<std::string> editor = common;
  editor.insert(editor.end(), {"Camera Offset", "Rendering Layer"});

  io::SAttributeReadWriteOptions flags3{3};
  // 3 contains the bit of 2 as well, yet it expects the common list. A plain test for bit 2 would
  // therefore fail the middle case.
  io::SAttributeReadWriteOptions flags2{2};
  struct Case
  {
    const char* name;
    io::SAttributeReadWriteOptions* options;
    const std::vector<std::string>* expected;
  };
  const Case cases[] = {{"no options", nullptr, &common}, {"flags 3", &flags3, &common}, {"flags 2", &flags2, &editor}};
  auto node = adopt(new CTestNode("node"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new container per case keeps the names of an earlier pass out of the list.
    auto attributes = adopt(new io::CAttributes);
    node->serializeAttributes(attributes.get(), c.options);
    EXPECT_EQ(attributeNames(*attributes), *c.expected);
  }
}

TEST(SceneNodeAttributes, RoundTripRestoresTheNode)
{
  // The quaternion has unit length (0.36 + 0.64 = 1), so normalising it changes nothing beyond
  // rounding. The rotation is compared with a tolerance below, the other values exactly.
  auto source = adopt(new CTestNode("Lamp", nullptr, 42, {1, 2, 3}, {0.f, 0.6f, 0.f, 0.8f}, {2, 2, 2}));
  source->setVisible(false);
  source->setIsDebugObject(true);
  source->setAutomaticCulling(EAC_FRUSTUM_SPHERE);
  source->setCameraOffset(2.5f);
  source->setRenderingLayer(7);
  // The editor-only values need these options on both sides, so the same object serves writing and
  // reading.
  io::SAttributeReadWriteOptions editor{2};
  auto attributes = adopt(new io::CAttributes);
  source->serializeAttributes(attributes.get(), &editor);

  auto target = adopt(new CTestNode("other"));
  target->deserializeAttributes(attributes.get(), &editor);
  EXPECT_STREQ(target->getName(), "Lamp");
  EXPECT_EQ(target->getID(), 42);
  EXPECT_EQ(target->getPosition(), core::vector3df(1, 2, 3));
  EXPECT_TRUE(target->getRotation().equals(core::quaternion(0.f, 0.6f, 0.f, 0.8f)));
  EXPECT_EQ(target->getScale(), core::vector3df(2, 2, 2));
  EXPECT_FALSE(target->isVisible());
  EXPECT_TRUE(target->isDebugObject());
  EXPECT_EQ(target->getAutomaticCulling(), EAC_FRUSTUM_SPHERE);
  EXPECT_EQ(target->getCameraOffset(), 2.5f);
  EXPECT_EQ(target->getRenderingLayer(), 7);
  // The absolute matrix is ready when reading returns.
  EXPECT_EQ(target->getAbsolutePosition(), core::vector3df(1, 2, 3));

  // Without editor options the editor-only values stay as they were.
  auto plain = adopt(new CTestNode("plain"));
  // The container still holds 2.5 and 7 for the editor-only values. Starting from 1 makes an
  // unwanted read visible.
  plain->setCameraOffset(1.f);
  plain->deserializeAttributes(attributes.get(), nullptr);
  EXPECT_EQ(plain->getCameraOffset(), 1.f);
  EXPECT_EQ(plain->getRenderingLayer(), 0);

  // Null containers change nothing.
  plain->serializeAttributes(nullptr, nullptr);
  plain->deserializeAttributes(nullptr, nullptr);
  // The 42 came from the container in the previous read, so a null read that reset the node would
  // show here.
  EXPECT_EQ(plain->getID(), 42);
}

TEST(SceneNodeAttributes, EulerRotationInDegrees)
{
  struct Case
  {
    core::vector3df degrees;
    core::quaternion expected;
  };
  // A turn by an angle stores the sine and cosine of half of it: 90 degrees about X gives sin 45 =
  // cos 45 = 0.7071068 in X and W, and 180 degrees about Y gives sin 90 = 1 in Y and cos 90 = 0 in
  // W.
  const Case cases[] = {
      {{90, 0, 0}, {0.7071068f, 0.f, 0.f, 0.7071068f}},
      {{0, 0, 0}, {0.f, 0.f, 0.f, 1.f}},
      {{0, 180, 0}, {0.f, 1.f, 0.f, 0.f}},
  };
  for (const Case& c : cases) {
    auto attributes = adopt(new io::CAttributes);
    // The rotation goes in as a vector of three angles and is the only attribute present; reading
    // has to turn it into a quaternion.
    attributes->addVector3d("Rotation", c.degrees);
    auto node = adopt(new CTestNode("n"));
    node->deserializeAttributes(attributes.get(), nullptr);
    // The tolerance is needed because float sines and cosines miss values such as cos 90 = 0 by a
    // tiny amount.
    EXPECT_TRUE(node->getRotation().equals(c.expected, 1e-6f))
        << node->getRotation().X << " " << node->getRotation().Y << " " << node->getRotation().Z << " "
        << node->getRotation().W;
  }
}

TEST(SceneNodeAttributes, AutomaticCullingNamesBothWays)
{
  struct Case
  {
    s32 mode;
    const char* name;
  };
  const Case cases[] = {{EAC_OFF, "false"},
                        {EAC_BOX, "box"},
                        {EAC_FRUSTUM_BOX, "frustum_box"},
                        {EAC_FRUSTUM_SPHERE, "frustum_sphere"},
                        {EAC_FRUSTUM_BOX_3, "frustum_box_3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = adopt(new CTestNode("n"));
    node->setAutomaticCulling(c.mode);
    auto attributes = adopt(new io::CAttributes);
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(attributes->getEnum("AutomaticCulling"), c.name);

    auto read = adopt(new CTestNode("r"));
    // Starting from EAC_BOX lets the EAC_OFF case prove that "false" is stored as a mode and not
    // skipped.
    read->setAutomaticCulling(EAC_BOX);
    read->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(read->getAutomaticCulling(), c.mode);
  }

  // A value that is no mode is written "false"; unknown and missing names read 0.
  auto odd = adopt(new CTestNode("n"));
  // Such a value does not survive a round trip: it is written as "false", which reads back as
  // EAC_OFF.
  odd->setAutomaticCulling(3);
  auto attributes = adopt(new io::CAttributes);
  odd->serializeAttributes(attributes.get(), nullptr);
  EXPECT_STREQ(attributes->getEnum("AutomaticCulling"), "false");

  // The null entry stands for a container without the attribute. It needs the cast because the
  // list's element type is deduced, and a bare nullptr has a type of its own.
  for (const char* stored : {"sphere", static_cast<const char*>(nullptr)}) {
    auto in = adopt(new io::CAttributes);
    if (stored)
      in->addString("AutomaticCulling", stored);
    auto node = adopt(new CTestNode("n"));
    // A mode other than 0 beforehand shows that a missing or unknown name resets the node instead
    // of leaving it alone.
    node->setAutomaticCulling(EAC_BOX);
    node->deserializeAttributes(in.get(), nullptr);
    EXPECT_EQ(node->getAutomaticCulling(), EAC_OFF);
  }
}

// ---------------------------------------------------------------------------
// Searches

namespace {
// The two wheels share name and type but differ in uid and depth, so a result tells which one was
// reached. The raw pointers stay valid as long as root lives, since the parents own the nodes.
class SceneNodeSearch : public ::testing::Test
{
protected:
  // root
  //   wheel (uid "W1", type 'whel')
  //     Hub
  //   body (sid "shell")
  //     wheel (uid "w2", type 'whel')
  //   tail
  void SetUp() override
  {
    CTestNode* wheel = addNew(root.get(), "wheel");
    wheel->Uid = "W1";
    wheel->Type = WheelType;
    addNew(wheel, "Hub");
    CTestNode* body = addNew(root.get(), "body");
    body->Sid = "shell";
    CTestNode* secondWheel = addNew(body, "wheel");
    secondWheel->Uid = "w2";
    secondWheel->Type = WheelType;
    addNew(root.get(), "tail");
    firstWheel = wheel;
    // The local variables hide the members of the same name, so these two assignments need this->.
    this->secondWheel = secondWheel;
    this->body = body;
  }

  static constexpr u32 WheelType = makeSceneNodeTypeCode('w', 'h', 'e', 'l');
  boost::intrusive_ptr<CTestNode> root = adopt(new CTestNode("root"));
  CTestNode* firstWheel = nullptr;
  CTestNode* secondWheel = nullptr;
  CTestNode* body = nullptr;
};
} // namespace

TEST_F(SceneNodeSearch, FirstPreOrderMatchIgnoringCase)
{
  struct Case
  {
    const char* name;
    ISceneNode* found;
  };
  // The start node itself takes part in the search, and a null name gives null instead of matching
  // a node.
  const Case byName[] = {{"ROOT", root.get()}, {"Wheel", firstWheel}, {"hub", firstWheel->getChildren().front()},
                         {"Body", body},       {"nothing", nullptr},  {nullptr, nullptr}};
  for (const Case& c : byName)
    EXPECT_EQ(root->getSceneNodeFromName(c.name), c.found) << (c.name ? c.name : "null");

  // A search covers only the subtree of its start node, so from body the nested wheel is found
  // although the other one comes first under root.
  EXPECT_EQ(body->getSceneNodeFromName("wheel"), secondWheel);
  EXPECT_EQ(root->getSceneNodeFromUID("W2"), secondWheel);
  EXPECT_EQ(root->getSceneNodeFromUID("w1"), firstWheel);
  EXPECT_EQ(root->getSceneNodeFromUID(nullptr), nullptr);
  EXPECT_EQ(root->getSceneNodeFromSID("SHELL"), body);
  EXPECT_EQ(root->getSceneNodeFromSID(nullptr), nullptr);
  EXPECT_EQ(root->getSceneNodeFromType(WheelType), firstWheel);
  EXPECT_EQ(body->getSceneNodeFromType(WheelType), secondWheel);
  EXPECT_EQ(root->getSceneNodeFromType(makeSceneNodeTypeCode('n', 'o', 'n', 'e')), nullptr);
}

TEST_F(SceneNodeSearch, AnyTypeMatchesFromTheStartNode)
{
  // ESNT_ANY matches each node it meets, so the first match is the node where the search starts.
  EXPECT_EQ(body->getSceneNodeFromType(ESNT_ANY), body);
  ISceneNode::SceneNodeArray all;
  root->getSceneNodesFromType(ESNT_ANY, all);
  // Hub comes before body, which shows that a child's subtree is finished before its next sibling;
  // a level-by-level walk would list body and tail first.
  EXPECT_EQ(names(all), "root wheel Hub body wheel tail ");
  ISceneNode::SceneNodeArray wheels;
  root->getSceneNodesFromType(WheelType, wheels);
  // The outer parentheses keep the preprocessor from splitting the braced list at its comma into
  // two macro arguments.
  EXPECT_EQ(wheels, (ISceneNode::SceneNodeArray{firstWheel, secondWheel}));
}

TEST(SceneNodeTypeCode, FirstCharacterInTheLowestByte)
{
  // Read from the lowest byte up, 75 6E 6B 6E are the characters u, n, k, n, the same text the
  // dump prints as the type.
  EXPECT_EQ(ESNT_UNKNOWN, 0x6E6B6E75u);
  auto node = adopt(new CTestNode("n"));
  // The qualified call bypasses virtual dispatch, so the answer is the one from ISceneNode
  // whatever CTestNode returns.
  EXPECT_EQ(node->ISceneNode::getType(), ESNT_UNKNOWN);
}

// ---------------------------------------------------------------------------
// Cloning

TEST(SceneNodeClone, CopiesMembersAndCloneableChildrenAndAnimators)
{
  EventLog log;
  auto source = adopt(new CTestNode("source", &log, 9, {1, 2, 3}, {0.f, 0.f, 0.6f, 0.8f}, {1, 2, 1}));
  auto selector = adopt(new scenetest::CEmptySelector);
  source->setTriangleSelector(selector.get());
  source->setAutomaticCulling(EAC_FRUSTUM_BOX);
  source->setVisible(false);
  // User data, camera offset, rendering layer and the attachment below get values here so that the
  // copy can be seen not to take them over.
  source->setUserData(&log);
  source->setCameraOffset(3.f);
  source->setRenderingLayer(4);
  addNew(source.get(), "kept");
  addNew(source.get(), "dropped")->Cloneable = false;
  addNew(source.get(), "kept too");
  // The temporary pointer lets go at the end of the statement, which leaves the node as the
  // animator's only owner.
  source->addAnimator(adopt(new CRecordingAnimator("copied", &log)).get());
  auto fixed = adopt(new CRecordingAnimator("fixed", &log));
  fixed->Cloneable = false;
  source->addAnimator(fixed.get());
  source->addAttachment(adopt(new CRecordingAnimator("attached", &log)).get());
  // Adding animators has already logged events; clearing leaves just those caused by cloning.
  log.clear();

  // The caller owns the reference that clone returns, so adopt takes it over without adding one.
  auto copy = adopt(static_cast<CTestNode*>(source->clone()));
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->getName(), "source");
  EXPECT_EQ(copy->getID(), 9);
  EXPECT_EQ(copy->getPosition(), source->getPosition());
  EXPECT_EQ(copy->getRotation(), source->getRotation());
  EXPECT_EQ(copy->getScale(), source->getScale());
  EXPECT_EQ(copy->getAbsoluteTransformation(), source->getAbsoluteTransformation());
  EXPECT_EQ(copy->getTriangleSelector(), selector.get());
  // One reference each for the local pointer, the source and the copy.
  EXPECT_EQ(selector->getReferenceCount(), 3);
  EXPECT_EQ(copy->getAutomaticCulling(), EAC_FRUSTUM_BOX);
  EXPECT_EQ(copy->flags(), source->flags());
  EXPECT_EQ(copy->getUserData(), nullptr);
  EXPECT_EQ(copy->getCameraOffset(), 0.f);
  EXPECT_EQ(copy->getRenderingLayer(), 0);
  EXPECT_TRUE(copy->getAttachments().empty());

  std::vector<std::string> childNames;
  for (ISceneNode* child : copy->getChildren()) {
    childNames.push_back(child->getName());
    EXPECT_EQ(child->getParent(), copy.get());
    // A count of 2 would mean that cloning kept its creation reference after handing the child to
    // the copy.
    EXPECT_EQ(child->getReferenceCount(), 1);
  }
  EXPECT_EQ(childNames, (std::vector<std::string>{"kept", "kept too"}));
  ASSERT_EQ(copy->getAnimators().size(), 1u);
  EXPECT_EQ(static_cast<CRecordingAnimator*>(copy->getAnimators()[0])->Tag, "copied'");
  EXPECT_EQ(copy->getAnimators()[0]->getReferenceCount(), 1);
  // The copy has the source's name, so the bind entry reads "source". Neither the uncloneable
  // animator nor the attachment is bound to the copy.
  EXPECT_EQ(log, (EventLog{"bind copied' source"}));
}

// ---------------------------------------------------------------------------
// The debug dump

TEST(SceneNodeDump, LinesPerNodeDownToTheMaximumDepth)
{
  auto root = adopt(new CTestNode("root"));
  root->Uid = "r1";
  root->Sid = "top";
  CTestNode* child = addNew(root.get(), "child");
  child->Type = makeSceneNodeTypeCode('c', 'u', 'b', 'e');
  addNew(child, "leaf");

  struct Case
  {
    s32 maxDepth;
    std::string expected;
  };
  // The maximum counts levels: 1 prints the node alone, 2 adds its children, and 0 sets no limit.
  // Each level is indented by one more space.
  const Case cases[] = {
      {1, "uid=r1 name=root scope=top type=unkn\n"},
      {2, "uid=r1 name=root scope=top type=unkn\n uid= name=child scope= type=cube\n"},
      {0, "uid=r1 name=root scope=top type=unkn\n uid= name=child scope= type=cube\n"
          "  uid= name=leaf scope= type=unkn\n"},
  };
  for (const Case& c : cases) {
    // Only one capture of the output can be open at a time, so each must be ended by
    // GetCapturedStdout before the next begins.
    testing::internal::CaptureStdout();
    root->dumpTree(0, c.maxDepth);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << "maximum depth " << c.maxDepth;
  }

  testing::internal::CaptureStdout();
  // The first argument is the depth of the start node. At depth 1 with a maximum of 1 the limit is
  // already reached, so not even the node itself is printed.
  root->dumpTree(1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SceneNodeDump, LongLinesAreCut)
{
  const std::string longName(300, 'x');
  auto node = adopt(new CTestNode(longName.c_str()));
  testing::internal::CaptureStdout();
  node->dumpTree(2, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // 256 characters include the newline. Two spaces and "uid= name=" take 12, which leaves room for
  // 243 of the 300 x's and none for scope and type.
  ASSERT_EQ(out.size(), 256u);
  EXPECT_EQ(out.substr(0, 17), "  uid= name=xxxxx");
  EXPECT_EQ(out.back(), '\n');

  // Format characters in names are printed as they are.
  auto odd = adopt(new CTestNode("%s%n"));
  testing::internal::CaptureStdout();
  odd->dumpTree(0, 0);
  // The name has to travel as an argument: inside a format string, %s and %n would ask for
  // arguments that do not exist.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "uid= name=%s%n scope= type=unkn\n");
}
