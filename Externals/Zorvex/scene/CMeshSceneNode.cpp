// The static mesh node.
#include "zorvex/scene/CMeshSceneNode.h"

#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CMeshCache.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

void IMeshSceneNode::setMeshFlagRecursive(bool on)
{
  // onRegisterSceneNode later turns this flag into a registration for the shadow receiver pass.
  setFlag(ESNF_EXTRA_RENDER_PASS, on);
  ISceneNode::setMeshFlagRecursive(on);
}

CMeshSceneNode::CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, s32 id, const core::vector3df& position,
                               const core::quaternion& rotation, const core::vector3df& scale)
    : IMeshSceneNode(id, position, rotation, scale), Mesh(mesh)
{
  setAutomaticCulling(EAC_FRUSTUM_BOX);
}

// Queues the node for each pass its materials call for, so a mixed mesh is registered twice and
// render draws one part each time. The node must have a scene manager, which is not checked here.
void registerMeshPasses(ISceneNode* node, const IMesh& materials, bool receiver)
{
  CSceneManager* manager = node->getSceneManager();
  bool solid = false;
  bool transparent = false;
  const u32 count = materials.getMeshBufferCount();
  // Stops once both kinds are seen: for solid, transparent, solid the third buffer is not
  // examined. A buffer without a material counts as solid, as it does in render.
  for (u32 i = 0; i < count && !(solid && transparent); ++i) {
    const boost::intrusive_ptr<video::CMaterial> material = materials.getMaterial(i);
    if (material && isTransparentMaterial(*material))
      transparent = true;
    else
      solid = true;
  }
  if (solid)
    manager->registerNodeForRendering(node, nullptr, nullptr, ESNRP_SOLID);
  if (transparent)
    manager->registerNodeForRendering(node, nullptr, nullptr, ESNRP_TRANSPARENT);
  if (receiver)
    manager->registerNodeForRendering(node, nullptr, nullptr, ESNRP_SHADOW_RECEIVER);
}

void drawMeshBuffer(video::IVideoDriver* driver, const boost::intrusive_ptr<video::CMaterial>& material,
                    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                    const boost::intrusive_ptr<CMeshBuffer>& buffer)
{
  // Without a material, 255 is passed in place of a technique. The attribute map goes by the
  // address of its smart pointer, or as null when there is none.
  driver->setMaterial(material, material ? material->getTechnique() : u8(255),
                      attributeMap ? &attributeMap : nullptr);
  driver->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream(), nullptr, buffer);
}

bool CMeshSceneNode::onRegisterSceneNode()
{
  if (!Mesh || !SceneManager)
    return true;
  // The count starts anew at each registration; render adds one for each call that gets to draw.
  RenderCount = 0;
  registerMeshPasses(this, *Mesh, (Flags & ESNF_EXTRA_RENDER_PASS) != 0);
  return true;
}

void CMeshSceneNode::render(void*)
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!Mesh || !driver)
    return;
  // Any pass other than the transparent one, the shadow receiver pass included, selects the solid
  // buffers.
  const bool transparentPass = SceneManager->getCurrentRenderPass() == ESNRP_TRANSPARENT;
  // While a batch is being compiled the split by pass is dropped, and this one call draws both
  // kinds.
  const bool everything = SceneManager->isCompilingBatch();
  ++RenderCount;
  driver->setTransform(1, getAbsoluteTransformation());

  const u32 count = Mesh->getMeshBufferCount();
  for (u32 i = 0; i < count; ++i) {
    const boost::intrusive_ptr<CMeshBuffer> buffer = Mesh->getMeshBuffer(i);
    if (!buffer)
      continue;
    const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
    const bool transparent = material && isTransparentMaterial(*material);
    if (!everything && transparent != transparentPass)
      continue;
    drawMeshBuffer(driver, material, Mesh->getMaterialVertexAttributeMap(i), buffer);
  }
}

const core::aabbox3d<f32>& CMeshSceneNode::getBoundingBox() const
{
  // Static, because the method returns a reference and needs an object that outlives the call.
  static const core::aabbox3d<f32> none(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
  return Mesh ? Mesh->getBoundingBox() : none;
}

boost::intrusive_ptr<video::CMaterial> CMeshSceneNode::getMaterial(u32 index)
{
  if (!Mesh || index >= Mesh->getMeshBufferCount())
    return nullptr;
  return Mesh->getMaterial(index);
}

u32 CMeshSceneNode::getMaterialCount() const
{
  return Mesh ? Mesh->getMeshBufferCount() : 0;
}

ISceneNode* CMeshSceneNode::clone()
{
  // The copy gets its own mesh object; with a CMesh the buffers stay shared but the material slots
  // become separate.
  CMeshSceneNode* copy = new (memory::EMH_DEFAULT)
      CMeshSceneNode(Mesh ? Mesh->clone() : nullptr, getID(), getPosition(), getRotation(), getScale());
  copy->cloneMembers(this);
  return copy;
}

void CMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  ISceneNode::serializeAttributes(out, options);
  const char* name = nullptr;
  // The name comes from the cache, which knows a plain mesh by frame zero; a mesh it does not hold
  // leaves name null.
  if (Mesh && SceneManager && SceneManager->getMeshCache())
    name = SceneManager->getMeshCache()->getMeshName(Mesh);
  out->addString("Mesh", name ? name : "");
}

void CMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  const core::stringc text = in->getString("Mesh");
  const char* current = nullptr;
  if (Mesh && SceneManager && SceneManager->getMeshCache())
    current = SceneManager->getMeshCache()->getMeshName(Mesh);
  // Loading is skipped when the stored name is empty or already belongs to the current mesh. If
  // loading gives no mesh or no frame, the node keeps the one it has.
  if (!text.empty() && SceneManager && text != (current ? current : "")) {
    if (boost::intrusive_ptr<IAnimatedMesh> loaded = SceneManager->getMeshFromData(text.c_str()))
      if (boost::intrusive_ptr<IMesh> frame = loaded->getMesh(0, 255, -1, -1))
        setMesh(frame);
  }
  ISceneNode::deserializeAttributes(in, options);
}

} // namespace zorvex::scene
