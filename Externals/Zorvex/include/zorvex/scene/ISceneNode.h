#pragma once
// The base class of every scene node: its place in the scene tree, its local
// transformation (components and a cached matrix) and world matrix, the
// animators that move it, its identity and a word of flags. Derived nodes
// draw themselves and give their box; the base draws nothing.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/stringc.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/video/CMaterial.h"

namespace zorvex::scene {

class CSceneManager;
class ISceneNode;
class ISceneNodeAnimator;
class ITriangleSelector;

// Bits of the node's flag word.
enum E_SCENE_NODE_FLAG : u32
{
  ESNF_VISIBLE = 0x001,
  ESNF_SCALE_CHANGED = 0x002,
  ESNF_ROTATION_CHANGED = 0x004,
  ESNF_POSITION_CHANGED = 0x008,
  ESNF_RELATIVE_CHANGED = 0x010,
  ESNF_ABSOLUTE_CHANGED = 0x020,
  ESNF_PARENT_CHANGED = 0x040,
  ESNF_DEBUG_OBJECT = 0x080,
  ESNF_BOX_STALE = 0x100,
  ESNF_ACTIVE = 0x200,
  ESNF_ANIMATE_ONLY_VISIBLE = 0x400,
  ESNF_EXTRA_RENDER_PASS = 0x800,

  ESNF_COMPONENTS_CHANGED = ESNF_SCALE_CHANGED | ESNF_ROTATION_CHANGED | ESNF_POSITION_CHANGED,
  // Visible, components changed, active, animate only while visible.
  ESNF_INITIAL = 0x60F
};

// The children of a node, linked through the children themselves; iterates
// in order, yielding ISceneNode*.
class CSceneNodeList
{
public:
  class const_iterator
  {
  public:
    using value_type = ISceneNode*;
    using difference_type = std::ptrdiff_t;
    using reference = ISceneNode*;
    using pointer = void;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    explicit const_iterator(ISceneNode* node) : m_node(node) {}
    ISceneNode* operator*() const { return m_node; }
    const_iterator& operator++();
    const_iterator operator++(int)
    {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& other) const { return m_node == other.m_node; }
    bool operator!=(const const_iterator& other) const { return m_node != other.m_node; }

  private:
    ISceneNode* m_node = nullptr;
  };
  using iterator = const_iterator;

  const_iterator begin() const { return const_iterator(m_first); }
  const_iterator end() const { return const_iterator(); }
  u32 size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  ISceneNode* front() const { return m_first; }
  ISceneNode* back() const { return m_last; }

private:
  friend class ISceneNode;
  ISceneNode* m_first = nullptr;
  ISceneNode* m_last = nullptr;
  u32 m_count = 0;
};

class ISceneNode : public io::IAttributeExchangingObject
{
public:
  using AnimatorList = std::vector<ISceneNodeAnimator*, core::SAllocator<ISceneNodeAnimator*>>;
  using SceneNodeArray = std::vector<ISceneNode*, core::SAllocator<ISceneNode*>>;

  // A node enters a tree only through addChild; its absolute matrix reflects
  // the given components when the constructor returns.
  explicit ISceneNode(s32 id = -1, const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                      const core::quaternion& rotation = core::quaternion(),
                      const core::vector3df& scale = core::vector3df(1.f, 1.f, 1.f));
  ~ISceneNode() override;

  // Common attributes: "Name", "Id", "Position", "Rotation", "Scale",
  // "Visible", "AutomaticCulling", "IsDebugObject", and with editor options
  // (flags word 2) "Camera Offset" and "Rendering Layer".
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // Registration for drawing; the base registers nothing and returns true.
  virtual bool onRegisterSceneNode();
  // Runs the animators, refreshes the absolute matrix and recurses, unless
  // the node is inactive (or hidden while it animates only when visible).
  virtual void onAnimate(u32 timeMs);
  // Passes the time to the animators' timelines of visible, active nodes.
  virtual void updateTimeControllers(u32 timeMs);
  // Draws what the node registered with the given render data.
  virtual void render(void* renderData) = 0;
  // Vertex count behind a render-data index; -1 when the node has no answer.
  virtual s32 getRenderDataVertexCount(u32 renderDataIndex);

