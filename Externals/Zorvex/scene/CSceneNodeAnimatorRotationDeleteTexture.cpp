// Rotation, deletion and texture animators.
#include "zorvex/scene/CSceneNodeAnimatorRotationDeleteTexture.h"

#include "NumberedAttributeNames.h"
#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::scene {

// ---------------------------------------------------------------------------
// Rotation

CSceneNodeAnimatorRotation::CSceneNodeAnimatorRotation(u32 startTime, const core::quaternion& rotationStep)
    : RotationStep(rotationStep), StartTime(startTime)
{
}

// Adds RotationStep to the node's current rotation, component by component, once per 10 ms of
// elapsed time. After the first step StartTime holds the time of the previous update, not the time
// the animator was set up.
void CSceneNodeAnimatorRotation::animateNode(ISceneNode* node, u32 timeMs)
{
  // A null node leaves StartTime untouched, so the next call with a node also covers the time
  // skipped here.
  if (!node || timeMs == StartTime)
    return;
  // An interval of 25 ms gives 2.5 steps. The subtraction is unsigned, so timeMs must not lie
  // before StartTime: 1 ms too early would count as 4294967295 ms.
  const f32 f = f32(timeMs - StartTime) / 10.f;
  core::quaternion rotation = node->getRotation();
  rotation.X += f * RotationStep.X;
  rotation.Y += f * RotationStep.Y;
  rotation.Z += f * RotationStep.Z;
  rotation.W += f * RotationStep.W;
  // The component sum leaves the unit sphere, and the node builds its matrix
  // from the quaternion as stored: left as it is, a second of the default
  // step would stretch the node some three thousand times. It is brought
  // back to unit length.
  rotation.normalize();
  node->setRotation(rotation);
  // Without this the next call would add the same interval again.
  StartTime = timeMs;
}

ISceneNodeAnimator* CSceneNodeAnimatorRotation::createClone()
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorRotation(StartTime, RotationStep);
}

void CSceneNodeAnimatorRotation::serializeAttributes(io::IAttributes* out,
                                                     io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  (void)options;
  // Only the step is stored; StartTime is running state and is left out.
  out->addQuaternion("Rotation", RotationStep);
}

void CSceneNodeAnimatorRotation::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  (void)options;
  RotationStep = in->getQuaternion("Rotation");
}

// ---------------------------------------------------------------------------
// Deletion

CSceneNodeAnimatorDelete::CSceneNodeAnimatorDelete(CSceneManager* sceneManager, u32 deleteTime)
    : DeleteTime(deleteTime), SceneManager(sceneManager)
{
}

void CSceneNodeAnimatorDelete::animateNode(ISceneNode* node, u32 timeMs)
{
  // Deletion comes strictly after DeleteTime: with 5000, a call at 5000 does nothing and one at
  // 5001 queues the node.
  if (timeMs <= DeleteTime || !node || !SceneManager)
    return;
  if (SceneManager->getParameters().getBool("ZOV_Editor"))
    return;
  // The node is handed to the scene manager's queue rather than destroyed here, since this runs
  // while the node is being animated.
  SceneManager->queueNodeDeletion(node);
}

ISceneNodeAnimator* CSceneNodeAnimatorDelete::createClone()
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorDelete(SceneManager, DeleteTime);
}

// ---------------------------------------------------------------------------
// Texture

CSceneNodeAnimatorTexture::CSceneNodeAnimatorTexture(const TextureList& textures, u32 timePerFrame, bool loop,
                                                     u32 startTime)
    : Textures(textures), TimePerFrame(timePerFrame), StartTime(startTime),
      EndTime(startTime + timePerFrame * u32(textures.size())), Loop(loop)
{
}

CSceneNodeAnimatorTexture::~CSceneNodeAnimatorTexture() = default;

void CSceneNodeAnimatorTexture::clearTextures()
{
  Textures.clear();
}

void CSceneNodeAnimatorTexture::animateNode(ISceneNode* node, u32 timeMs)
{
  // An empty list must stop here: n would be 0, and both the modulo and n - 1 below need at least
  // one texture.
  if (!node || Textures.empty())
    return;
  const u32 n = u32(Textures.size());
  // A frame time of 0 (only possible from attributes) counts as 1 ms.
  const u32 perFrame = TimePerFrame ? TimePerFrame : 1;
  // With four textures, 250 ms each and a start at 1000, time 1600 gives 600 / 250 = 2. When
  // looping, time 2100 gives 4 % 4 = 0, the first texture again; without looping the last texture
  // stays from EndTime, here 2000, onwards.
  const u32 index = (Loop || timeMs < EndTime) ? ((timeMs - StartTime) / perFrame) % n : n - 1;

  const boost::intrusive_ptr<video::CMaterial> material = node->getMaterial(0);
  if (!material || !material->getRenderer())
    return;
  const u16 id = material->getParameterIDByKey(video::ESPT_TEXTURE, 0);
  // 0xFFFF is the answer for a material without such a texture parameter; the node then keeps its
  // look.
  if (id == 0xFFFF)
    return;
  material->setParameterTexture(id, 0, Textures[index]);
}

ISceneNodeAnimator* CSceneNodeAnimatorTexture::createClone()
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorTexture(Textures, TimePerFrame, Loop, StartTime);
}

void CSceneNodeAnimatorTexture::serializeAttributes(io::IAttributes* out,
                                                    io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  out->addInt("TimePerFrame", s32(TimePerFrame));
  out->addBool("Loop", Loop);
  // This flag adds one null texture after the last one, so three textures are written as numbers 1
  // to 4. The extra entry also counts towards the limit that is logged next.
  const bool editor = options && (options->Flags & 2) != 0;
  detail::logDroppedNumberedAttributes("Texture", Textures.size() + (editor ? 1 : 0));
  u32 number = 1;
  for (; number <= Textures.size() && number <= detail::MaxNumberedAttributes; ++number)
    out->addTexture(detail::numberedAttributeName("Texture", number).c_str(), Textures[number - 1]);
  if (editor && number <= detail::MaxNumberedAttributes)
    out->addTexture(detail::numberedAttributeName("Texture", number).c_str(), nullptr);
}

void CSceneNodeAnimatorTexture::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  (void)options;
  TimePerFrame = u32(in->getInt("TimePerFrame"));
  Loop = in->getBool("Loop");
  // The textures read below are appended, so the old list has to go first.
  clearTextures();
  for (u32 number = 1; number <= detail::MaxNumberedAttributes; ++number) {
    const std::string name = detail::numberedAttributeName("Texture", number);
    // The first missing number ends the list, so entries after a gap are not read.
    if (!in->existsAttribute(name.c_str()))
      break;
    // Null textures are left out, which also removes the empty extra entry that
    // serializeAttributes can write.
    if (boost::intrusive_ptr<video::ITexture> texture = in->getTexture(name.c_str()))
      Textures.push_back(texture);
  }
}

} // namespace zorvex::scene
