#pragma once
// Three small stock animators: one that turns a node by a fixed quaternion
// increment per 10 ms, one that hands its node to the scene manager for
// deletion once a time has passed, and one that cycles the texture of a
// node's first material through a list at a fixed rate.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SAllocator.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::video {
class ITexture;
}

namespace zorvex::scene {

class CSceneManager;

class CSceneNodeAnimatorRotation : public ISceneNodeAnimator
{
public:
  CSceneNodeAnimatorRotation(u32 startTime, const core::quaternion& rotationStep);

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  u32 getType() const override { return ESNAT_ROTATION; }

private:
  core::quaternion RotationStep;
  u32 StartTime;
};

class CSceneNodeAnimatorDelete : public ISceneNodeAnimator
{
public:
  // The scene manager is not reference counted here.
  CSceneNodeAnimatorDelete(CSceneManager* sceneManager, u32 deleteTime);

  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  u32 getType() const override { return ESNAT_DELETION; }

private:
  u32 DeleteTime;
  CSceneManager* SceneManager;
};

class CSceneNodeAnimatorTexture : public ISceneNodeAnimator
{
public:
  using TextureList =
      std::vector<boost::intrusive_ptr<video::ITexture>, core::SAllocator<boost::intrusive_ptr<video::ITexture>>>;

  CSceneNodeAnimatorTexture(const TextureList& textures, u32 timePerFrame, bool loop, u32 startTime);
  ~CSceneNodeAnimatorTexture() override;

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  u32 getType() const override { return ESNAT_TEXTURE; }

  // Releases every texture and empties the list.
  void clearTextures();
  const TextureList& getTextures() const { return Textures; }

private:
  TextureList Textures;
  u32 TimePerFrame;
  u32 StartTime;
  u32 EndTime;
  bool Loop;
};

} // namespace zorvex::scene
