#pragma once
// A textured rectangle of a given world size that always faces the active
// camera, with a colour for its top and one for its bottom corners. The
// node keeps its four vertices itself; the driver reads them in place.
#include "zorvex/core/dimension2d.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

constexpr u32 ESNT_BILLBOARD = makeSceneNodeTypeCode('b', 'i', 'l', 'l');

class IBillboard
{
public:
  virtual ~IBillboard() = default;
  virtual void setSize(const core::dimension2d<f32>& size) = 0;
  virtual const core::dimension2d<f32>& getSize() const = 0;
  virtual void setColor(const video::SColor& all) = 0;
  virtual void setColor(const video::SColor& top, const video::SColor& bottom) = 0;
  virtual void getColor(video::SColor& top, video::SColor& bottom) const = 0;
};

class IBillboardSceneNode : public IBillboard, public ISceneNode
{
public:
  using ISceneNode::ISceneNode;
};

class CBillboardSceneNode : public IBillboardSceneNode
{
public:
  // One vertex of the quad as the driver reads it (36 bytes).
  struct SVertex
  {
    core::vector3df Position;
    f32 U = 0.f;
    f32 V = 0.f;
    core::vector3df Normal;
    u32 Color = 0;
  };

  CBillboardSceneNode(video::IVideoDriver* driver, s32 id, const core::vector3df& position,
                      const core::dimension2d<f32>& size, video::SColor colourTop = video::SColor(0xFFFFFFFF),
                      video::SColor colourBottom = video::SColor(0xFFFFFFFF));
  ~CBillboardSceneNode() override;

  // Base attributes, "Width", "Height", "Shade_Top", "Shade_Down".
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  bool onRegisterSceneNode() override;
  // Turns the quad to the active camera; draws it unless renderData is null.
  void render(void* renderData) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  u32 getMaterialCount() const override { return 1; }
  u32 getType() const override { return ESNT_BILLBOARD; }
  ISceneNode* clone() override;

  // A zero width or height is stored as 1; the box uses the size as given.
  void setSize(const core::dimension2d<f32>& size) override;
  const core::dimension2d<f32>& getSize() const override { return Size; }
  void setColor(const video::SColor& all) override;
  void setColor(const video::SColor& top, const video::SColor& bottom) override;
  void getColor(video::SColor& top, video::SColor& bottom) const override;
  virtual boost::intrusive_ptr<video::CMaterial>& getBillboardMaterial() { return Material; }

  const SVertex* getVertices() const { return Vertices; }

private:
  core::dimension2d<f32> Size;
  core::aabbox3d<f32> Box;
  boost::intrusive_ptr<video::CMaterial> Material;
  SVertex Vertices[4];
  boost::intrusive_ptr<video::CVertexStreams> Streams;
};

} // namespace zorvex::scene