  virtual const char* getName() const;
  virtual void setName(const char* name);
  virtual void setName(const core::stringc& name);

  // Box in the node's own space.
  virtual const core::aabbox3d<f32>& getBoundingBox() const = 0;
  // World-space box of getBoundingBox, recomputed when flagged stale.
  virtual const core::aabbox3d<f32>& getTransformedBoundingBox();

  // The world matrix of the last absolute update, not recomputed here.
  virtual const core::CMatrix4<f32>& getAbsoluteTransformation() const;
  virtual void setAbsoluteTransformation(const core::CMatrix4<f32>& matrix);
  // The local matrix, rebuilt first when a component changed.
  virtual const core::CMatrix4<f32>& getRelativeTransformation();
  virtual void setRelativeTransformation(const core::CMatrix4<f32>& matrix);

  virtual void setVisible(bool visible);
  virtual s32 getID() const;
  virtual void setID(s32 id);
  // Unique and scoped id texts; empty in the base.
  virtual const char* getUID() const;
  virtual const char* getSID() const;

  virtual void addChild(ISceneNode* child);
  virtual bool removeChild(ISceneNode* child);
  virtual void removeAll();
  virtual void remove();

  virtual void addAnimator(ISceneNodeAnimator* animator);
  virtual void removeAnimator(ISceneNodeAnimator* animator);
  virtual void removeAnimators();
  virtual void addAttachment(ISceneNodeAnimator* animator);
  virtual void removeAttachment(ISceneNodeAnimator* animator);
  virtual void removeAttachments();

  virtual boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index);
  virtual u32 getMaterialCount() const;
  virtual void reservedOperationA();

  virtual const core::vector3df& getScale() const;
  virtual void setScale(const core::vector3df& scale);
  virtual const core::quaternion& getRotation() const;
  virtual void setRotation(const core::quaternion& rotation);
  virtual const core::vector3df& getPosition() const;
  virtual void setPosition(const core::vector3df& position);

  // The extra-data block of a node loaded from a scene file; null here.
  virtual const void* getExtraData() const;
  // The first word of that block; 0 here.
  virtual s32 getExtraDataValue() const;
  // The extra text of a node loaded from a scene file; null here.
  virtual const char* getExtraDataText() const;

  virtual ITriangleSelector* getTriangleSelector() const;
  virtual void setTriangleSelector(ITriangleSelector* selector);

  virtual void updateAbsolutePosition(bool recursive);

  // Four-character type code, first character in the lowest byte.
  virtual u32 getType() const;
  // A new node holding one reference; null when the node cannot be cloned.
  virtual ISceneNode* clone();

  virtual void setUserData(void* data);
  virtual void* getUserData() const;
  virtual void setCameraOffset(f32 offset);
  // Bias added to the squared camera distance when sorting by distance.
  virtual f32 getCameraOffset() const;
  virtual void setRenderingLayer(s32 layer);
  virtual s32 getRenderingLayer() const;
  // Rank of the node among all nodes in the order they were made: render
  // lists order entries without material by it, so the frame drawn does not
  // depend on where the heap put the nodes.
  u32 getCreationOrder() const { return CreationOrder; }
  virtual void reservedOperationB();
  // Reloads the initial transformation of nodes loaded from a scene file.
  virtual void resetToInitialTransformation(bool recursive);
  // Forwards to every child; mesh nodes also set or clear ESNF_EXTRA_RENDER_PASS.
  virtual void setMeshFlagRecursive(bool on);
  virtual void reservedOperationC();
  // Called after the node moved to another scene manager.
  virtual void onSceneManagerChanged();

