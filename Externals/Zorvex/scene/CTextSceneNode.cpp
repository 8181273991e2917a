// The text nodes.
#include "zorvex/scene/CTextSceneNode.h"

#include "zorvex/core/log.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/scene/CSceneCollisionManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

// ---------------------------------------------------------------------------
// Text drawn with a GUI font

CTextSceneNode::CTextSceneNode(s32 id, gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                               const core::vector3df& position, const wchar_t* text, video::SColor colour)
    : ITextSceneNode(id, position), Colour(colour), Font(font), CollisionManager(collisionManager)
{
  // setText turns a null text into an empty string, so Text can be handed to the font as it is.
  setText(text);
  // The reference taken here is given back by the destructor. A null font is accepted: the node
  // then exists but render returns before drawing.
  if (Font)
    Font->grab();
  setAutomaticCulling(EAC_OFF);
}

CTextSceneNode::~CTextSceneNode()
{
  if (Font)
    Font->drop();
}

void CTextSceneNode::setText(const wchar_t* text)
{
  Text = text ? text : L"";
}

bool CTextSceneNode::onRegisterSceneNode()
{
  // Without a scene manager nothing is registered, yet the result is still true, the same value
  // the base class returns.
  if (SceneManager)
    SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_TRANSPARENT, nullptr, 0x7FFFFFFF);
  return true;
}

void CTextSceneNode::render(void* renderData)
{
  (void)renderData;
  // The font does the drawing and the collision manager finds the screen position, so the node
  // draws nothing when either is null.
  if (!Font || !CollisionManager)
    return;
  // The text follows the node's absolute position, projected to a pixel through the active camera.
  // That position is the stored one, so a move shows here once updateAbsolutePosition has run.
  const core::position2d<s32> p = CollisionManager->getScreenPosition(
      getAbsolutePosition(), SceneManager ? SceneManager->getActiveCamera() : nullptr);
  // The rectangle is one pixel in size and serves as an anchor: a projected point of (100, 50)
  // gives the corners (100, 50) and (101, 51).
  Font->draw(Text.c_str(), core::rect<s32>(p.X, p.Y, p.X + 1, p.Y + 1), Colour, true, true, nullptr);
}

// ---------------------------------------------------------------------------
// Billboard text

namespace {

// The built-in renderer "Unlit Textured Blend Texture Alpha No Culling".
constexpr u16 BillboardTextRenderer = 9;

// The vertex attributes the passes of a material's technique read.
u32 techniqueAttributeMask(const video::CMaterial& material)
{
  // The renderer is dereferenced unchecked, so the material passed in must have one.
  const video::CMaterialRenderer& renderer = *material.getRenderer();
  const u8 technique = material.getTechnique();
  // Bit 0 is set from the start, so the mask is not empty even when no pass has a shader. Passes
  // add to it by OR: shader masks 0x05 and 0x09 give 0x0D.
  u32 mask = 1;
  for (u8 pass = 0; pass < material.getPassCount(technique); ++pass)
    if (const boost::intrusive_ptr<video::IShader>& shader = renderer.getPass(technique, pass).Shader)
      mask |= shader->getVertexAttributeMask();
  return mask;
}

} // namespace

