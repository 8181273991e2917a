#pragma once
// The camera: a target point, an up vector and projection parameters, from
// which (with the node's absolute position) it derives the view and
// projection matrices and the view frustum the scene manager culls with.
#include "zorvex/IEventReceiver.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/SViewFrustum.h"

namespace zorvex::scene {

constexpr u32 ESNT_CAMERA = makeSceneNodeTypeCode('c', 'a', 'm', '_');

class ICameraSceneNode : public ISceneNode, public IEventReceiver
{
public:
  using ISceneNode::ISceneNode;

  // Stores the flag and the matrix; nothing is recomputed.
  virtual void setProjectionMatrix(const core::CMatrix4<f32>& projection, bool isOrthogonal) = 0;
  virtual const core::CMatrix4<f32>& getProjectionMatrix() const = 0;
  virtual const core::CMatrix4<f32>& getViewMatrix() const = 0;
  // Offers the event to the animators that receive events.
  virtual bool OnEvent(const SEvent& event) = 0;
  virtual void setTarget(const core::vector3df& target) = 0;
  virtual const core::vector3df& getTarget() const = 0;
  virtual const ISceneNode* getTargetNode() const = 0;
  virtual ISceneNode* getTargetNode() = 0;
  virtual void setUpVector(const core::vector3df& up) = 0;
  virtual const core::vector3df& getUpVector() const = 0;
  virtual f32 getZNear() const = 0;
  virtual f32 getZFar() const = 0;
  virtual f32 getAspect() const = 0;
  virtual f32 getFovy() const = 0;
  virtual bool isInfiniteFar() const = 0;
  // These setters rebuild the projection.
  virtual void setZNear(f32 value) = 0;
  virtual void setZFar(f32 value) = 0;
  virtual void setAspect(f32 value) = 0;
  virtual void setFovy(f32 value) = 0;
  virtual void setInfiniteFar(bool on) = 0;
  virtual const SViewFrustum* getViewFrustum() const = 0;
  virtual void setInputReceiverEnabled(bool enabled) = 0;
  virtual bool isInputReceiverEnabled() const = 0;
  virtual bool isOrthogonal() const { return IsOrthogonal; }
  virtual void setOrthoHalfHeight(f32 value) = 0;
  virtual void rebuildProjectionMatrix() = 0;

  bool onEvent(const SEvent& event) final { return OnEvent(event); }

protected:
  bool IsOrthogonal = false;
};

class CCameraSceneNode : public ICameraSceneNode
{
public:
  CCameraSceneNode(s32 id = -1, const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                   const core::vector3df& lookAt = core::vector3df(0.f, 0.f, 100.f), bool infiniteFar = false);

  // Base attributes, "Target", "UpVector", "Fovy", "Aspect", "ZNear", "ZFar".
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  // "Aspect" is not read: the aspect follows the render target.
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  // Updates the matrices; the active camera registers for the camera pass.
  bool onRegisterSceneNode() override;
  // Hands the projection and the view to the driver.
  void render(void* renderData) override;
  // The frustum's box, in world space.
  const core::aabbox3d<f32>& getBoundingBox() const override;
  // An active camera stops being active first.
  void remove() override;
  u32 getType() const override { return ESNT_CAMERA; }
  void onSceneManagerChanged() override;

  void setProjectionMatrix(const core::CMatrix4<f32>& projection, bool isOrthogonal) override;
  const core::CMatrix4<f32>& getProjectionMatrix() const override;
  const core::CMatrix4<f32>& getViewMatrix() const override;
  bool OnEvent(const SEvent& event) override;
  void setTarget(const core::vector3df& target) override { Target = target; }
  const core::vector3df& getTarget() const override { return Target; }
  const ISceneNode* getTargetNode() const override { return nullptr; }
  ISceneNode* getTargetNode() override { return nullptr; }
  void setUpVector(const core::vector3df& up) override { UpVector = up; }
  const core::vector3df& getUpVector() const override { return UpVector; }
  f32 getZNear() const override { return ZNear; }
  f32 getZFar() const override { return ZFar; }
  f32 getAspect() const override { return Aspect; }
  f32 getFovy() const override { return Fovy; }
  bool isInfiniteFar() const override { return InfiniteFar; }
  void setZNear(f32 value) override;
  void setZFar(f32 value) override;
  void setAspect(f32 value) override;
  void setFovy(f32 value) override;
  void setInfiniteFar(bool on) override;
  const SViewFrustum* getViewFrustum() const override { return &ViewArea; }
  void setInputReceiverEnabled(bool enabled) override { InputReceiverEnabled = enabled; }
  bool isInputReceiverEnabled() const override { return InputReceiverEnabled; }
  void setOrthoHalfHeight(f32 value) override;
  void rebuildProjectionMatrix() override;

  // The view from the absolute position, the combined and inverse views and
  // the frustum.
  void updateMatrices();
  // Planes and box from the combined matrix of the last update.
  void updateViewFrustum();

private:
  void buildProjection();
  f32 aspectFromRenderTarget() const;

  core::vector3df Target;
  core::vector3df UpVector{0.f, 1.f, 0.f};
  f32 OrthoHalfHeight = 0.f;
  f32 Fovy = 1.2566371f;
  f32 Aspect = 1.3333334f;
  f32 ZNear = 1.f;
  f32 ZFar = 3000.f;
  bool InfiniteFar;
  bool InputReceiverEnabled = true;
  SViewFrustum ViewArea;
};

} // namespace zorvex::scene