  // Elements 12 to 14 of the stored absolute matrix.
  core::vector3df getAbsolutePosition() const;
  ISceneNode* getParent() const { return Parent; }
  const CSceneNodeList& getChildren() const { return Children; }
  // Entries removed during the node's own walk read null until it ends.
  const AnimatorList& getAnimators() const { return Animators; }
  const AnimatorList& getAttachments() const { return Attachments; }
  bool isVisible() const { return (Flags & ESNF_VISIBLE) != 0; }
  ISceneNode* setFlag(u32 mask, bool on);
  void setActive(bool active) { setFlag(ESNF_ACTIVE, active); }
  void setAutomaticCulling(s32 mode) { AutomaticCulling = mode; }
  s32 getAutomaticCulling() const { return AutomaticCulling; }
  void setIsDebugObject(bool debug) { setFlag(ESNF_DEBUG_OBJECT, debug); }
  bool isDebugObject() const { return (Flags & ESNF_DEBUG_OBJECT) != 0; }
  void setPosition(f32 x, f32 y, f32 z) { setPosition(core::vector3df(x, y, z)); }
  CSceneManager* getSceneManager() const { return SceneManager; }
  // Sets the manager of this node and its subtree; the change hook runs on
  // the children before their parents.
  void setSceneManager(CSceneManager* manager);

  // Depth-first, pre-order searches of this subtree (this node first); names
  // and ids compare ignoring case; null when nothing (or a null text) matches.
  ISceneNode* getSceneNodeFromName(const char* name);
  ISceneNode* getSceneNodeFromUID(const char* uid);
  ISceneNode* getSceneNodeFromSID(const char* sid);
  // ESNT_ANY matches any node.
  ISceneNode* getSceneNodeFromType(u32 type);
  void getSceneNodesFromType(u32 type, SceneNodeArray& out);

  // Copies the common members of source and clones of its children and
  // animators into this node (for derived classes' clone).
  void cloneMembers(const ISceneNode* source);
  // Prints this node and its subtree, one line each, down to maxDepth (0: all).
  void dumpTree(s32 depth, s32 maxDepth);

protected:
  // The reference-counting hook: unbinds and releases attachments, then animators.
  void onDelete() override;

  // What the per-frame walk reads of every node comes first, so that it
  // shares the leading cache line with the dispatch pointer.
  u32 Flags = ESNF_INITIAL;

private:
  // Walks in progress over this node's animators and children. Entries
  // removed meanwhile leave holes (animators) or move the cursors on
  // (children), and their references are released when the walk ends.
  u16 WalkDepth = 0;
  u8 WalkState = 0;
  // Whether the animator list has entries, read without touching the list.
  bool HasAnimators = false;

protected:
  ISceneNode* Parent = nullptr;

private:
  // Sibling link of this node in its parent's child list.
  ISceneNode* NextSibling = nullptr;

protected:
  CSceneNodeList Children;

private:
  // Changed only through the animator operations, which keep HasAnimators.
  AnimatorList Animators;

protected:
  core::CMatrix4<f32> AbsoluteTransformation;
  core::CMatrix4<f32> RelativeTransformation;
  core::vector3df RelativeTranslation;
  core::quaternion RelativeRotation;
  core::vector3df RelativeScale;
  core::aabbox3d<f32> TransformedBoundingBox;
  core::stringc Name;
  AnimatorList Attachments;
  s32 ID;
  CSceneManager* SceneManager = nullptr;
  ITriangleSelector* TriangleSelector = nullptr;
  s32 AutomaticCulling = EAC_OFF;
  void* UserData = nullptr;
  f32 CameraOffset = 0.f;
  s32 RenderingLayer = 0;

private:
  u32 CreationOrder;
  friend class CSceneNodeList::const_iterator;
  struct SChildCursor;
  using ReleaseList = std::vector<const IReferenceCounted*, core::SAllocator<const IReferenceCounted*>>;

  void setParent(ISceneNode* child, ISceneNode* newParent);
  void detachAllChildren();
  void unlinkChild(ISceneNode* child);
  void removeFromList(AnimatorList& list, ISceneNodeAnimator* animator);
  void clearList(AnimatorList& list);
  // Releases now, or at the end of the walk in progress.
  void release(const IReferenceCounted* object);
  void beginWalk() { ++WalkDepth; }
  void endWalk();
  // Calls on every child, respectively animator, with removals deferred.
  template <class Call>
  void walkChildren(const Call& call);
  template <class Call>
  void walkAnimators(const Call& call);

  ISceneNode* PrevSibling = nullptr;
  SChildCursor* ChildCursors = nullptr;
  ReleaseList PendingReleases;
};

inline CSceneNodeList::const_iterator& CSceneNodeList::const_iterator::operator++()
{
  m_node = m_node->NextSibling;
  return *this;
}

} // namespace zorvex::scene
