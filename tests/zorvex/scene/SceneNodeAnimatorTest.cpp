/*
 * Checks how a scene node binds, runs and releases its animators and attachments, and how an
 * animator passes clip calls to its time controller. The tests read two kinds of evidence: an
 * event log shared by the node and its animators, which fixes the order of callbacks, and
 * reference counts, which show who still holds an object. Each count includes the one reference
 * held by the test's own pointer. A small two-clip timeline stands behind the clip calls and
 * remembers the index last selected.
 */
#include <gtest/gtest.h>

#include "SceneTestTypes.h"
#include "zorvex/scene/ITimelineController.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::CRecordingAnimator;
using scenetest::adopt;
using scenetest::CTestNode;
using scenetest::EventLog;

namespace {

// A timeline with two named clips that records the clip selected.
class CClipTimeline : public ITimelineController
{
public:
  void setCurrentClip(s32 index) override { Current = index; }
  s32 setCurrentClip(const char* name) override
  {
    const s32 index = getClipIndex(name);
    // An unknown name leaves Current as it was, so selecting "missing" after "run" keeps 1 and
    // returns -1.
    if (index >= 0)
      setCurrentClip(index);
    return index;
  }
  s32 getClipIndex(const char* name) override
  {
    // The null test must come first, since building a std::string from a null pointer is
    // undefined.
    if (name && std::string(name) == "idle")
      return 0;
    if (name && std::string(name) == "run")
      return 1;
    return -1;
  }
  s32 getClipCount() override { return 2; }
  s32 getClipStart(s32) override { return 0; }
  s32 getClipEnd(s32) override { return 0; }
  s32 getClipLength(s32) override { return 0; }
  s32 getCurrentClipStart() override { return 0; }
  s32 getCurrentClipEnd() override { return 0; }
  s32 getCurrentClipLength() override { return 0; }
  s32 getCurrentClipIndex() override { return Current; }
  const char* getClipName(s32) override { return ""; }
  void setLoop(bool) override {}
  void setRange(s32, s32, bool) override {}

  // Starts at -1, outside the valid indices 0 and 1, so an untouched timeline differs from one set
  // to clip 0.
  s32 Current = -1;
};

} // namespace

TEST(SceneNodeAnimator, AddedTwiceRunsTwiceAndRemovalTakesTheFirst)
{
  EventLog log;
  auto node = adopt(new CTestNode("node", &log));
  auto a = adopt(new CRecordingAnimator("a", &log));
  auto b = adopt(new CRecordingAnimator("b", &log));
  node->addAnimator(a.get());
  node->addAnimator(b.get());
  node->addAnimator(a.get());
  node->addAnimator(nullptr);
  EXPECT_EQ(log, (EventLog{"bind a node", "bind b node", "bind a node"}));
  // One reference from the test plus one for each of the two list entries gives 3; the null add
  // changed nothing.
  EXPECT_EQ(a->getReferenceCount(), 3);

  log.clear();
  node->onAnimate(10);
  EXPECT_EQ(log, (EventLog{"animate a node 10", "animate b node 10", "animate a node 10"}));

  log.clear();
  node->removeAnimator(a.get());
  EXPECT_EQ(log, (EventLog{"unbind a node"}));
  // Only the first match goes and the rest keep their order: a, b, a becomes b, a.
  EXPECT_EQ(node->getAnimators(), (ISceneNode::AnimatorList{b.get(), a.get()}));
  EXPECT_EQ(a->getReferenceCount(), 2);

  auto stranger = adopt(new CRecordingAnimator("stranger", &log));
  log.clear();
  node->removeAnimator(stranger.get());
  EXPECT_TRUE(log.empty());

  node->removeAnimators();
  EXPECT_EQ(log, (EventLog{"unbind b node", "unbind a node"}));
  EXPECT_TRUE(node->getAnimators().empty());
  EXPECT_EQ(a->getReferenceCount(), 1);
}

TEST(SceneNodeAnimator, AttachmentsIgnoreDuplicatesAndAreNotBound)
{
  EventLog log;
  auto node = adopt(new CTestNode("node", &log));
  auto a = adopt(new CRecordingAnimator("a", &log));
  node->addAttachment(a.get());
  node->addAttachment(a.get());
  node->addAttachment(nullptr);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(node->getAttachments().size(), 1u);
  // The second add took no reference, so the count is 1 + 1.
  EXPECT_EQ(a->getReferenceCount(), 2);

  // Attachments are not animated by the node.
  node->onAnimate(1);
  EXPECT_TRUE(log.empty());

  node->removeAttachment(a.get());
  // Removal unbinds even though adding did not bind.
  EXPECT_EQ(log, (EventLog{"unbind a node"}));
  EXPECT_TRUE(node->getAttachments().empty());
  EXPECT_EQ(a->getReferenceCount(), 1);
}

TEST(SceneNodeAnimator, AnimatorHeldOnlyByTheNodeIsDeletedAfterItsUnbind)
{
  EventLog log;
  auto node = adopt(new CTestNode("node", &log));
  CRecordingAnimator* animator = new CRecordingAnimator("a", &log);
  node->addAnimator(animator);
  // Leaves the node as the only owner, so the raw pointer dangles once removeAnimator returns.
  animator->drop();
  log.clear();
  node->removeAnimator(animator);
  EXPECT_EQ(log, (EventLog{"unbind a node", "delete a"}));
}

TEST(SceneNodeAnimator, BaseDefaults)
{
  auto animator = adopt(new CRecordingAnimator("a"));
  // The qualified name skips virtual dispatch and reads the base class's own value.
  EXPECT_EQ(animator->ISceneNodeAnimator::getType(), 10u);
  EXPECT_FALSE(animator->isEventReceiverEnabled());
  SEvent event{};
  EXPECT_FALSE(animator->OnEvent(event));
  IEventReceiver* receiver = animator.get();
  EXPECT_FALSE(receiver->onEvent(event));
  EXPECT_EQ(animator->getAnimationLength(), 0);
}

TEST(SceneNodeAnimator, ClipOperationsNeedATimeController)
{
  auto animator = adopt(new CRecordingAnimator("a"));
  animator->setCurrentClip(1);
  animator->setCurrentClip("run");
  EXPECT_EQ(animator->getClipIndex("run"), -1);
  EXPECT_EQ(animator->getTimeController(), nullptr);

  auto timeline = adopt(new CClipTimeline);
  animator->setTimeController(timeline.get());
  // Setting the same controller again must not add a reference: 1 + 1 stays 2.
  animator->setTimeController(timeline.get());
  EXPECT_EQ(timeline->getReferenceCount(), 2);
  EXPECT_EQ(animator->getClipIndex("run"), 1);
  animator->setCurrentClip("run");
  EXPECT_EQ(timeline->Current, 1);
  animator->setCurrentClip("missing");
  EXPECT_EQ(timeline->Current, 1);
  animator->setCurrentClip(0);
  EXPECT_EQ(timeline->Current, 0);

  animator->setTimeController(nullptr);
  EXPECT_EQ(timeline->getReferenceCount(), 1);
  animator->setTimeController(timeline.get());
  // The animator dies here while still holding the timeline, so its destruction has to give that
  // reference back.
  animator.reset();
  EXPECT_EQ(timeline->getReferenceCount(), 1);
}
