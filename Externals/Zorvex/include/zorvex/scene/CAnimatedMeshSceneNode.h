#pragma once
// The node that plays a range of an animated mesh's frames at a speed,
// looping or stopping at the end, and draws the current frame's buffers in
// the solid or the transparent pass by their materials.
#include <vector>

#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/IShadowVolumeSceneNode.h"
#include "zorvex/scene/SAnimatedMesh.h"

namespace zorvex::scene {

constexpr u32 ESNT_ANIMATED_MESH = makeSceneNodeTypeCode('a', 'm', 's', 'h');

class IAnimatedMeshSceneNode;

// Told at every animation step after a range that does not loop has ended.
class IAnimationEndCallBack : public virtual IReferenceCounted
{
public:
  virtual void OnAnimationEnd(IAnimatedMeshSceneNode* node) = 0;
};

class IAnimatedMeshSceneNode : public ISceneNode
{
public:
  using ISceneNode::ISceneNode;
  virtual void jumpToFrame(f32 frame) = 0;
  virtual bool setFrameRange(s32 begin, s32 end) = 0;
  virtual void setFramesPerSecond(f32 framesPerSecond) = 0;
  virtual ISceneNode* createShadowNode(const boost::intrusive_ptr<IMesh>& shadowMesh, s32 id, bool zfail,
                                       f32 infinity) = 0;
  virtual f32 getCurrentFrameNumber() const = 0;
  virtual s32 getFirstFrame() const = 0;
  virtual s32 getLastFrame() const = 0;
  virtual void setLooping(bool looping) = 0;
  virtual void setEndOfAnimationListener(IAnimationEndCallBack* listener) = 0;
  virtual void setAnimatedMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) = 0;
  virtual boost::intrusive_ptr<IAnimatedMesh> getMesh() const = 0;
  virtual void setDrawWithIdentity(bool on) = 0;
};

class CAnimatedMeshSceneNode : public IAnimatedMeshSceneNode
{
public:
  explicit CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh, s32 id = -1,
                                  const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                                  const core::quaternion& rotation = core::quaternion(),
                                  const core::vector3df& scale = core::vector3df(1.f, 1.f, 1.f));

  // Base attributes, "Mesh", "Looping", "FramesPerSecond" (frames per ms).
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  bool onRegisterSceneNode() override;
  // Computes the frame of the time, then animates as every node does.
  void onAnimate(u32 timeMs) override;
  void render(void* renderData) override;
  // The animated mesh's box; a zero box without a mesh.
  const core::aabbox3d<f32>& getBoundingBox() const override;
  bool removeChild(ISceneNode* child) override;
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override;
  u32 getMaterialCount() const override;
  u32 getType() const override { return ESNT_ANIMATED_MESH; }
  // Shares the mesh and the end listener; the shadow is not copied.
  ISceneNode* clone() override;

  void jumpToFrame(f32 frame) override;
  bool setFrameRange(s32 begin, s32 end) override;
  void setFramesPerSecond(f32 framesPerSecond) override { FramesPerMs = 0.001f * framesPerSecond; }
  // A stencil shadow-volume child for the mesh (the node's own when null),
  // depth fail or depth pass, rebuilt at the node's first draw of a frame.
  // Null without the driver's stencil capability or when the node already
  // has a shadow.
  ISceneNode* createShadowNode(const boost::intrusive_ptr<IMesh>& shadowMesh, s32 id, bool zfail,
                               f32 infinity) override;
  f32 getCurrentFrameNumber() const override { return CurrentFrame; }
  s32 getFirstFrame() const override { return FirstFrame; }
  s32 getLastFrame() const override { return LastFrame; }
  void setLooping(bool looping) override { Looping = looping; }
  void setEndOfAnimationListener(IAnimationEndCallBack* listener) override { EndListener = listener; }
  void setAnimatedMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh) override;
  boost::intrusive_ptr<IAnimatedMesh> getMesh() const override { return Mesh; }
  void setDrawWithIdentity(bool on) override { DrawWithIdentity = on; }

  // The frame shown at a virtual time (tells the end listener past the end).
  f32 buildFrameNumber(u32 timeMs);
  f32 getFramesPerMs() const { return FramesPerMs; }
  u32 getRenderCount() const { return RenderCount; }

private:
  boost::intrusive_ptr<IAnimatedMesh> Mesh;
  u32 StartTime;
  s32 FirstFrame = 0;
  s32 LastFrame = 0;
  f32 FramesPerMs = 0.025f;
  f32 CurrentFrame = 0.f;
  f32 TransitionRate = 0.f;
  f32 TransitionWeight = 0.f;
  bool Looping = true;
  boost::intrusive_ptr<IAnimationEndCallBack> EndListener;
  u32 RenderCount = 0;
  // A child of this node; the child list holds its only reference.
  IShadowVolumeSceneNode* Shadow = nullptr;
  std::vector<core::CMatrix4<f32>> Matrices;
  bool DrawWithIdentity = false;
};

} // namespace zorvex::scene
