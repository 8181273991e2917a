/*
 * Exercises the scene node's core: its transformations, the per-frame walk, the parent and child
 * lists, and the ownership of animators and selectors. A change to position, rotation or scale is
 * first held as pending, then reaches the relative matrix, and onAnimate or updateAbsolutePosition
 * carries it on to the absolute one. The flags tell which of these steps, and the cached box, are
 * out of date, so several tests settle a node first and then look for a flag. Order and lifetime
 * are checked through event logs shared by nodes and animators, usually cleared once the setup is
 * done. Nodes made by makeNode are owned by the test, those from addNew by their parent alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "SceneTestTypes.h"
#include "zorvex/scene/ITriangleSelector.h"
#include "support/engine/RecordingLogger.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::CRecordingAnimator;
using scenetest::addNew;
using scenetest::adopt;
using scenetest::CTestNode;
using scenetest::CTestSceneManager;
using scenetest::EventLog;

namespace {

boost::intrusive_ptr<CTestNode> makeNode(const char* name, EventLog* log = nullptr)
{
  return adopt(new CTestNode(name, log));
}

// Keeps the order of the child list, so the tests compare positions as well as membership.
std::vector<std::string> childNames(const ISceneNode& node)
{
  std::vector<std::string> names;
  for (ISceneNode* child : node.getChildren())
    names.push_back(child->getName());
  return names;
}

// Compares the 16 elements but not the identity flag. A tolerance of 0 demands equal values, for
// places where a matrix must be taken over as it is and not recomputed.
void expectMatrixNear(const core::matrix4& actual, const core::matrix4& expected, f32 tolerance = 1e-5f)
{
  for (u32 i = 0; i < 16; ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

core::matrix4 translation(f32 x, f32 y, f32 z)
{
  core::matrix4 m;
  m.setTranslation({x, y, z});
  return m;
}

// Quarter turn about Z (the node's column convention: X goes to -Y).
const core::quaternion QuarterTurnZ(0.f, 0.f, std::sqrt(0.5f), std::sqrt(0.5f));

} // namespace

// ---------------------------------------------------------------------------
// Transformations

namespace {
// With no rotation, elements 0, 5 and 10 hold the scale and 12 to 14 the position, so six values
// are enough to describe the matrix.
struct ConstructionCase
{
  const char* name;
  core::vector3df position;
  core::vector3df scale;
  // Expected absolute elements 0, 5, 10, 12, 13, 14.
  f32 expected[6];
};
} // namespace

TEST(SceneNodeTransform, ConstructionBuildsTheAbsoluteMatrix)
{
  // 1.0000001f is the next float above 1. The exact comparison below fails if a scale that close
  // to one is treated as one.
  const ConstructionCase cases[] = {
      {"scaled", {1, 2, 3}, {2, 2, 2}, {2, 2, 2, 1, 2, 3}},
      {"unit scale", {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 0, 0, 0}},
      {"scale barely above one", {0, 0, 0}, {1, 1, 1.0000001f}, {1, 1, 1.0000001f, 0, 0, 0}},
  };
  for (const ConstructionCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = adopt(new CTestNode("n", nullptr, -1, c.position, {}, c.scale));
    // No update is called between construction and this read, so the constructor must have built
    // the matrix itself.
    const core::matrix4& m = node->getAbsoluteTransformation();
    const u32 elements[6] = {0, 5, 10, 12, 13, 14};
    for (u32 i = 0; i < 6; ++i)
      EXPECT_EQ(m[elements[i]], c.expected[i]) << "element " << elements[i];
    // The flag is clear even for the unit scale case, whose elements are those of an identity
    // matrix.
    EXPECT_FALSE(m.getDefinitelyIdentityMatrix());
    EXPECT_EQ(node->getAbsolutePosition(), c.position);
  }
}

TEST(SceneNodeTransform, RotationAndScaleCombineInTheRelativeMatrix)
{
  auto node = adopt(new CTestNode("n", nullptr, -1, {5, 0, 0}, QuarterTurnZ, {2, 3, 4}));
  const core::matrix4& m = node->getRelativeTransformation();
  core::vector3df x(1, 0, 0);
  m.rotateVect(x);
  // Scaled by 2 along X, then turned.
  EXPECT_NEAR(x.X, 0.f, 1e-6f);
  // The length tells the order of the steps: scaling X first gives 2, while turning first would
  // put the vector on Y and scale it by 3. The absolute value leaves the direction of the turn
  // open.
  EXPECT_NEAR(std::fabs(x.Y), 2.f, 1e-6f);
  EXPECT_NEAR(m[10], 4.f, 1e-6f);
  EXPECT_EQ(m.getTranslation(), core::vector3df(5, 0, 0));

  // Moving only keeps the rotation block.
  node->setPosition(7, 8, 9);
  // Nothing updates the node after setPosition, so the getter has to work the pending change into
  // the matrix before returning it.
  const core::matrix4& moved = node->getRelativeTransformation();
  EXPECT_NEAR(moved[10], 4.f, 1e-6f);
  EXPECT_EQ(moved.getTranslation(), core::vector3df(7, 8, 9));
}

TEST(SceneNodeTransform, IdentityFlaggedMatricesPassThrough)
{
  struct Case
  {
    const char* name;
    bool parentIdentity;
    bool childIdentity;
  };
  const Case cases[] = {{"identity parent", true, false}, {"identity child", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = makeNode("parent");
    CTestNode* child = addNew(parent.get(), "child");
    // A default-constructed matrix carries the identity flag, which is what makes the product take
    // its shortcut.
    if (c.parentIdentity)
      parent->setAbsoluteTransformation(core::matrix4());
    else
      parent->setAbsoluteTransformation(translation(10, 0, 0));
    if (c.childIdentity)
      child->setRelativeTransformation(core::matrix4());
    else
      child->setPosition(1, 2, 3);
    child->updateAbsolutePosition(false);

    const core::matrix4& absolute = child->getAbsoluteTransformation();
    // Refers to the operand that is not the identity. The product must equal it exactly, without
    // rounding from a multiplication.
    const core::matrix4& passed =
        c.parentIdentity ? child->getRelativeTransformation() : parent->getAbsoluteTransformation();
    expectMatrixNear(absolute, passed, 0.f);
    // The flag has to come from the same operand as the elements, or a translated matrix could
    // count as identity in later products.
    EXPECT_EQ(absolute.getDefinitelyIdentityMatrix(), passed.getDefinitelyIdentityMatrix());
  }
}

TEST(SceneNodeTransform, ChildFollowsItsParent)
{
  auto parent = adopt(new CTestNode("parent", nullptr, -1, {10, 0, 0}, QuarterTurnZ, {2, 2, 2}));
  CTestNode* child = addNew(parent.get(), "child");
  child->setPosition(1, 0, 0);
  // Only the child's own position was set so far; the walk from the parent is what combines it
  // with the parent's matrix.
  parent->onAnimate(0);
  // (1,0,0) scaled by 2, turned a quarter about Z, moved by 10 along X.
  const core::vector3df p = child->getAbsolutePosition();
  EXPECT_NEAR(p.X, 10.f, 1e-5f);
  EXPECT_NEAR(std::fabs(p.Y), 2.f, 1e-5f);
  EXPECT_NEAR(p.Z, 0.f, 1e-5f);
}

TEST(SceneNodeTransform, TransformedBoxIsRecomputedWhenStale)
{
  auto node = adopt(new CTestNode("n", nullptr, -1, {10, 0, 0}, QuarterTurnZ, {1, 2, 1}));
  node->Box = core::aabbox3d<f32>(0, 0, 0, 1, 1, 1);
  // A new node starts with a stale box, so changing Box before the first request needs no further
  // call.
  EXPECT_NE(node->flags() & ESNF_BOX_STALE, 0u);
  const core::aabbox3d<f32> box = node->getTransformedBoundingBox();
  // X spans the turned Y extent (2), Y the turned X extent (1).
  EXPECT_NEAR(box.getExtent().X, 2.f, 1e-5f);
  EXPECT_NEAR(box.getExtent().Y, 1.f, 1e-5f);
  EXPECT_NEAR(box.getExtent().Z, 1.f, 1e-5f);
  EXPECT_EQ(node->flags() & ESNF_BOX_STALE, 0u);

  // A cached box is returned until the node moves.
  node->Box = core::aabbox3d<f32>(0, 0, 0, 5, 5, 5);
  // Assigning Box does not mark the cache stale, so the box worked out earlier comes back.
  EXPECT_EQ(node->getTransformedBoundingBox(), box);
  node->setPosition(0, 0, 0);
  // setPosition only records the move. The walk recomputes the absolute matrix, and that makes the
  // box stale.
  node->onAnimate(0);
  // The Y extent of 5 is scaled by 2 and turned onto X, which gives 10.
  EXPECT_NEAR(node->getTransformedBoundingBox().getExtent().X, 10.f, 1e-5f);
}

TEST(SceneNodeTransform, AbsoluteTransformationIsDecomposedAndSurvivesAnimation)
{
  auto parent = adopt(new CTestNode("parent", nullptr, -1, {10, 0, 0}));
  CTestNode* child = addNew(parent.get(), "child");
  parent->onAnimate(0);

  // Builds a quarter turn with each of the three rows multiplied by 3, which decomposes into that
  // rotation and a uniform scale of 3.
  core::matrix4 target = QuarterTurnZ.getMatrix();
  for (u32 j = 0; j < 3; ++j)
    for (u32 i = 0; i < 3; ++i)
      target[4 * j + i] *= 3.f;
  target.setTranslation({4, 5, 6});
  child->setAbsoluteTransformation(target);

  expectMatrixNear(child->getAbsoluteTransformation(), target, 0.f);
  // The components are relative to the parent, which sits at X = 10, so 4 - 10 = -6.
  EXPECT_NEAR(child->getPosition().X, -6.f, 1e-5f);
  EXPECT_NEAR(child->getPosition().Y, 5.f, 1e-5f);
  EXPECT_NEAR(child->getPosition().Z, 6.f, 1e-5f);
  EXPECT_NEAR(child->getScale().X, 3.f, 1e-5f);
  EXPECT_NEAR(child->getScale().Z, 3.f, 1e-5f);
  // A quaternion and its negative describe the same rotation, so either sign is accepted.
  EXPECT_TRUE(child->getRotation().equals(QuarterTurnZ, 1e-5f) ||
              child->getRotation().equals(QuarterTurnZ * -1.f, 1e-5f));

  // The walk must not replace the matrix by a product of the decomposed parts, whose rounding
  // would fail the zero tolerance.
  parent->onAnimate(16);
  expectMatrixNear(child->getAbsoluteTransformation(), target, 0.f);

  // Setting a component again rebuilds from the decomposition.
  child->setPosition(child->getPosition());
  parent->onAnimate(32);
  // Here the matrix has gone through its components and the parent's matrix again, so small
  // rounding differences are allowed.
  expectMatrixNear(child->getAbsoluteTransformation(), target, 1e-5f);
}

// A parent scaled to zero has no inverse, so no relative transformation can lead to the requested
// matrix. The absolute matrix is still taken as given, while the relative matrix and its
// components stay, and one warning is logged.
TEST(SceneNodeTransform, SingularParentKeepsTheRelativeTransformation)
{
  testsupport::RecordingLogger logger;
  auto parent = adopt(new CTestNode("parent", nullptr, -1, {1, 1, 1}, {}, {0, 0, 0}));
  CTestNode* child = addNew(parent.get(), "child");
  child->setPosition(2, 3, 4);
  parent->onAnimate(0);
  // Asking for the box clears its stale flag, so finding the flag set further down proves that
  // setAbsoluteTransformation raised it.
  child->getTransformedBoundingBox();
  // A copy, because the getter returns a reference to the matrix that the next call might change.
  const core::matrix4 relative = child->getRelativeTransformation();

  const core::matrix4 target = translation(7, 7, 7);
  child->setAbsoluteTransformation(target);

  expectMatrixNear(child->getAbsoluteTransformation(), target, 0.f);
  expectMatrixNear(child->getRelativeTransformation(), relative, 0.f);
  EXPECT_EQ(child->getPosition(), core::vector3df(2, 3, 4));
  EXPECT_EQ(child->getScale(), core::vector3df(1, 1, 1));
  EXPECT_NE(child->flags() & ESNF_BOX_STALE, 0u);
  ASSERT_EQ(logger.entries.size(), 1u);
  EXPECT_EQ(logger.entries[0].level, ELL_WARNING);
}

TEST(SceneNodeTransform, FlattenedAbsoluteTransformationKeepsAFiniteRotation)
{
  // Scaled to nothing along Z: the decomposition has no Z direction to divide out.
  auto node = makeNode("n");
  core::matrix4 flat = QuarterTurnZ.getMatrix();
  // Elements 8 to 10 are the Z row. Its length becomes 0, and dividing the row by that length
  // would give NaN, which would spread into the quaternion.
  flat[8] = flat[9] = flat[10] = 0.f;
  flat.setTranslation({1, 2, 3});
  node->setAbsoluteTransformation(flat);
  EXPECT_EQ(node->getScale().Z, 0.f);
  EXPECT_NEAR(node->getScale().X, 1.f, 1e-6f);
  const core::quaternion& q = node->getRotation();
  for (f32 component : {q.X, q.Y, q.Z, q.W})
    EXPECT_TRUE(std::isfinite(component));

  // Rebuilding from the components gives the flattened matrix back.
  node->setPosition(node->getPosition());
  node->setScale(node->getScale());
  node->updateAbsolutePosition(false);
  // With a Z scale of 0 the third row comes out as zeros whichever Z direction the rotation holds,
  // so the flattened matrix can be matched.
  expectMatrixNear(node->getAbsoluteTransformation(), flat, 1e-5f);
}

TEST(SceneNodeTransform, RelativeTransformationSetsTheComponents)
{
  auto node = makeNode("n");
  // Only the first row is doubled, so the decomposition must report 2 for X and 1 for Y.
  core::matrix4 m = QuarterTurnZ.getMatrix();
  m[0] *= 2.f;
  m[1] *= 2.f;
  m[2] *= 2.f;
  m.setTranslation({1, 2, 3});
  node->setRelativeTransformation(m);
  EXPECT_EQ(node->getPosition(), core::vector3df(1, 2, 3));
  EXPECT_NEAR(node->getScale().X, 2.f, 1e-6f);
  EXPECT_NEAR(node->getScale().Y, 1.f, 1e-6f);
  // The components were derived from the matrix, so they are not pending; otherwise the next read
  // would rebuild the matrix from them. The relative flag is set because the absolute matrix still
  // has to follow.
  EXPECT_EQ(node->flags() & ESNF_COMPONENTS_CHANGED, 0u);
  EXPECT_NE(node->flags() & ESNF_RELATIVE_CHANGED, 0u);
  expectMatrixNear(node->getRelativeTransformation(), m, 0.f);
  node->updateAbsolutePosition(false);
  // Without a parent the absolute matrix equals the relative one, so no tolerance is needed.
  expectMatrixNear(node->getAbsoluteTransformation(), m, 0.f);
}

TEST(SceneNodeTransform, RotationsComeFromTheRowsByHalfOverTheRoot)
{
  // Turns about X, X, Y and Z (one per branch of the decomposition: trace
  // above 0, then X, Y and Z the largest diagonal element). The rotation is
  // taken with t = 0.5 / s as a factor; dividing by 2s instead lands one
  // unit in the last place away in each of these.
  struct Case
  {
    f32 block[9];
    core::quaternion relative;
    core::quaternion absolute; // of the block times 3, rows divided by 3
  };
  // In the first block the trace is 1 + 2 * 0.98723 = 2.974, so W = sqrt(3.974) / 2 = 0.9968 and X
  // = 0.159318 / (2 * 0.9968) = 0.0799. In the second the trace is 1 - 2 * 0.83559 = -0.671, and
  // the X element is the largest on the diagonal.
  const Case cases[] = {
      {{1.f, 0.f, 0.f, 0.f, 0.987227261f, -0.159318209f, 0.f, 0.159318209f, 0.987227261f},
       {0.0799147114f, 0.f, 0.f, 0.996801794f},
       {0.0799147114f, 0.f, 0.f, 0.996801794f}},
      {{1.f, 0.f, 0.f, 0.f, -0.835588813f, -0.549355507f, 0.f, 0.549355507f, -0.835588813f},
       {0.958015919f, 0.f, 0.f, 0.286715209f},
       {0.958015859f, 0.f, 0.f, 0.286715209f}},
      {{0.435682416f, 0.f, 0.90010047f, 0.f, 1.f, 0.f, -0.90010047f, 0.f, 0.435682416f},
       {0.f, 0.531186223f, 0.f, 0.84725523f},
       {0.f, 0.531186223f, 0.f, 0.84725523f}},
      {{-0.524722457f, 0.851273298f, 0.f, -0.851273298f, -0.524722457f, 0.f, 0.f, 0.f, 1.f},
       {0.f, 0.f, 0.873133123f, -0.487482071f},
       {0.f, 0.f, 0.873133004f, -0.487482071f}},
  };
  for (const Case& c : cases) {
    core::matrix4 m;
    core::matrix4 scaled;
    for (u32 row = 0; row < 3; ++row)
      for (u32 col = 0; col < 3; ++col) {
        m[4 * row + col] = c.block[3 * row + col];
        // Multiplying by 3 and dividing again can lose the last bit, which is why the second and
        // fourth cases expect slightly different values for relative and absolute.
        scaled[4 * row + col] = c.block[3 * row + col] * 3.f;
      }
    auto node = makeNode("n");
    node->setRelativeTransformation(m);
    // Compared without a tolerance, since a difference in the last place is just what this test
    // looks for.
    EXPECT_EQ(node->getRotation(), c.relative) << c.relative.X << " " << c.relative.Y << " " << c.relative.Z;
    node->setAbsoluteTransformation(scaled);
    EXPECT_EQ(node->getRotation(), c.absolute) << c.absolute.X << " " << c.absolute.Y << " " << c.absolute.Z;
  }
}

// ---------------------------------------------------------------------------
// The per-frame walk

TEST(SceneNodeAnimate, VisibilityActivityAndTheVisibleOnlyFlag)
{
  struct Case
  {
    const char* name;
    bool visible;
    bool visibleOnly;
    bool active;
    bool animated;
    bool timed;
  };
  // In these cases the animators run if the node is active and either visible or not limited to
  // visible animation. The time controllers need it active and visible, whatever the flag says.
  const Case cases[] = {
      {"visible", true, true, true, true, true},
      {"hidden", false, true, true, false, false},
      {"hidden, animating while hidden", false, false, true, true, false},
      {"inactive", true, true, false, false, false},
      {"inactive, animating while hidden", true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log;
    auto root = makeNode("root");
    CTestNode* node = addNew(root.get(), "node");
    // The state is set on the node above, so the leaf shows that the whole branch is skipped and
    // not just that node's animators.
    CTestNode* leaf = addNew(node, "leaf");
    node->addAnimator(adopt(new CRecordingAnimator("a", &log)).get());
    leaf->addAnimator(adopt(new CRecordingAnimator("b", &log)).get());
    node->setVisible(c.visible);
    node->setFlag(ESNF_ANIMATE_ONLY_VISIBLE, c.visibleOnly);
    node->setActive(c.active);
    log.clear();

    root->onAnimate(5);
    // A node's animators run before those of its children.
    const EventLog animated = {"animate a node 5", "animate b leaf 5"};
    EXPECT_EQ(log, c.animated ? animated : EventLog{});

    log.clear();
    root->updateTimeControllers(7);
    const EventLog timed = {"time a 7", "time b 7"};
    EXPECT_EQ(log, c.timed ? timed : EventLog{});
  }
}

TEST(SceneNodeAnimate, AnimatedParentMovesItsChildrenInTheSameFrame)
{
  auto root = makeNode("root");
  CTestNode* parent = addNew(root.get(), "parent");
  CTestNode* child = addNew(parent, "child");
  child->setPosition(1, 0, 0);
  root->onAnimate(0);
  // Clears the stale flag, so that finding it set after the next frame proves the child's matrix
  // was recomputed.
  child->getTransformedBoundingBox();

  auto mover = adopt(new CRecordingAnimator("mover"));
  // Moves the node by 10 along Y on each call, so a second run within one frame would show up as
  // 20.
  mover->Step = [](ISceneNode* node) { node->setPosition(node->getPosition() + core::vector3df(0, 10, 0)); };
  parent->addAnimator(mover.get());
  root->onAnimate(16);
  // The parent's animators must run before its matrix is computed, and that before the children
  // are visited; otherwise the child would lag one frame behind.
  EXPECT_EQ(child->getAbsolutePosition(), core::vector3df(1, 10, 0));
  EXPECT_NE(child->flags() & ESNF_BOX_STALE, 0u);
  // The change flag is cleared once the children have taken the new matrix. Left set, it would
  // make them recompute in the next frame as well.
  EXPECT_EQ(parent->flags() & ESNF_ABSOLUTE_CHANGED, 0u);

  // A still frame recomputes nothing.
  parent->removeAnimator(mover.get());
  // Both boxes are brought up to date again, so a stale flag after the still frame would reveal a
  // needless recomputation.
  child->getTransformedBoundingBox();
  parent->getTransformedBoundingBox();
  root->onAnimate(32);
  EXPECT_EQ(child->flags() & ESNF_BOX_STALE, 0u);
  EXPECT_EQ(parent->flags() & ESNF_BOX_STALE, 0u);
  EXPECT_EQ(child->getAbsolutePosition(), core::vector3df(1, 10, 0));
}

TEST(SceneNodeAnimate, RemovalDuringTheWalkReadsNothingFreed)
{
  EventLog log;
  auto root = makeNode("root", &log);
  CTestNode* first = addNew(root.get(), "first", &log);
  CTestNode* second = addNew(root.get(), "second", &log);
  CTestNode* third = addNew(root.get(), "third", &log);
  third->addAnimator(adopt(new CRecordingAnimator("tail", &log)).get());

  // The first child's animator removes the first child itself and the second.
  auto remover = adopt(new CRecordingAnimator("remover", &log));
  // Takes out a sibling the walk has not reached yet and then the node being animated. The tree
  // holds the only reference to both, so freeing them at once would pull them from under the walk.
  remover->Step = [&](ISceneNode* node) {
    root->removeChild(second);
    node->remove();
  };
  first->addAnimator(remover.get());
  // Owned by the second node alone, so it is deleted along with it. The other removed animators
  // are also held by the test and log no deletion.
  second->addAnimator(adopt(new CRecordingAnimator("unreached", &log)).get());

  // An animator that removes itself and the one after it.
  auto selfRemover = adopt(new CRecordingAnimator("self", &log));
  auto next = adopt(new CRecordingAnimator("next", &log));
  // Captures the pointers by reference. A counted copy of selfRemover stored inside its own Step
  // would keep the animator alive for good.
  selfRemover->Step = [&](ISceneNode* node) {
    node->removeAnimator(next.get());
    node->removeAnimator(selfRemover.get());
  };
  root->addAnimator(selfRemover.get());
  root->addAnimator(next.get());
  auto after = adopt(new CRecordingAnimator("after", &log));
  root->addAnimator(after.get());
  log.clear();

  root->onAnimate(1);
  // Animators taken off a living node are unbound at once, and "after" still runs in the same
  // frame. The removed nodes wait until the third child has been animated and then go in the order
  // of their removal, second before first.
  const EventLog expected = {"animate self root 1", "unbind next root", "unbind self root",
                             "animate after root 1", "animate remover first 1", "animate tail third 1",
                             // Removed nodes and animators go when the walk ends.
                             "unbind unreached second", "delete unreached", "delete second",
                             "unbind remover first", "delete first"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(childNames(*root), (std::vector<std::string>{"third"}));
  ASSERT_EQ(root->getAnimators().size(), 1u);
  EXPECT_EQ(root->getAnimators()[0], after.get());
}

// ---------------------------------------------------------------------------
// Hierarchy

TEST(SceneNodeHierarchy, AddChildCases)
{
  auto root = makeNode("root");
  CTestNode* a = addNew(root.get(), "a");
  CTestNode* b = addNew(root.get(), "b");
  CTestNode* leaf = addNew(a, "leaf");

  struct Case
  {
    const char* name;
    ISceneNode* parent;
    ISceneNode* child;
    std::vector<std::string> rootChildren;
    std::vector<std::string> aChildren;
  };
  // The cases run one after another on the same tree, so each expectation builds on the one
  // before: the re-add leaves b, a under root, and the move of b then leaves a alone there. Adding
  // a node to itself or to one of its descendants changes nothing, which keeps the tree free of
  // cycles.
  const Case cases[] = {
      {"null", root.get(), nullptr, {"a", "b"}, {"leaf"}},
      {"itself", a, a, {"a", "b"}, {"leaf"}},
      {"its parent", a, root.get(), {"a", "b"}, {"leaf"}},
      {"its grandparent", leaf, root.get(), {"a", "b"}, {"leaf"}},
      {"its parent from the leaf", leaf, a, {"a", "b"}, {"leaf"}},
      {"a re-add moves to the end", root.get(), a, {"b", "a"}, {"leaf"}},
      {"a move between parents", a, b, {"a"}, {"leaf", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For a and b the parent holds the only reference, so a move has to keep the child alive
    // between leaving one list and entering the other.
    c.parent->addChild(c.child);
    EXPECT_EQ(childNames(*root), c.rootChildren);
    EXPECT_EQ(childNames(*a), c.aChildren);
    EXPECT_EQ(root->getChildren().size(), c.rootChildren.size());
  }
  EXPECT_EQ(b->getParent(), a);
  // Refused, repeated and moving additions must leave exactly the one reference held by the
  // parent.
  EXPECT_EQ(b->getReferenceCount(), 1);
  EXPECT_EQ(a->getReferenceCount(), 1);
  EXPECT_EQ(root->getParent(), nullptr);
}

TEST(SceneNodeHierarchy, RemoveChildOnlyRemovesDirectChildren)
{
  auto root = makeNode("root");
  CTestNode* a = addNew(root.get(), "a");
  CTestNode* leaf = addNew(a, "leaf");
  // The leaf is a grandchild of root, so the call must return false and leave it where it is.
  EXPECT_FALSE(root->removeChild(leaf));
  EXPECT_FALSE(root->removeChild(nullptr));
  EXPECT_EQ(leaf->getParent(), a);
  EXPECT_EQ(childNames(*a), (std::vector<std::string>{"leaf"}));
}

TEST(SceneNodeHierarchy, DetachingTheOnlyReferenceDeletesTheNode)
{
  // Three ways to detach a child; each must give back the reference held by the parent. The last
  // one empties the whole list, so it ignores the child passed in.
  const std::function<void(ISceneNode* root, ISceneNode* child)> removals[] = {
      [](ISceneNode* root, ISceneNode* child) { EXPECT_TRUE(root->removeChild(child)); },
      [](ISceneNode*, ISceneNode* child) { child->remove(); },
      [](ISceneNode* root, ISceneNode*) { root->removeAll(); },
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& removal = removals[i];
    EventLog log;
    auto root = makeNode("root", &log);
    CTestNode* child = addNew(root.get(), "child", &log);
    addNew(child, "grandchild", &log);
    // The test holds a reference of its own here, so this node logs no deletion even when
    // removeAll detaches it.
    auto kept = makeNode("kept", &log);
    root->addChild(kept.get());
    removal(root.get(), child);
    // The child logs first because its own children are released in the course of its destruction.
    EXPECT_EQ(log, (EventLog{"delete child", "delete grandchild"}));
    EXPECT_EQ(root->getChildren().size(), i == 2 ? 0u : 1u);
  }
}

TEST(SceneNodeHierarchy, DetachedChildrenOutliveTheirParent)
{
  auto kept = makeNode("kept");
  {
    auto root = makeNode("root");
    root->addChild(kept.get());
    // One reference is held by the test and one by root.
    EXPECT_EQ(kept->getReferenceCount(), 2);
  }
  // Root is gone at this point; a parent pointer left in place would refer to a destroyed node.
  EXPECT_EQ(kept->getParent(), nullptr);
  EXPECT_EQ(kept->getReferenceCount(), 1);
}

TEST(SceneNodeHierarchy, SceneManagerIsToldOfChildListChanges)
{
  // Declared before the nodes and so destroyed after them, because a managed node still reports to
  // the manager while it is being destroyed.
  CTestSceneManager manager;
  auto root = makeNode("root");
  root->setSceneManager(&manager);
  // Reading the mark also resets it, so this discards whatever the setup has reported.
  manager.takeSceneChanged();

  auto child = makeNode("child");
  root->addChild(child.get());
  EXPECT_EQ(child->getSceneManager(), &manager);
  EXPECT_TRUE(manager.takeSceneChanged());
  // Removing alone does not tell; destroying a managed node does.
  EXPECT_TRUE(root->removeChild(child.get()));
  EXPECT_FALSE(manager.takeSceneChanged());
  // The removed child keeps its manager, which is how its destruction can be reported on the next
  // lines.
  EXPECT_EQ(child->getSceneManager(), &manager);
  child.reset();
  EXPECT_TRUE(manager.takeSceneChanged());
  addNew(root.get(), "other");
  manager.takeSceneChanged();
  // Root holds the only reference to this child, so the call destroys it as well as removing it.
  root->removeAll();
  EXPECT_TRUE(manager.takeSceneChanged());
}

TEST(SceneNodeHierarchy, SceneManagerChangesReachLeavesFirst)
{
  EventLog log;
  CTestSceneManager manager;
  auto root = makeNode("root", &log);
  CTestNode* a = addNew(root.get(), "a", &log);
  addNew(a, "b", &log);
  addNew(a, "c", &log);
  addNew(root.get(), "d", &log);
  root->setSceneManager(&manager);
  // Each node comes after all its children, and siblings keep their list order: b and c before a,
  // then d, and root last.
  EXPECT_EQ(log, (EventLog{"manager b", "manager c", "manager a", "manager d", "manager root"}));

  // A subtree added under a managed parent takes the manager, leaves first.
  log.clear();
  // Built without a manager, so both nodes receive it only through the addChild call on a.
  auto branch = makeNode("branch", &log);
  addNew(branch.get(), "twig", &log);
  a->addChild(branch.get());
  EXPECT_EQ(log, (EventLog{"manager twig", "manager branch"}));
  EXPECT_EQ(branch->getChildren().front()->getSceneManager(), &manager);
}

// ---------------------------------------------------------------------------
// Animators, attachments and the last reference

TEST(SceneNodeAnimators, LastReferenceUnbindsEveryEntryBeforeDestruction)
{
  EventLog log;
  // A plain pointer, because the test drops the last reference itself; the node must not be used
  // after that.
  CTestNode* node = new CTestNode("node", &log);
  auto shared = adopt(new CRecordingAnimator("shared", &log));
  node->addAnimator(shared.get());
  // Adding the same animator again makes a second entry with its own reference, and each entry is
  // unbound separately.
  node->addAnimator(shared.get());
  CRecordingAnimator* owned = new CRecordingAnimator("owned", &log);
  node->addAnimator(owned);
  // Gives up the creation reference, so the node's entry is all that keeps this animator alive.
  owned->drop();
  node->addAttachment(adopt(new CRecordingAnimator("attached", &log)).get());
  log.clear();

  node->drop();
  // Attachments go before animators, and the animators in the order they were added. Each unbind
  // entry prints the node's name, so the node must still be whole then, and its own deletion comes
  // last.
  EXPECT_EQ(log, (EventLog{"unbind attached node", "delete attached", "unbind shared node", "unbind shared node",
                           "unbind owned node", "delete owned", "delete node"}));
  // Both entries have returned their references, which leaves the one held by the test.
  EXPECT_EQ(shared->getReferenceCount(), 1);
}

TEST(SceneNodeAnimators, TriangleSelectorIsCounted)
{
  auto selector = adopt(new scenetest::CEmptySelector);
  {
    auto node = makeNode("n");
    node->setTriangleSelector(selector.get());
    node->setTriangleSelector(selector.get());
    // One reference belongs to the test and one to the node. Setting the same selector again must
    // neither add a reference nor lose one.
    EXPECT_EQ(selector->getReferenceCount(), 2);
    EXPECT_EQ(node->getTriangleSelector(), selector.get());
  }
  // The node gives its reference back when it is destroyed at the end of the block.
  EXPECT_EQ(selector->getReferenceCount(), 1);
}
