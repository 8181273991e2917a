// The sky box.
#include "zorvex/scene/CSkyBoxSceneNode.h"

#include <cmath>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

// The built-in renderer "Unlit Textured No Depth".
constexpr u16 SkyBoxRenderer = 11;
constexpr u32 ClampToEdge = 2;

} // namespace

// Each row is u, v, x, y, z, so a vertex takes 20 bytes and its position starts at byte 8. Four
// rows make one face in triangle fan order. The faces stand in the order of faceTextures in the
// constructor, so moving a block here means moving its texture there.
const f32 CSkyBoxSceneNode::Vertices[VertexCount][5] = {
    // z = -10
    {1, 1, -10, -10, -10},
    {0, 1, 10, -10, -10},
    {0, 0, 10, 10, -10},
    {1, 0, -10, 10, -10},
    // x = +10
    {1, 1, 10, -10, -10},
    {0, 1, 10, -10, 10},
    {0, 0, 10, 10, 10},
    {1, 0, 10, 10, -10},
    // z = +10
    {1, 1, 10, -10, 10},
    {0, 1, -10, -10, 10},
    {0, 0, -10, 10, 10},
    {1, 0, 10, 10, 10},
    // x = -10
    {1, 1, -10, -10, 10},
    {0, 1, -10, -10, -10},
    {0, 0, -10, 10, -10},
    {1, 0, -10, 10, 10},
    // y = +10
    {1, 1, 10, 10, -10},
    {0, 1, 10, 10, 10},
    {0, 0, -10, 10, 10},
    {1, 0, -10, 10, -10},
    // y = -10
    {0, 0, 10, -10, 10},
    {1, 0, 10, -10, -10},
    {1, 1, -10, -10, -10},
    {0, 1, -10, -10, 10},
};

// 24 rows of five 4-byte floats. The constructor copies the table byte for byte into the vertex
// buffer, so its layout has to match the stream offsets set there.
static_assert(sizeof(CSkyBoxSceneNode::Vertices) == 480, "the sky box holds 480 bytes of vertices");

// Without a driver the node stays empty, with neither materials nor streams, and render draws
// nothing. A null texture is accepted and leaves out just that face.
CSkyBoxSceneNode::CSkyBoxSceneNode(video::IVideoDriver* driver, const TexturePtr& top, const TexturePtr& bottom,
                                   const TexturePtr& positiveX, const TexturePtr& negativeX,
                                   const TexturePtr& negativeZ, const TexturePtr& positiveZ, s32 id)
    : ISceneNode(id)
{
  // The box is drawn around the camera wherever the node stands, so culling by the node's own
  // place could hide it wrongly.
  setAutomaticCulling(EAC_OFF);
  if (!driver)
    return;

  video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
  const TexturePtr faceTextures[6] = {negativeZ, positiveX, positiveZ, negativeX, top, bottom};
  if (renderers) {
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        renderers->getMaterialRenderer(renderers->getBuiltInMaterialRendererID(SkyBoxRenderer));
    u16 colourParameter = 0xFFFF;
    if (renderer) {
      TextureParameter = renderer->getParameterID(video::ESPT_TEXTURE);
      colourParameter = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR);
    }
    for (u32 face = 0; face < 6; ++face) {
      Materials[face] = renderers->createMaterialInstance(SkyBoxRenderer);
      const TexturePtr& texture = faceTextures[face];
      if (!texture || !Materials[face])
        continue;
      // Without clamping, filtering at the border of a face would blend in texels from the
      // opposite edge and show a seam. The mode is set on the texture itself, so it also holds
      // wherever else that texture is drawn.
      texture->setWrapU(ClampToEdge);
      texture->setWrapV(ClampToEdge);
      if (TextureParameter != 0xFFFF)
        Materials[face]->setParameterTexture(TextureParameter, 0, texture);
      if (colourParameter != 0xFFFF)
        Materials[face]->setParameterColor(colourParameter, 0, video::SColor(255, 255, 255, 255));
    }
  }

  Streams = video::CVertexStreams::allocateWithTexCoords(1, 0);
  // The buffer takes over this heap copy; it is released here just when no buffer was created.
  void* data = memory::allocate(sizeof(Vertices));
  std::memcpy(data, Vertices, sizeof(Vertices));
  const boost::intrusive_ptr<video::IBuffer> buffer =
      driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, sizeof(Vertices), data, true);
  if (!buffer) {
    memory::releaseArray(data);
  } else if (Streams) {
    Streams->setStream(0, video::SVertexStream(buffer, 8, video::EVAVT_FLOAT, 3, VertexStride), false);
    Streams->setStream(1, video::SVertexStream(buffer, 0, video::EVAVT_FLOAT, 2, VertexStride), false);
    Streams->setVertexCount(VertexCount);
  }
  // One map serves all six faces because their materials are created for the same renderer.
  if (Materials[0] && Streams)
    AttributeMap = video::CMaterialVertexAttributeMap::create(Materials[0]->getRenderer(), Streams);
}

