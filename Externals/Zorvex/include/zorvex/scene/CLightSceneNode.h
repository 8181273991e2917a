#pragma once
// One dynamic light placed in the graph: the light's transform is the
// node's absolute transformation for as long as the node lives. Each frame
// the node registers for the light pass and hands the light to the driver.
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CLight.h"

namespace zorvex::scene {

constexpr u32 ESNT_LIGHT = makeSceneNodeTypeCode('l', 'g', 'h', 't');

class CLightSceneNode : public ISceneNode
{
public:
  // A point light of unlimited radius.
  CLightSceneNode();
  // The specular colour is colour x 0.7 + 0.3 per component.
  CLightSceneNode(s32 id, const core::vector3df& position, const video::SColorf& colour, f32 radius);
  ~CLightSceneNode() override;

  // Base attributes, then the light's in the group "Light".
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  bool onRegisterSceneNode() override;
  void render(void* renderData) override;
  // Follows a change of the light's type.
  const core::aabbox3d<f32>& getBoundingBox() const override;
  u32 getType() const override { return ESNT_LIGHT; }
  ISceneNode* clone() override;

  const boost::intrusive_ptr<video::CLight>& getLight() const { return Light; }

private:
  explicit CLightSceneNode(const CLightSceneNode& other);
  // Points the light's transform at this node's absolute transformation.
  void attach();
  void updateFromLight();

  const core::CMatrix4<f32>** TransformSlot = nullptr;
  boost::intrusive_ptr<video::CLight> Light;
  u32 LightType = 0;
  core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};

} // namespace zorvex::scene
