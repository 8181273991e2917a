// The mesh viewer: its frame and the mesh drawn into its inner rectangle.
#include "zorvex/gui/CGUIMeshViewer.h"

#include "GUIWidgetSupport.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/IMesh.h"
#include "zorvex/video/IRenderTarget.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

namespace {

// Draws a one-pixel sunken frame and, inside it, the current frame of the mesh's animation. The
// animation frame comes from the virtual clock on each draw, so no playing position is stored. The
// render target's viewport is narrowed to the inner rectangle for the mesh and put back before the
// children are drawn. Input goes to the parent.
constexpr u32 WorldTransform = 1;
constexpr u8 NoTechnique = 255;
constexpr u32 FrameMilliseconds = 20;

} // namespace

CGUIMeshViewer::CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                               const core::rect<s32>& rectangle)
    : IGUIMeshViewer(EGUIET_MESH_VIEWER, environment, parent, id, rectangle)
{
}

// The viewer consumes no input itself; without a parent the event counts as unhandled.
bool CGUIMeshViewer::onEvent(const SEvent& event) { return Parent ? Parent->onEvent(event) : false; }

void CGUIMeshViewer::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  video::IVideoDriver* driver = Environment->getVideoDriver();

  // The inner rectangle, clipped.
  core::rect<s32> viewport(AbsoluteRect.UpperLeftCorner.X + 1, AbsoluteRect.UpperLeftCorner.Y + 1,
                           AbsoluteRect.LowerRightCorner.X - 1, AbsoluteRect.LowerRightCorner.Y - 1);
  const core::rect<s32>& clip = AbsoluteClippingRect;
  // setViewport takes no clipping rectangle, so the visible part has to be worked out beforehand.
  detail::clipRect(viewport, clip);

  if (skin)
  {
    const core::position2d<s32>& ul = AbsoluteRect.UpperLeftCorner;
    const core::position2d<s32>& lr = AbsoluteRect.LowerRightCorner;
    const video::SColor shadow = skin->getColor(EGDC_3D_SHADOW);
    const video::SColor light = skin->getColor(EGDC_3D_HIGH_LIGHT);
    // Dark lines at the top and left with light ones at the right and bottom make the area look
    // sunken. The light lines come last and take the shared corners.
    skin->drawRectangle(this, shadow, core::rect<s32>(ul.X, ul.Y, lr.X, ul.Y + 1), &clip);
    skin->drawRectangle(this, shadow, core::rect<s32>(ul.X, ul.Y, ul.X + 1, lr.Y), &clip);
    skin->drawRectangle(this, light, core::rect<s32>(lr.X - 1, ul.Y, lr.X, lr.Y), &clip);
    skin->drawRectangle(this, light, core::rect<s32>(ul.X, lr.Y - 1, lr.X, lr.Y), &clip);
  }

  const boost::intrusive_ptr<video::IRenderTarget> target =
      driver ? driver->getCurrentRenderTarget() : boost::intrusive_ptr<video::IRenderTarget>();
  if (Mesh && target)
  {
    // A copy, so it still holds the old viewport after the next call changes it.
    const core::rect<s32> saved = target->getViewport();
    target->setViewport(viewport);
    driver->setTransform(WorldTransform, core::CMatrix4<f32>());
    driver->setMaterial(Material, Material ? Material->getTechnique() : NoTechnique, nullptr);

    const u32 frames = Mesh->getFrameCount();
    // A new frame every 20 ms, starting over at the end: with 10 frames, time 430 gives 430 / 20 =
    // 21 and 21 % 10 = 1. The test for 0 avoids a division by zero.
    const u32 frame = frames == 0 ? 0 : (core::getVirtualTime() / FrameMilliseconds) % frames;
    if (const boost::intrusive_ptr<scene::IMesh> mesh = Mesh->getMesh(s32(frame), 255, -1, -1))
      for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
        if (const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(i))
          driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream());
    target->setViewport(saved);
  }

  IGUIElement::draw();
}

} // namespace zorvex::gui