CSkyBoxSceneNode::~CSkyBoxSceneNode()
{
  AttributeMap = nullptr;
  for (u32 face = 6; face-- > 0;)
    Materials[face] = nullptr;
  Streams = nullptr;
}

boost::intrusive_ptr<video::CMaterial> CSkyBoxSceneNode::getMaterial(u32 index)
{
  return index < 6 ? Materials[index] : nullptr;
}

bool CSkyBoxSceneNode::onRegisterSceneNode()
{
  if (SceneManager)
    SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_SKY_BOX, nullptr, 0x7FFFFFFF);
  return true;
}

CSkyBoxSceneNode::TexturePtr CSkyBoxSceneNode::getFaceTexture(u32 face) const
{
  TexturePtr texture;
  if (Materials[face] && TextureParameter != 0xFFFF)
    Materials[face]->getParameterTexture(TextureParameter, 0, texture);
  return texture;
}

// The component with the largest magnitude picks the face, and ties go to x before y before z. For
// (0.2, -0.9, 0.3) y is largest and negative, which gives face 5, the bottom. A zero vector passes
// the first test and gives face 2.
u32 CSkyBoxSceneNode::getOrthogonalFace(const core::vector3df& direction)
{
  const f32 x = std::fabs(direction.X);
  const f32 y = std::fabs(direction.Y);
  const f32 z = std::fabs(direction.Z);
  // Looking along x shows the z faces and along z the x faces: the t5 and
  // t6 textures face an orthographic camera looking along +x and -x.
  if (x >= y && x >= z)
    return direction.X > 0.f ? 0 : 2;
  if (y >= x && y >= z)
    return direction.Y > 0.f ? 4 : 5;
  if (z >= x && z >= y)
    return direction.Z > 0.f ? 1 : 3;
  // Not-a-number components fail every comparison.
  return 0;
}

void CSkyBoxSceneNode::render(void* renderData)
{
  (void)renderData;
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  if (!driver || !camera)
    return;

  const core::vector3df eye = camera->getAbsolutePosition();
  if (camera->isOrthogonal()) {
    core::vector3df direction = camera->getTarget() - eye;
    if (direction.getLengthSQ() != 0.f)
      direction.normalize();
    const TexturePtr texture = getFaceTexture(getOrthogonalFace(direction));
    if (!texture)
      return;
    const core::dimension2d<s32>& target = driver->getCurrentRenderTargetSize();
    const core::dimension2d<u32>& size = texture->getSize();
    driver->draw2DImage(texture, core::rect<s32>(-1, 0, target.Width - 1, target.Height),
                        core::rect<s32>(0, 0, s32(size.Width), s32(size.Height)), nullptr, nullptr, false);
    return;
  }

  // Replacing the translation with the eye position makes the box travel with the camera, which
  // therefore gets no nearer to a face however far it moves.
  core::CMatrix4<f32> world = AbsoluteTransformation;
  world[12] = eye.X;
  world[13] = eye.Y;
  world[14] = eye.Z;
  // The copied matrix may still be marked as identity; with the mark left on, the eye offset just
  // written could be skipped.
  world.setDefinitelyIdentityMatrix(false);
  driver->setTransform(1, world);
  if (!Streams)
    return;
  for (u32 face = 0; face < 6; ++face) {
    // A texture can come only from an existing material, so this test also covers the use of
    // Materials[face] below.
    if (!getFaceTexture(face))
      continue;
    driver->setMaterial(Materials[face], Materials[face]->getTechnique(), &AttributeMap);
    // The end is exclusive: face 2 passes 8 and 12 and draws vertices 8 to 11.
    driver->draw(Streams, video::CPrimitiveStream(video::EPT_TRIANGLE_FAN, 4 * face, 4 * face + 4));
  }
}

// The copy shares this node's material objects instead of duplicating them, so a texture changed
// through one node shows in both. TextureParameter has to come along, as it is the id under which
// those materials hold their texture. newParent is not used here.
ISceneNode* CSkyBoxSceneNode::clone(ISceneNode* newParent, CSceneManager* newManager)
{
  (void)newParent;
  CSceneManager* manager = newManager ? newManager : SceneManager;
  video::IVideoDriver* driver = manager ? manager->getVideoDriver() : nullptr;
  CSkyBoxSceneNode* copy =
      new (memory::EMH_DEFAULT) CSkyBoxSceneNode(driver, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, getID());
  copy->cloneMembers(this);
  for (u32 face = 0; face < 6; ++face)
    copy->Materials[face] = Materials[face];
  copy->TextureParameter = TextureParameter;
  return copy;
}

} // namespace zorvex::scene
