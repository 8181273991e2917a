// The light node.
#include "zorvex/scene/CLightSceneNode.h"

#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/SShaderParameter.h"

namespace zorvex::scene {

namespace {
// Largest finite 32-bit float, used as a marker: updateFromLight compares the radius with it
// exactly and builds no box from it, since its square would overflow.
constexpr f32 UnlimitedRadius = 3.4028235e38f;
}

CLightSceneNode::CLightSceneNode() : ISceneNode(-1)
{
  Light = video::CLight::allocate(&TransformSlot);
  attach();
  LightType = Light->Type;
  updateFromLight();
}

CLightSceneNode::CLightSceneNode(s32 id, const core::vector3df& position, const video::SColorf& colour, f32 radius)
    : ISceneNode(id, position)
{
  Light = video::CLight::allocate(&TransformSlot);
  attach();
  LightType = Light->Type;
  // The radius has to be set before updateFromLight below, which derives the box and the culling
  // mode from it.
  Light->Radius = radius;
  Light->DiffuseColor = colour;
  // Specular is the diffuse colour pulled towards white: a channel of 0 becomes 0.3, 0.5 becomes
  // 0.65 and 1 stays 1.
  Light->SpecularColor = video::SColorf(colour.r * 0.7f + 0.3f, colour.g * 0.7f + 0.3f, colour.b * 0.7f + 0.3f,
                                        colour.a * 0.7f + 0.3f);
  updateFromLight();
}

// A copy starts with a reference count of its own.
CLightSceneNode::CLightSceneNode(const CLightSceneNode& other) : IReferenceCounted(), ISceneNode(-1)
{
  // The light is cloned, not shared, because its Transformation can point at the matrix of one
  // node only.
  Light = video::CLight::clone(*other.Light, &TransformSlot);
  attach();
  LightType = other.LightType;
  Box = other.Box;
  cloneMembers(&other);
}

CLightSceneNode::~CLightSceneNode()
{
  // Holders of the light keep the last transformation as their own copy.
  if (Light->getReferenceCount() > 1 && Light->Attached) {
    // An attached light points into this node, so other holders would be left with a dangling
    // pointer. A count of 1 is the node's own reference and needs no copy.
    Light->Transformation = video::shaderparameter::allocateMatrixCell(Light->getAbsoluteTransformation());
    Light->Attached = 0;
  }
  Light = nullptr;
}

void CLightSceneNode::attach()
{
  // An unattached light holds a matrix cell, which must be released before the pointer is
  // overwritten. An attached one points at a node's member, which must not be freed.
  if (!Light->Attached)
    video::shaderparameter::releaseMatrixCell(const_cast<core::CMatrix4<f32>*>(Light->Transformation));
  Light->Attached = 1;
  Light->Transformation = &AbsoluteTransformation;
}

void CLightSceneNode::updateFromLight()
{
  switch (Light->Type) {
  case 0:
  case 1:
    if (Light->Radius != UnlimitedRadius) {
      const f32 e = Light->Radius * Light->Radius * 0.5f;
      Box = core::aabbox3d<f32>(-e, -e, -e, e, e, e);
      setAutomaticCulling(EAC_BOX);
    } else {
      setAutomaticCulling(EAC_OFF);
    }
    break;
  case 2:
    Box = core::aabbox3d<f32>(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
    setAutomaticCulling(EAC_OFF);
    break;
  default:
    break;
  }
  LightType = Light->Type;
}

const core::aabbox3d<f32>& CLightSceneNode::getBoundingBox() const
{
  // The light's type can change without a call to this node, so it is checked on reading; the
  // const_cast lets this getter refresh the cached box.
  if (Light->Type != LightType)
    const_cast<CLightSceneNode*>(this)->updateFromLight();
  return Box;
}

bool CLightSceneNode::onRegisterSceneNode()
{
  if (SceneManager)
    SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_LIGHT);
  return true;
}

void CLightSceneNode::render(void*)
{
  if (video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr)
    driver->addDynamicLight(Light);
}

ISceneNode* CLightSceneNode::clone()
{
  return new (memory::EMH_DEFAULT) CLightSceneNode(*this);
}

void CLightSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  ISceneNode::serializeAttributes(out, options);
  out->enterGroup("Light");
  Light->serializeAttributes(out);
  out->leaveGroup();
}

void CLightSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  ISceneNode::deserializeAttributes(in, options);
  // Reads the group that serializeAttributes writes, and has to leave it again afterwards.
  in->enterGroup("Light");
  Light->deserializeAttributes(in);
  in->leaveGroup();
}

} // namespace zorvex::scene
