#pragma once
// Six textured squares around the active camera that look infinitely far
// away: the box moves with the camera, draws without depth in the sky-box
// pass, and with an orthographic camera fills the screen with the one face
// the camera looks at.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

constexpr u32 ESNT_SKY_BOX = makeSceneNodeTypeCode('s', 'k', 'y', '_');

class CSkyBoxSceneNode : public ISceneNode
{
public:
  using TexturePtr = boost::intrusive_ptr<video::ITexture>;

  // Faces: 0 is z = -10, 1 x = +10, 2 z = +10, 3 x = -10, 4 y = +10 (top),
  // 5 y = -10 (bottom); four vertices each, a texture coordinate (2 floats)
  // before a position (3 floats).
  static constexpr u32 VertexStride = 20;
  static constexpr u32 VertexCount = 24;
  static const f32 Vertices[VertexCount][5];

  // Any texture may be null; its face is then not drawn. Without a driver
  // the node has neither materials nor geometry.
  CSkyBoxSceneNode(video::IVideoDriver* driver, const TexturePtr& top, const TexturePtr& bottom,
                   const TexturePtr& positiveX, const TexturePtr& negativeX, const TexturePtr& negativeZ,
                   const TexturePtr& positiveZ, s32 id = -1);
  ~CSkyBoxSceneNode() override;

  // Registers for the sky-box pass with the node's own layer.
  bool onRegisterSceneNode() override;
  void render(void* renderData) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  // The face material of an index 0 to 5, else null.
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override;
  u32 getMaterialCount() const override { return 6; }
  u32 getType() const override { return ESNT_SKY_BOX; }
  ISceneNode* clone() override { return clone(nullptr, nullptr); }
  // A new box sharing this one's six materials with geometry of its own,
  // reaching the driver through newManager or else this node's manager.
  // The clone is not attached to newParent.
  virtual ISceneNode* clone(ISceneNode* newParent, CSceneManager* newManager);

  const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return Streams; }
  // The face an orthographic camera looking along the direction shows.
  static u32 getOrthogonalFace(const core::vector3df& direction);

private:
  TexturePtr getFaceTexture(u32 face) const;

  core::aabbox3d<f32> Box{0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
  boost::intrusive_ptr<video::CVertexStreams> Streams;
  boost::intrusive_ptr<video::CMaterial> Materials[6];
  boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
  u16 TextureParameter = 0xFFFF;
};

} // namespace zorvex::scene
