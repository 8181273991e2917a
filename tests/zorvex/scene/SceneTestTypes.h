/*
 * Gives the scene tests nodes, animators, selectors and a manager whose behaviour can be watched
 * or set from outside. Nodes and animators append one text line per event to a log the test owns,
 * so a single comparison checks the order of hooks and deletions across objects. They keep a raw
 * pointer to that log and write to it even from their destructors, so the log must outlive them.
 * New objects carry one creation reference: adopt moves it into a smart pointer, while addNew
 * leaves the node to its parent.
 */
#pragma once
// Scene nodes and animators for the scene tests: a concrete node that
// exposes its flags and records its hooks, and an animator that records its
// calls and can run a step of the test inside them.
#include <functional>
#include <string>
#include <vector>

#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/scene/ITriangleSelector.h"

namespace scenetest {

using zorvex::u32;

// Events in the order they happened, shared by the objects of one test.
using EventLog = std::vector<std::string>;

class CTestNode : public zorvex::scene::ISceneNode
{
public:
  explicit CTestNode(const char* name = "", EventLog* log = nullptr, zorvex::s32 id = -1,
                     const zorvex::core::vector3df& position = {0.f, 0.f, 0.f},
                     const zorvex::core::quaternion& rotation = {},
                     const zorvex::core::vector3df& scale = {1.f, 1.f, 1.f})
      : ISceneNode(id, position, rotation, scale), Log(log)
  {
    setName(name);
  }
  // Runs before the base destructor, so getName can still supply the name for the "delete" line.
  ~CTestNode() override { record("delete"); }

  void render(void*) override {}
  const zorvex::core::aabbox3d<zorvex::f32>& getBoundingBox() const override { return Box; }
  u32 getType() const override { return Type; }
  const char* getUID() const override { return Uid.c_str(); }
  const char* getSID() const override { return Sid.c_str(); }
  void onSceneManagerChanged() override { record("manager"); }
  ISceneNode* clone() override
  {
    if (!Cloneable)
      return nullptr;
    // The copy writes to the same log. Box and Cloneable are not copied here, and the caller
    // receives the creation reference.
    CTestNode* copy = new CTestNode("", Log);
    copy->Type = Type;
    copy->Uid = Uid;
    copy->Sid = Sid;
    copy->cloneMembers(this);
    return copy;
  }

  u32 flags() const { return Flags; }
  // Replaces the whole word; to add one bit, pass flags() with that bit or-ed in.
  void setFlags(u32 flags) { Flags = flags; }

  void record(const char* what)
  {
    // A node named "a" logs "manager a"; an unnamed one leaves a trailing space, as in "delete ".
    if (Log)
      Log->push_back(std::string(what) + " " + getName());
  }

  EventLog* Log;
  zorvex::core::aabbox3d<zorvex::f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
  u32 Type = zorvex::scene::ESNT_UNKNOWN;
  std::string Uid;
  std::string Sid;
  bool Cloneable = true;
};

class CRecordingAnimator : public zorvex::scene::ISceneNodeAnimator
{
public:
  explicit CRecordingAnimator(std::string tag, EventLog* log = nullptr) : Tag(std::move(tag)), Log(log) {}
  ~CRecordingAnimator() override { record("delete"); }

  void animateNode(zorvex::scene::ISceneNode* node, u32 timeMs) override
  {
    // Logged before Step runs, so events that Step causes follow their "animate" line.
    record("animate", node, timeMs);
    if (Step)
      Step(node);
  }
  void updateTimeController(u32 timeMs) override { record("time", nullptr, timeMs); }
  // The apostrophe tells a clone from its source in a shared log: "a" gives "a'", and a clone of
  // that "a''". Step is not handed on.
  ISceneNodeAnimator* createClone() override { return Cloneable ? new CRecordingAnimator(Tag + "'", Log) : nullptr; }
  void onBind(zorvex::scene::ISceneNode* node) override { record("bind", node); }
  void onUnbind(zorvex::scene::ISceneNode* node) override { record("unbind", node); }

