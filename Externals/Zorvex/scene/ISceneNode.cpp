// Scene-node base: hierarchy, lazy transformations, animators and attachments.
#include "zorvex/scene/ISceneNode.h"

#include <atomic>
#include <cmath>

#include "zorvex/core/log.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/scene/ITriangleSelector.h"

namespace zorvex::scene {

namespace {

// Bits of a node's walk state.
constexpr u8 ListsHaveHoles = 0x01;
// Set by release() during a walk. Together with ListsHaveHoles it tells endWalk that another round
// of clean-up is due.
constexpr u8 ReleasesPending = 0x02;

// Nodes are made on the main thread and on the garage's car-loading thread.
u32 nextCreationOrder()
{
  // The atomic increment gives two threads different numbers. Relaxed order is enough because no
  // other data is published through the counter.
  static std::atomic<u32> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// The position of one walk over a node's children: removing a child moves
// every cursor standing on it to the next sibling. The walk visits at most
// as many children as the list held when it began.
struct ISceneNode::SChildCursor
{
  // The child to visit next, fetched before the current one is called, so the current child may
  // remove itself.
  ISceneNode* Next;
  // Bounds the walk: a child that removes and re-adds itself goes to the end of the list and could
  // otherwise be met again without end.
  u32 Remaining;
  // The cursor of the enclosing walk on the same node, forming a chain that unlinkChild can
  // correct as a whole.
  SChildCursor* Outer;
};

ISceneNode::ISceneNode(s32 id, const core::vector3df& position, const core::quaternion& rotation,
                       const core::vector3df& scale)
    : RelativeTranslation(position), RelativeRotation(rotation), RelativeScale(scale), ID(id),
      CreationOrder(nextCreationOrder())
{
  // Gives the node a world matrix from its starting values. The call is qualified because an
  // override in a derived class could not run during base construction anyway.
  ISceneNode::updateAbsolutePosition(false);
}

ISceneNode::~ISceneNode()
{
  // Must come before the pending releases are dropped: if the node dies during its own walk, this
  // call adds the children to that same list.
  detachAllChildren();
  if (TriangleSelector)
    TriangleSelector->drop();
  // Only a node destroyed during its own walk has releases left.
  for (const IReferenceCounted* object : PendingReleases)
    object->drop();
  // onDelete emptied both lists; what remains is freed without callbacks.
}

void ISceneNode::onDelete()
{
  removeAttachments();
  removeAnimators();
}

bool ISceneNode::onRegisterSceneNode()
{
  return true;
}

template <class Call>
void ISceneNode::walkChildren(const Call& call)
{
  // Raises the walk depth, so a child or animator removed by a callback is released after the walk
  // and not while its own code is still running.
  beginWalk();
  // The cursor lives on the stack and is chained into the node, so nested walks of the same
  // children each keep their own position. It must be unchained before this function returns.
  SChildCursor cursor{Children.m_first, Children.m_count, ChildCursors};
  ChildCursors = &cursor;
  while (ISceneNode* child = cursor.Next) {
    if (cursor.Remaining-- == 0)
      break;
    cursor.Next = child->NextSibling;
    call(child);
  }
  ChildCursors = cursor.Outer;
  endWalk();
}

template <class Call>
void ISceneNode::walkAnimators(const Call& call)
{
  // While the walk counts as running, removals put null in the list instead of erasing, so indices
  // stay valid. Animators added by a callback are reached in the same walk, since the size is read
  // again at each step.
  beginWalk();
  // Indexing (not iterators) lets animators be added during the walk.
  for (std::size_t i = 0; i < Animators.size(); ++i)
    if (ISceneNodeAnimator* animator = Animators[i])
      call(animator);
  endWalk();
}

// Gives up one reference the node holds. During a walk it is queued instead, because the object
// may be the one whose callback is running.
void ISceneNode::release(const IReferenceCounted* object)
{
  if (WalkDepth != 0) {
    PendingReleases.push_back(object);
    WalkState |= ReleasesPending;
  } else
    object->drop();
}

void ISceneNode::endWalk()
{
  // An inner walk just lowers the depth; holes and queued releases wait for the outermost walk,
  // whose loop may still be indexing the lists.
  if (WalkDepth != 1) {
    --WalkDepth;
    return;
  }
  // Still counted as walking: releases may call back and remove more.
  while (WalkState != 0) {
    if (WalkState & ListsHaveHoles) {
      // Erasing is possible now because no walk is indexing these lists any more.
      std::erase(Animators, nullptr);
      std::erase(Attachments, nullptr);
      HasAnimators = !Animators.empty();
    }
    // Cleared before the drops, so that a bit set by a callback during them survives and starts
    // another round.
    WalkState = 0;
    ReleaseList pending;
    // The queue is swapped into a local list because a drop may queue further releases, and
    // growing a vector while iterating over it would invalidate the loop.
    pending.swap(PendingReleases);
    for (const IReferenceCounted* object : pending)
      object->drop();
  }
  WalkDepth = 0;
}

void ISceneNode::onAnimate(u32 timeMs)
{
  // Returning here leaves out the whole subtree, since children are animated through their parent.
  // An invisible node still animates unless ESNF_ANIMATE_ONLY_VISIBLE is set.
  if (((Flags & ESNF_ANIMATE_ONLY_VISIBLE) && !(Flags & ESNF_VISIBLE)) || !(Flags & ESNF_ACTIVE))
    return;
  if (HasAnimators)
    walkAnimators([this, timeMs](ISceneNodeAnimator* animator) { animator->animateNode(this, timeMs); });
  // Runs after the animators, so their changes count in this frame, and before the children, which
  // build their matrices from this one.
  updateAbsolutePosition(false);
  if (Children.m_first)
    walkChildren([timeMs](ISceneNode* child) { child->onAnimate(timeMs); });
  // Cleared last: the children test this flag on their parent to decide whether to recompute, so
  // clearing it earlier would leave them at their old place.
  Flags &= ~u32(ESNF_ABSOLUTE_CHANGED);
}

void ISceneNode::updateTimeControllers(u32 timeMs)
{
  // Stricter than onAnimate: an invisible node is skipped here whatever ESNF_ANIMATE_ONLY_VISIBLE
  // says, and its children with it.
  if (!(Flags & ESNF_VISIBLE) || !(Flags & ESNF_ACTIVE))
    return;
  if (HasAnimators)
    walkAnimators([timeMs](ISceneNodeAnimator* animator) { animator->updateTimeController(timeMs); });
  if (Children.m_first)
    walkChildren([timeMs](ISceneNode* child) { child->updateTimeControllers(timeMs); });
}

s32 ISceneNode::getRenderDataVertexCount(u32 renderDataIndex)
{
  (void)renderDataIndex;
  return -1;
}

const char* ISceneNode::getName() const
{
  return Name.c_str();
}

void ISceneNode::setName(const char* name)
{
  Name = name ? name : "";
}

void ISceneNode::setName(const core::stringc& name)
{
  Name = name;
}

const core::aabbox3d<f32>& ISceneNode::getTransformedBoundingBox()
{
  // The box is recomputed on demand after the absolute matrix changes; the stale bit is set by
  // updateAbsolutePosition.
  if (!(Flags & ESNF_BOX_STALE))
    return TransformedBoundingBox;

  const core::aabbox3d<f32>& box = getBoundingBox();
  const f32* a = getAbsoluteTransformation().M;
  core::aabbox3d<f32> result;
  // Finds the new limits per axis without transforming eight corners: start from the translation,
  // then add the smaller product to lo and the larger to hi. With x from -1 to 3, factor -2 and
  // translation 10, the products are 2 and -6, giving 4..12.
  for (u32 i = 0; i < 3; ++i) {
    f32 lo = a[12 + i];
    f32 hi = a[12 + i];
    for (u32 j = 0; j < 3; ++j) {
      const f32 p = a[4 * j + i] * box.MinEdge[j];
      const f32 q = a[4 * j + i] * box.MaxEdge[j];
      if (p < q) {
        lo += p;
        hi += q;
      } else {
        lo += q;
        hi += p;
      }
    }
    result.MinEdge[i] = lo;
    result.MaxEdge[i] = hi;
  }
  TransformedBoundingBox = result;
  Flags &= ~u32(ESNF_BOX_STALE);
  return TransformedBoundingBox;
}

const core::CMatrix4<f32>& ISceneNode::getAbsoluteTransformation() const
{
  // Returns the stored matrix without updating it; after setPosition it still holds the old place
  // until updateAbsolutePosition runs.
  return AbsoluteTransformation;
}

namespace {

// The rotation of the 3x3 block n (elements 0-2, 4-6, 8-10), each value
// taken as it stands: t = 0.5 / s multiplies, and the result is normalised
// unless its squared length is exactly 1.
core::quaternion rotationOfRows(const f32* n)
{
  // The four branches choose which component comes from the square root, keeping the divisor s
  // away from zero. The identity has trace 3, so s = 2 and w = 1. A half turn about X has the
  // diagonal (1, -1, -1) and trace -1, so the second branch runs with s = 2 and x = 1.
  f32 x, y, z, w;
  const f32 trace = n[0] + n[5] + n[10];
  if (trace > 0.f) {
    const f32 s = std::sqrt(trace + 1.f);
    const f32 t = 0.5f / s;
    w = s / 2.f;
    x = (n[9] - n[6]) * t;
    y = (n[2] - n[8]) * t;
    z = (n[4] - n[1]) * t;
  } else if (n[0] > n[5] && n[0] > n[10]) {
    const f32 s = std::sqrt(n[0] + 1.f - n[5] - n[10]);
    const f32 t = 0.5f / s;
    x = s / 2.f;
    y = (n[1] + n[4]) * t;
    z = (n[8] + n[2]) * t;
    w = (n[9] - n[6]) * t;
  } else if (n[5] > n[10]) {
    const f32 s = std::sqrt(n[5] + 1.f - n[0] - n[10]);
    const f32 t = 0.5f / s;
    y = s / 2.f;
    x = (n[1] + n[4]) * t;
    z = (n[6] + n[9]) * t;
    w = (n[2] - n[8]) * t;
  } else {
    const f32 s = std::sqrt(n[10] + 1.f - n[0] - n[5]);
    const f32 t = 0.5f / s;
    z = s / 2.f;
    x = (n[2] + n[8]) * t;
    y = (n[6] + n[9]) * t;
    w = (n[4] - n[1]) * t;
  }
  core::quaternion q(x, y, z, w);
  q.normalize();
  return q;
}

// Scale of each basis row, and the rotation of the rows divided by it.
void decompose(const core::CMatrix4<f32>& m, core::vector3df& scale, core::quaternion& rotation)
{
  // Splits the matrix into row lengths and unit rows. A row (0, 3, 4) gives scale 5 and the
  // direction (0, 0.6, 0.8). Lengths are not negative, so a mirrored matrix does not get a
  // negative scale.
  core::vector3df axes[3];
  u32 zeroAxes = 0;
  u32 zeroAxis = 0;
  for (u32 row = 0; row < 3; ++row) {
    const f32* r = m.M + 4 * row;
    axes[row].set(r[0], r[1], r[2]);
    scale[row] = axes[row].getLength();
    if (scale[row] != 0.f) {
      // Each element divided by the length, not multiplied by its inverse.
      axes[row].set(r[0] / scale[row], r[1] / scale[row], r[2] / scale[row]);
    } else {
      ++zeroAxes;
      zeroAxis = row;
    }
  }
  // An axis scaled to nothing has no direction of its own: the other two
  // give it, rather than a division by zero or a skewed rotation.
  if (zeroAxes == 1)
    axes[zeroAxis] = axes[(zeroAxis + 1) % 3].crossProduct(axes[(zeroAxis + 2) % 3]);
  // Uses the layout rotationOfRows expects, four elements per row; its highest index is 10, so
  // eleven elements are enough.
  f32 normalised[11] = {};
  for (u32 row = 0; row < 3; ++row) {
    normalised[4 * row] = axes[row].X;
    normalised[4 * row + 1] = axes[row].Y;
    normalised[4 * row + 2] = axes[row].Z;
  }
  rotation = rotationOfRows(normalised);
}

} // namespace

// Takes a world matrix and works out the relative one that leads to it under the present parent,
// then splits that into position, rotation and scale so the getters agree with it.
void ISceneNode::setAbsoluteTransformation(const core::CMatrix4<f32>& matrix)
{
  AbsoluteTransformation = matrix;

  if (!Parent) {
    RelativeTransformation = matrix;
  } else {
    const core::CMatrix4<f32>& parentMatrix = Parent->getAbsoluteTransformation();
    core::CMatrix4<f32> inverse(core::CMatrix4<f32>::EM4CONST_NOTHING);
    // The new absolute matrix is already stored and stays, even though the relative part cannot
    // follow. The next recomputation builds the absolute matrix from the old relative one again.
    if (!parentMatrix.getInverse(inverse)) {
      // No relative transformation leads there: keep the old one.
      core::logText("Scene node: the parent's transformation cannot be inverted; the relative "
                    "transformation is kept",
                    ELL_WARNING);
      Flags |= ESNF_ABSOLUTE_CHANGED | ESNF_BOX_STALE;
      return;
    }
    // updateAbsolutePosition forms parent * relative, so the parent's inverse goes on the left.
    // With the parent at x = 10 and a wanted x of 12, the relative x is 2.
    RelativeTransformation = inverse * matrix;
  }

  RelativeTranslation = RelativeTransformation.getTranslation();
  decompose(RelativeTransformation, RelativeScale, RelativeRotation);
  Flags |= ESNF_ABSOLUTE_CHANGED;
}

const core::CMatrix4<f32>& ISceneNode::getRelativeTransformation()
{
  // The setters store a component and mark it; the matrix is put together here on first use, so
  // several setter calls cost one rebuild.
  if (!(Flags & ESNF_COMPONENTS_CHANGED))
    return RelativeTransformation;

  // A moved node keeps its rotation and scale block, and only the translation below is rewritten.
  if (Flags & (ESNF_SCALE_CHANGED | ESNF_ROTATION_CHANGED)) {
    RelativeRotation.getMatrix(RelativeTransformation);
    if (!(RelativeScale.X == 1.f && RelativeScale.Y == 1.f && RelativeScale.Z == 1.f)) {
      f32* m = RelativeTransformation.M;
      // Row j is multiplied by scale component j, so the scale acts before the rotation. decompose
      // reads the scale back from the same rows.
      for (u32 j = 0; j < 3; ++j) {
        m[4 * j + 0] *= RelativeScale[j];
        m[4 * j + 1] *= RelativeScale[j];
        m[4 * j + 2] *= RelativeScale[j];
      }
    }
  }
  RelativeTransformation.M[12] = RelativeTranslation.X;
  RelativeTransformation.M[13] = RelativeTranslation.Y;
  RelativeTransformation.M[14] = RelativeTranslation.Z;
  // The elements were written directly, so the identity mark must go; updateAbsolutePosition would
  // otherwise skip this matrix in its product.
  RelativeTransformation.setDefinitelyIdentityMatrix(false);

  // The component bits are traded for ESNF_RELATIVE_CHANGED, so a caller who reads the matrix
  // early does not hide the change from the next updateAbsolutePosition.
  Flags = (Flags & ~u32(ESNF_COMPONENTS_CHANGED)) | ESNF_RELATIVE_CHANGED;
  return RelativeTransformation;
}

void ISceneNode::setRelativeTransformation(const core::CMatrix4<f32>& matrix)
{
  setPosition(matrix.getTranslation());
  setRotation(rotationOfRows(matrix.M));
  setScale(core::vector3df(matrix.getAxisX().getLength(), matrix.getAxisY().getLength(),
                           matrix.getAxisZ().getLength()));
  // The setters above marked the components as changed. Storing the given matrix and clearing
  // those bits keeps getRelativeTransformation from rebuilding it out of the parts.
  RelativeTransformation = matrix;
  Flags = (Flags & ~u32(ESNF_COMPONENTS_CHANGED)) | ESNF_RELATIVE_CHANGED;
}

void ISceneNode::setVisible(bool visible)
{
  setFlag(ESNF_VISIBLE, visible);
}

s32 ISceneNode::getID() const
{
  return ID;
}

void ISceneNode::setID(s32 id)
{
  ID = id;
}

const char* ISceneNode::getUID() const
{
  return "";
}

const char* ISceneNode::getSID() const
{
  return "";
}

void ISceneNode::addChild(ISceneNode* child)
{
  if (!child || child == this)
    return;
  // An ancestor as child would close a cycle that every walk would follow forever.
  for (const ISceneNode* ancestor = Parent; ancestor; ancestor = ancestor->Parent)
    if (ancestor == child)
      return;

  // Taken before remove(), because the old parent may hold the last reference. It then serves as
  // the new parent's own reference, which removeChild or detachAllChildren gives up.
  child->grab();
  // Also covers a child already in this list: it is unlinked first and then appended, which moves
  // it to the end.
  child->remove();

  child->PrevSibling = Children.m_last;
  child->NextSibling = nullptr;
  if (Children.m_last)
    Children.m_last->NextSibling = child;
  else
    Children.m_first = child;
  Children.m_last = child;
  ++Children.m_count;

  // Comes after the linking. The child's Parent is null at this point, so the remove() inside
  // setParent does nothing and the new links stay intact.
  setParent(child, this);

  if (SceneManager)
    SceneManager->markSceneChanged();
}

void ISceneNode::setParent(ISceneNode* child, ISceneNode* newParent)
{
  // Holds the child through the calls below, since remove() can give up a former parent's
  // reference.
  child->grab();
  child->remove();
  child->Parent = newParent;
  // Forces a new absolute matrix even though the child's own position, rotation and scale have not
  // changed.
  child->Flags |= ESNF_PARENT_CHANGED;
  // The manager is passed down through the subtree only when it differs; descendants are told
  // before the child's own onSceneManagerChanged runs.
  if (newParent && newParent->SceneManager != child->SceneManager) {
    CSceneManager* manager = newParent->SceneManager;
    child->SceneManager = manager;
    for (ISceneNode* grandchild : child->Children)
      grandchild->setSceneManager(manager);
    child->onSceneManagerChanged();
  }
  child->drop();
}

void ISceneNode::unlinkChild(ISceneNode* child)
{
  // Must run while the child's NextSibling is still set: a running walk about to visit this child
  // is sent on to the one after it.
  for (SChildCursor* cursor = ChildCursors; cursor; cursor = cursor->Outer)
    if (cursor->Next == child)
      cursor->Next = child->NextSibling;
  if (child->PrevSibling)
    child->PrevSibling->NextSibling = child->NextSibling;
  else
    Children.m_first = child->NextSibling;
  if (child->NextSibling)
    child->NextSibling->PrevSibling = child->PrevSibling;
  else
    Children.m_last = child->PrevSibling;
  --Children.m_count;
  child->NextSibling = nullptr;
  child->PrevSibling = nullptr;
  child->Parent = nullptr;
}

bool ISceneNode::removeChild(ISceneNode* child)
{
  // The parent check keeps a node from unlinking another node's child, which would damage both
  // lists and release a reference this node does not hold.
  if (!child || child->Parent != this)
    return false;
  // Unlinked before the release, as the release may destroy the child.
  unlinkChild(child);
  release(child);
  return true;
}

void ISceneNode::detachAllChildren()
{
  // The list is emptied before the first release, so code run by a child's destruction finds this
  // node without children.
  ISceneNode* child = Children.m_first;
  Children.m_first = nullptr;
  Children.m_last = nullptr;
  Children.m_count = 0;
  // The siblings are about to lose their links, so running walks over them are ended instead of
  // moved on.
  for (SChildCursor* cursor = ChildCursors; cursor; cursor = cursor->Outer)
    cursor->Next = nullptr;
  while (child) {
    // Read before the release, which may free the child.
    ISceneNode* next = child->NextSibling;
    child->NextSibling = nullptr;
    child->PrevSibling = nullptr;
    child->Parent = nullptr;
    release(child);
    child = next;
  }
  if (SceneManager)
    SceneManager->markSceneChanged();
}

void ISceneNode::removeAll()
{
  detachAllChildren();
}

void ISceneNode::remove()
{
  if (Parent)
    Parent->removeChild(this);
}

void ISceneNode::addAnimator(ISceneNodeAnimator* animator)
{
  if (!animator)
    return;
  // The animator is in the list and grabbed before onBind is called, so the callback may already
  // use the node's list. Adding the same animator twice is not prevented, and each entry holds a
  // reference.
  Animators.push_back(animator);
  HasAnimators = true;
  animator->grab();
  animator->onBind(this);
}

void ISceneNode::removeFromList(AnimatorList& list, ISceneNodeAnimator* animator)
{
  if (!animator)
    return;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it != animator)
      continue;
    // Taken out before the callbacks, so they never meet it half-removed.
    if (WalkDepth != 0) {
      *it = nullptr;
      // The null entry keeps the indices of the running walk valid; endWalk removes it and brings
      // HasAnimators up to date.
      WalkState |= ListsHaveHoles;
    } else {
      list.erase(it);
      HasAnimators = !Animators.empty();
    }
    // Called before release(), while the list's reference still keeps the animator alive.
    animator->onUnbind(this);
    release(animator);
    // Removes the first match and stops, so an animator added twice stays in the list once.
    return;
  }
}

void ISceneNode::clearList(AnimatorList& list)
{
  // Entries are taken out one at a time, so callbacks that touch the list
  // never meet an animator already released.
  for (std::size_t i = 0; i < list.size(); ++i) {
    ISceneNodeAnimator* animator = list[i];
    if (!animator)
      continue;
    list[i] = nullptr;
    animator->onUnbind(this);
    release(animator);
  }
  if (WalkDepth != 0) {
    // A running walk may still be indexing the list, so the null entries stay until endWalk erases
    // them.
    WalkState |= ListsHaveHoles;
  } else {
    list.clear();
    HasAnimators = !Animators.empty();
  }
}

void ISceneNode::removeAnimator(ISceneNodeAnimator* animator)
{
  removeFromList(Animators, animator);
}

void ISceneNode::removeAnimators()
{
  clearList(Animators);
}

void ISceneNode::addAttachment(ISceneNodeAnimator* animator)
{
  if (!animator)
    return;
  // Unlike addAnimator, a repeated attachment is ignored, without a second reference.
  for (ISceneNodeAnimator* attached : Attachments)
    if (attached == animator)
      return;
  animator->grab();
  Attachments.push_back(animator);
}

void ISceneNode::removeAttachment(ISceneNodeAnimator* animator)
{
  removeFromList(Attachments, animator);
}

void ISceneNode::removeAttachments()
{
  clearList(Attachments);
}

boost::intrusive_ptr<video::CMaterial> ISceneNode::getMaterial(u32 index)
{
  (void)index;
  return nullptr;
}

u32 ISceneNode::getMaterialCount() const
{
  return 0;
}

void ISceneNode::reservedOperationA() {}

const core::vector3df& ISceneNode::getScale() const
{
  return RelativeScale;
}

void ISceneNode::setScale(const core::vector3df& scale)
{
  // Marks the change only; both matrices stay as they were until getRelativeTransformation and
  // updateAbsolutePosition run.
  RelativeScale = scale;
  Flags |= ESNF_SCALE_CHANGED;
}

const core::quaternion& ISceneNode::getRotation() const
{
  return RelativeRotation;
}

void ISceneNode::setRotation(const core::quaternion& rotation)
{
  RelativeRotation = rotation;
  Flags |= ESNF_ROTATION_CHANGED;
}

const core::vector3df& ISceneNode::getPosition() const
{
  return RelativeTranslation;
}

void ISceneNode::setPosition(const core::vector3df& position)
{
  RelativeTranslation = position;
  Flags |= ESNF_POSITION_CHANGED;
}

const void* ISceneNode::getExtraData() const
{
  return nullptr;
}

s32 ISceneNode::getExtraDataValue() const
{
  return 0;
}

const char* ISceneNode::getExtraDataText() const
{
  return nullptr;
}

ITriangleSelector* ISceneNode::getTriangleSelector() const
{
  return TriangleSelector;
}

void ISceneNode::setTriangleSelector(ITriangleSelector* selector)
{
  // The new selector is grabbed before the old one is dropped, so setting the same selector again
  // cannot destroy it in between. Null clears it.
  if (selector)
    selector->grab();
  if (TriangleSelector)
    TriangleSelector->drop();
  TriangleSelector = selector;
}

void ISceneNode::updateAbsolutePosition(bool recursive)
{
  // A node recomputes for its own changes or because its parent's matrix moved. It looks at the
  // direct parent only, so parents have to be updated before their children.
  constexpr u32 ownChanges = ESNF_COMPONENTS_CHANGED | ESNF_RELATIVE_CHANGED | ESNF_PARENT_CHANGED;
  const bool recompute =
      (Flags & ownChanges) != 0 || (Parent && (Parent->Flags & ESNF_ABSOLUTE_CHANGED) != 0);

  if (recompute) {
    const core::CMatrix4<f32>& r = getRelativeTransformation();
    if (!Parent) {
      AbsoluteTransformation = r;
    } else {
      const core::CMatrix4<f32>& p = Parent->getAbsoluteTransformation();
      // The identity marks allow a plain copy in place of a product, which is why code that writes
      // matrix elements directly must clear them.
      if (p.getDefinitelyIdentityMatrix()) {
        AbsoluteTransformation = r;
      } else if (r.getDefinitelyIdentityMatrix()) {
        AbsoluteTransformation = p;
      } else {
        // Affine product: the bottom rows of both are (0, 0, 0, 1).
        const f32* P = p.M;
        const f32* R = r.M;
        // Written in place: the inputs are the parent's matrix and this node's relative one, so no
        // element is overwritten before it is read. With a parent at x = 10 scaled by 2 and a
        // relative x of 3, the result is 2 * 3 + 10 = 16.
        f32* A = AbsoluteTransformation.M;
        for (u32 j = 0; j < 3; ++j)
          for (u32 i = 0; i < 3; ++i)
            A[4 * j + i] = P[i] * R[4 * j] + P[4 + i] * R[4 * j + 1] + P[8 + i] * R[4 * j + 2];
        for (u32 i = 0; i < 3; ++i)
          A[12 + i] = P[i] * R[12] + P[4 + i] * R[13] + P[8 + i] * R[14] + P[12 + i];
        A[3] = A[7] = A[11] = 0.f;
        A[15] = 1.f;
        AbsoluteTransformation.setDefinitelyIdentityMatrix(false);
      }
    }
    // ESNF_ABSOLUTE_CHANGED stays set after this call so that the children see it; onAnimate
    // clears it once they have been visited.
    Flags = (Flags | ESNF_ABSOLUTE_CHANGED | ESNF_BOX_STALE) & ~u32(ESNF_RELATIVE_CHANGED | ESNF_PARENT_CHANGED);
  }

  if (recursive)
    for (ISceneNode* child : Children)
      child->updateAbsolutePosition(true);
}

u32 ISceneNode::getType() const
{
  return ESNT_UNKNOWN;
}

ISceneNode* ISceneNode::clone()
{
  return nullptr;
}

void ISceneNode::setUserData(void* data)
{
  UserData = data;
}

void* ISceneNode::getUserData() const
{
  return UserData;
}

void ISceneNode::setCameraOffset(f32 offset)
{
  CameraOffset = offset;
}

f32 ISceneNode::getCameraOffset() const
{
  return CameraOffset;
}

void ISceneNode::setRenderingLayer(s32 layer)
{
  RenderingLayer = layer;
}

s32 ISceneNode::getRenderingLayer() const
{
  return RenderingLayer;
}

void ISceneNode::reservedOperationB() {}

void ISceneNode::resetToInitialTransformation(bool recursive)
{
  (void)recursive;
}

void ISceneNode::setMeshFlagRecursive(bool on)
{
  // The base node keeps no such flag itself and just hands the value down, so overriding nodes
  // deeper in the tree are still reached.
  for (ISceneNode* child : Children)
    child->setMeshFlagRecursive(on);
}

void ISceneNode::reservedOperationC() {}

void ISceneNode::onSceneManagerChanged() {}

core::vector3df ISceneNode::getAbsolutePosition() const
{
  // Taken from the stored absolute matrix, so it is as current as the last updateAbsolutePosition.
  return AbsoluteTransformation.getTranslation();
}

ISceneNode* ISceneNode::setFlag(u32 mask, bool on)
{
  if (on)
    Flags |= mask;
  else
    Flags &= ~mask;
  // Returned so that calls can be chained.
  return this;
}

void ISceneNode::setSceneManager(CSceneManager* manager)
{
  // Set before the children and the callback, so each onSceneManagerChanged already sees the new
  // manager on its node and its ancestors within the subtree.
  SceneManager = manager;
  for (ISceneNode* child : Children)
    child->setSceneManager(manager);
  onSceneManagerChanged();
}

} // namespace zorvex::scene