// Builds one mesh buffer with its own material for the textures of the font's sprite bank, so
// glyphs from different textures can be drawn with separate materials. The buffers start without
// primitives.
CBillboardTextSceneNode::CBillboardTextSceneNode(video::CMaterialRendererManager* renderers, s32 id,
                                                 gui::IGUIFont* font, void* unused,
                                                 const core::vector3df& position,
                                                 const core::dimension2d<f32>& size, video::SColor topColour,
                                                 video::SColor bottomColour)
    : ITextSceneNode(id, position)
{
  (void)unused;
  setAutomaticCulling(EAC_BOX);
  // An unsupported font leaves Font and Mesh unset, which the other methods take as having nothing
  // to draw; size and colours are still stored below.
  if (font && font->getType() != gui::EGFT_BITMAP) {
    core::logText("Sorry, CBillboardTextSceneNode does not support this font type", ELL_INFORMATION);
  } else if (font) {
    Font = font;
    Font->grab();
    // Made before the renderer manager is looked at, so a supported font without a manager gives a
    // mesh with zero buffers, and getMaterialCount returns 0.
    Mesh = new (memory::EMH_DEFAULT) CMesh();
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        renderers ? renderers->getMaterialRenderer(renderers->getBuiltInMaterialRendererID(BillboardTextRenderer))
                  : nullptr;
    // 0xFFFF marks a missing texture parameter; the loop below tests for it before binding a
    // texture.
    const u16 textureParameter = renderer ? renderer->getParameterID(video::ESPT_TEXTURE) : u16(0xFFFF);
    // The cast relies on the font type check above; a font of another type must not reach this
    // line.
    gui::IGUISpriteBank* bank = static_cast<gui::IGUIFontBitmap*>(font)->getSpriteBank();
    const u32 textures = bank ? bank->getTextureCount() : 0;
    for (u32 i = 0; i < textures && renderers; ++i) {
      const boost::intrusive_ptr<video::CMaterial> material =
          renderers->createMaterialInstance(BillboardTextRenderer);
      // techniqueAttributeMask dereferences the material, so a failed creation has to be skipped
      // before the buffer is made.
      if (!material)
        continue;
      if (textureParameter != 0xFFFF)
        material->setParameterTexture(textureParameter, 0, bank->getTexture(i));
      // The streams are allocated for the attributes the material's technique reads, and the map
      // made below ties those same streams to the renderer.
      const boost::intrusive_ptr<CMeshBuffer> buffer(new (memory::EMH_DEFAULT) CMeshBuffer(
          video::CVertexStreams::allocateForMask(techniqueAttributeMask(*material)),
          video::CPrimitiveStream(video::EPT_TRIANGLES, 0, 0)));
      Mesh->addMeshBuffer(buffer, material,
                          video::CMaterialVertexAttributeMap::create(material->getRenderer(),
                                                                     buffer->getVertexStreams()));
    }
  }
  setSize(size);
  TopColour = topColour;
  BottomColour = bottomColour;
}

CBillboardTextSceneNode::~CBillboardTextSceneNode()
{
  if (Font)
    Font->drop();
  Mesh = nullptr;
}

void CBillboardTextSceneNode::render(void* renderData)
{
  // renderData is not an address but a buffer number counted from 1: the value 1 selects buffer 0.
  // Null therefore means no buffer, and the test for n < 1 also keeps n - 1 from wrapping round.
  const std::size_t n = reinterpret_cast<std::size_t>(renderData);
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!Mesh || !driver || n < 1 || n > Mesh->getMeshBufferCount())
    return;
  const boost::intrusive_ptr<CMeshBuffer> buffer = Mesh->getMeshBuffer(u32(n - 1));
  const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(u32(n - 1));
  const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
      Mesh->getMaterialVertexAttributeMap(u32(n - 1));
  // A freshly constructed matrix is set instead of the node's absolute one, so the node's own
  // placement does not enter through this call.
  driver->setTransform(1, core::CMatrix4<f32>());
  driver->setMaterial(material, material ? material->getTechnique() : u8(255), &map);
  driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream());
}

boost::intrusive_ptr<video::CMaterial> CBillboardTextSceneNode::getMaterial(u32 index)
{
  // Covers both a node without a mesh and an index past the last buffer; either gives null.
  return Mesh && index < Mesh->getMeshBufferCount() ? Mesh->getMaterial(index) : nullptr;
}

u32 CBillboardTextSceneNode::getMaterialCount() const
{
  return Mesh ? Mesh->getMeshBufferCount() : 0;
}

void CBillboardTextSceneNode::setSize(const core::dimension2d<f32>& size)
{
  // A side of exactly zero is replaced by 1, separately for each side: (0, 2) becomes (1, 2).
  // Other values, negative ones included, are kept.
  Size = size;
  if (Size.Width == 0.f)
    Size.Width = 1.f;
  if (Size.Height == 0.f)
    Size.Height = 1.f;
}

void CBillboardTextSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
  top = TopColour;
  bottom = BottomColour;
}

} // namespace zorvex::scene