  void record(const char* what, zorvex::scene::ISceneNode* node = nullptr, u32 timeMs = 0)
  {
    if (!Log)
      return;
    std::string line = std::string(what) + " " + Tag;
    if (node)
      line += std::string(" ") + node->getName();
    // Tag "a" on node "n" at 40 logs "animate a n 40". Time 0 is left out, so it reads like a call
    // without a time.
    if (timeMs)
      line += " " + std::to_string(timeMs);
    Log->push_back(line);
  }

  std::string Tag;
  EventLog* Log;
  bool Cloneable = true;
  // Runs inside animateNode, after the call was recorded.
  std::function<void(zorvex::scene::ISceneNode*)> Step;
};

// A scene manager whose change flags the tests read and clear.
class CTestSceneManager : public zorvex::scene::CSceneManager
{
public:
  bool takeSceneChanged()
  {
    // Read before clearing; a second call returns false unless the scene changed in between. The
    // camera flag is cleared too but not reported.
    const bool changed = SceneChanged;
    SceneChanged = false;
    CameraChanged = false;
    return changed;
  }
};

// Takes over the creation reference.
template <class T>
boost::intrusive_ptr<T> adopt(T* object)
{
  return boost::intrusive_ptr<T>(object, false);
}

// A new node under parent, which holds its only reference.
inline CTestNode* addNew(zorvex::scene::ISceneNode* parent, const char* name, EventLog* log = nullptr)
{
  CTestNode* node = new CTestNode(name, log);
  parent->addChild(node);
  // Must follow addChild: dropping first would give up the only reference. The returned pointer is
  // good only while something else holds the node.
  node->drop();
  return node;
}

// A selector without triangles, for the node's selector slot.
class CEmptySelector : public zorvex::scene::ITriangleSelector
{
public:
  zorvex::s32 getTriangleCount() const override { return 0; }
  void getTriangles(zorvex::core::triangle3df*, zorvex::s32, zorvex::s32& count,
                    const zorvex::core::matrix4*) override
  {
    count = 0;
  }
  void getTriangles(zorvex::core::triangle3df*, zorvex::s32, zorvex::s32& count,
                    const zorvex::core::aabbox3d<zorvex::f32>&, const zorvex::core::matrix4*) override
  {
    count = 0;
  }
  void getTriangles(zorvex::core::triangle3df*, zorvex::s32, zorvex::s32& count, const zorvex::core::line3df&,
                    const zorvex::core::matrix4*) override
  {
    count = 0;
  }
};

// Answers every query with all its triangles, transformed.
class CListSelector : public zorvex::scene::ITriangleSelector
{
public:
  explicit CListSelector(std::vector<zorvex::core::triangle3df> triangles) : Triangles(std::move(triangles)) {}
  zorvex::s32 getTriangleCount() const override { return zorvex::s32(Triangles.size()); }
  void getTriangles(zorvex::core::triangle3df* out, zorvex::s32 size, zorvex::s32& count, const zorvex::core::matrix4* transform) override
  {
    // Both the result and the write position, so it always equals the triangles written.
    count = 0;
    for (const zorvex::core::triangle3df& t : Triangles) {
      // With three triangles and size 2 the first two are written and count ends at 2; size 0
      // writes none.
      if (count >= size)
        break;
      // Transforms a copy, so the stored triangle stays in its own space for the next query.
      zorvex::core::triangle3df copy = t;
      if (transform) {
        transform->transformVect(copy.pointA);
        transform->transformVect(copy.pointB);
        transform->transformVect(copy.pointC);
      }
      out[count++] = copy;
    }
  }
  void getTriangles(zorvex::core::triangle3df* out, zorvex::s32 size, zorvex::s32& count, const zorvex::core::aabbox3d<zorvex::f32>&,
                    const zorvex::core::matrix4* transform) override
  {
    getTriangles(out, size, count, transform);
  }
  void getTriangles(zorvex::core::triangle3df* out, zorvex::s32 size, zorvex::s32& count, const zorvex::core::line3d<zorvex::f32>&,
                    const zorvex::core::matrix4* transform) override
  {
    getTriangles(out, size, count, transform);
  }
  std::vector<zorvex::core::triangle3df> Triangles;
};

} // namespace scenetest
