#pragma once
// Text labels in the scene: a line of text drawn upright and at one size at
// the screen position of the node, through a GUI font's own 2D drawing. The
// billboard text node, meant to draw text as camera-facing quads from a
// bitmap font's textures, sets up its materials and mesh but stays inert.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/stringc.h"
#include "zorvex/scene/CBillboardSceneNode.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {
class IGUIFont;
}

namespace zorvex::video {
class CMaterialRendererManager;
}

namespace zorvex::scene {

class ISceneCollisionManager;

constexpr u32 ESNT_TEXT = makeSceneNodeTypeCode('t', 'e', 'x', 't');

class IText
{
public:
  virtual ~IText() = default;
  virtual void setText(const wchar_t* text) = 0;
  virtual void setTextColor(video::SColor colour) = 0;
};

class ITextSceneNode : public IText, public ISceneNode
{
public:
  using ISceneNode::ISceneNode;
};

class CTextSceneNode : public ITextSceneNode
{
public:
  // The font is grabbed; font and collision manager may be null, and
  // without either the node draws nothing. A null text is empty.
  CTextSceneNode(s32 id, gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                 const core::vector3df& position, const wchar_t* text, video::SColor colour);
  ~CTextSceneNode() override;

  void setText(const wchar_t* text) override;
  void setTextColor(video::SColor colour) override { Colour = colour; }
  // Registers for the transparent pass with the node's own layer.
  bool onRegisterSceneNode() override;
  // Centres the text on the screen projection of the node's world position.
  void render(void* renderData) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  u32 getType() const override { return ESNT_TEXT; }

  const core::stringw& getText() const { return Text; }
  video::SColor getTextColor() const { return Colour; }

private:
  core::stringw Text;
  video::SColor Colour;
  gui::IGUIFont* Font = nullptr;
  ISceneCollisionManager* CollisionManager = nullptr;
  core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
};

class CBillboardTextSceneNode : public ITextSceneNode, public IBillboard
{
public:
  // Only bitmap fonts are kept; any other kind is logged and left out. The
  // mesh gets one empty buffer per texture of the font's sprite bank.
  CBillboardTextSceneNode(video::CMaterialRendererManager* renderers, s32 id, gui::IGUIFont* font, void* unused,
                          const core::vector3df& position, const core::dimension2d<f32>& size,
                          video::SColor topColour, video::SColor bottomColour);
  ~CBillboardTextSceneNode() override;

  void setText(const wchar_t*) override {}
  void setTextColor(video::SColor colour) override { TextColour = colour; }
  // Never registers: the node draws nothing in a frame.
  bool onRegisterSceneNode() override { return true; }
  // Render data n (1 to the buffer count) draws mesh buffer n - 1.
  void render(void* renderData) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override;
  u32 getMaterialCount() const override;
  u32 getType() const override { return ESNT_TEXT; }

  // A zero width or height is stored as 1.
  void setSize(const core::dimension2d<f32>& size) override;
  const core::dimension2d<f32>& getSize() const override { return Size; }
  void setColor(const video::SColor&) override {}
  void setColor(const video::SColor&, const video::SColor&) override {}
  void getColor(video::SColor& top, video::SColor& bottom) const override;

  const boost::intrusive_ptr<CMesh>& getMesh() const { return Mesh; }

private:
  struct SSymbolInfo
  {
    u32 BufferIndex;
    f32 Width;
    f32 Kerning;
    u32 FirstVertex;
    u32 FirstIndex;
  };

  core::stringw Text;
  video::SColor TextColour;
  gui::IGUIFont* Font = nullptr;
  core::dimension2d<f32> Size;
  core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
  video::SColor TopColour;
  video::SColor BottomColour;
  std::vector<SSymbolInfo> Symbols;
  boost::intrusive_ptr<CMesh> Mesh;
};

} // namespace zorvex::scene
