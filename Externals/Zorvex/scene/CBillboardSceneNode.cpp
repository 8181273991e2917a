// The billboard node.
#include "zorvex/scene/CBillboardSceneNode.h"

#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

// Position and normal take 12 bytes each, the colour 4, and U and V 4 each, which makes 36.
static_assert(sizeof(CBillboardSceneNode::SVertex) == 36, "the driver reads 36-byte vertices");

namespace {
// A zero vector comes back unchanged, as it has no direction to scale.
core::vector3df unit(core::vector3df v)
{
  if (v.getLengthSQ() != 0.f)
    v.normalize();
  return v;
}
} // namespace

CBillboardSceneNode::CBillboardSceneNode(video::IVideoDriver* driver, s32 id, const core::vector3df& position,
                                         const core::dimension2d<f32>& size, video::SColor colourTop,
                                         video::SColor colourBottom)
    : IBillboardSceneNode(id, position)
{
  setSize(size);
  // Without a driver there are no streams, and render then computes the corners but draws nothing.
  if (driver) {
    Streams = video::CVertexStreams::allocateWithTexCoords(1, 0x60000);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::EBT_VERTEX, video::E_BUFFER_USAGE(4), sizeof(Vertices), Vertices, false);
    if (Streams && buffer) {
      Streams->setupInterleaved(buffer, Streams->getAttributeMask());
      Streams->setVertexCount(4);
    }
  }
  // The order matches the corners built in render: 0 and 1 share one side, 2 and 3 the other, and
  // the odd ones are the top. Colours, texture coordinates and the triangle strip all depend on
  // it.
  Vertices[0].U = 1.f;
  Vertices[0].V = 1.f;
  Vertices[1].U = 1.f;
  Vertices[1].V = 0.f;
  Vertices[2].U = 0.f;
  Vertices[2].V = 1.f;
  Vertices[3].U = 0.f;
  Vertices[3].V = 0.f;
  setColor(colourTop, colourBottom);
}

CBillboardSceneNode::~CBillboardSceneNode()
{
  Streams = nullptr;
  Material = nullptr;
}

void CBillboardSceneNode::setSize(const core::dimension2d<f32>& size)
{
  // The box is a cube around the node with a sixth of width plus height as half edge: a 4 by 2
  // billboard gives 1, so it spans -1 to 1. A width or height of zero is stored as 1, which keeps
  // the quad from collapsing.
  const f32 a = (size.Width + size.Height) / 6.f;
  Box = core::aabbox3d<f32>(-a, -a, -a, a, a, a);
  Size = size;
  if (Size.Width == 0.f)
    Size.Width = 1.f;
  if (Size.Height == 0.f)
    Size.Height = 1.f;
}

void CBillboardSceneNode::setColor(const video::SColor& all)
{
  for (SVertex& vertex : Vertices)
    vertex.Color = all.color;
}

void CBillboardSceneNode::setColor(const video::SColor& top, const video::SColor& bottom)
{
  Vertices[0].Color = bottom.color;
  Vertices[1].Color = top.color;
  Vertices[2].Color = bottom.color;
  Vertices[3].Color = top.color;
}

void CBillboardSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
  top = video::SColor(Vertices[1].Color);
  bottom = video::SColor(Vertices[0].Color);
}

// The data value 1 only has to be non-null, as render skips the drawing when it gets null.
bool CBillboardSceneNode::onRegisterSceneNode()
{
  if (SceneManager)
    SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1), ESNRP_AUTOMATIC);
  return true;
}

// Rebuilds the quad to face along the camera's view direction. Looking along +Z with Y up and size
// 4 by 2, h is (-2,0,0) and v is (0,-1,0), so around the centre corner 0 is (-2,-1) and corner 3
// is (2,1).
void CBillboardSceneNode::render(void* renderData)
{
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!camera || !driver)
    return;

  const core::vector3df p = getAbsolutePosition();
  const core::vector3df c = camera->getAbsolutePosition();
  const core::vector3df& up = camera->getUpVector();
  const core::vector3df view = unit(camera->getTarget() - c);

  core::vector3df h = view.crossProduct(up);
  // The cross product vanishes when the camera looks straight along its up vector. Swapping X and
  // Y gives another direction, for example (1,0,0) for an up of (0,1,0).
  if (h.getLength() == 0.f)
    h = core::vector3df(up.Y, up.X, up.Z);
  h = unit(h) * (0.5f * Size.Width);
  const core::vector3df v = unit(view.crossProduct(h)) * (0.5f * Size.Height);

  const core::vector3df corners[4] = {p + h + v, p + h - v, p - h + v, p - h - v};
  const core::quaternion& q = getRotation();
  const core::vector3df u(q.X, q.Y, q.Z);
  for (u32 i = 0; i < 4; ++i) {
    // Turns the offset from the centre by the node's quaternion, so the billboard spins in place.
    // The identity rotation has a zero u and leaves the corner where it was.
    const core::vector3df d = corners[i] - p;
    const core::vector3df ud = u.crossProduct(d);
    Vertices[i].Position = p + d - ud * (2.f * q.W) + u.crossProduct(ud) * 2.f;
    Vertices[i].Normal = -view;
  }
  if (!renderData)
    return;

  // The vertices already hold absolute positions, so the node's own transformation must not be
  // applied again.
  driver->setTransform(1, core::CMatrix4<f32>());
  driver->setMaterial(Material, Material ? Material->getTechnique() : u8(255), nullptr);
  if (Streams)
    driver->draw(Streams, video::CPrimitiveStream(video::EPT_TRIANGLE_STRIP, 0, 4));
}

// The copy builds its own vertices and streams but shares the material. Without a scene manager
// there is no driver, so the copy has no streams.
ISceneNode* CBillboardSceneNode::clone()
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  CBillboardSceneNode* copy = new (memory::EMH_DEFAULT) CBillboardSceneNode(driver, getID(), getPosition(), Size);
  copy->cloneMembers(this);
  copy->Material = Material;
  return copy;
}

void CBillboardSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  ISceneNode::serializeAttributes(out, options);
  out->addFloat("Width", Size.Width);
  out->addFloat("Height", Size.Height);
  out->addColor("Shade_Top", video::SColor(Vertices[1].Color));
  out->addColor("Shade_Down", video::SColor(Vertices[0].Color));
}

void CBillboardSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  ISceneNode::deserializeAttributes(in, options);
  Size.Width = in->getFloat("Width");
  Size.Height = in->getFloat("Height");
  // Both edges take the shades, as setColor gives them: a quad whose left
  // edge kept its old colours would fade across as well as down.
  setColor(in->getColor("Shade_Top"), in->getColor("Shade_Down"));
  // Runs the loaded size through setSize to renew the box and turn a zero width or height into 1.
  setSize(Size);
}

} // namespace zorvex::scene
