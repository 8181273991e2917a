// The animated mesh node.
#include "zorvex/scene/CAnimatedMeshSceneNode.h"

#include <algorithm>
#include <cmath>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CMeshCache.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CShadowVolumeSceneNode.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

// A null mesh is accepted and leaves the frame range untouched; render() then draws nothing until
// setAnimatedMesh() supplies one.
CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(const boost::intrusive_ptr<IAnimatedMesh>& mesh, s32 id,
                                               const core::vector3df& position, const core::quaternion& rotation,
                                               const core::vector3df& scale)
    : IAnimatedMeshSceneNode(id, position, rotation, scale), StartTime(core::getVirtualTime())
{
  if (mesh) {
    // Set before setFrameRange(), which reads Mesh to find the last valid frame. The count passed
    // as the end is one too high and gets clamped: 30 frames give the range 0 to 29.
    Mesh = mesh;
    setFrameRange(0, s32(mesh->getFrameCount()));
  }
}

// Moves the animation by shifting StartTime, because buildFrameNumber() works out the frame from
// the time passed since then. With FirstFrame 10 and 0.25 frames per ms, a jump to 20 puts
// StartTime 40 ms back, and 40 * 0.25 + 10 gives 20 again.
void CAnimatedMeshSceneNode::jumpToFrame(f32 frame)
{
  CurrentFrame = std::min(std::max(frame, f32(FirstFrame)), f32(LastFrame));
  const u32 now = core::getVirtualTime();
  // At speed 0 there is no time to go back to: the range starts now.
  StartTime = FramesPerMs == 0.f ? now : now - u32(s32((CurrentFrame - f32(FirstFrame)) / FramesPerMs));
}

// Accepts the bounds in either order and clamps both to the mesh: with 30 frames, (40, 5) becomes
// 5 to 29. Playback restarts at FirstFrame, and the result is true in all cases.
bool CAnimatedMeshSceneNode::setFrameRange(s32 begin, s32 end)
{
  const s32 maxFrame = Mesh ? s32(Mesh->getFrameCount()) - 1 : 0;
  if (end < begin) {
    FirstFrame = std::min(std::max(end, 0), maxFrame);
    LastFrame = std::min(std::max(begin, FirstFrame), maxFrame);
  } else {
    FirstFrame = std::min(std::max(begin, 0), maxFrame);
    LastFrame = std::min(std::max(end, FirstFrame), maxFrame);
  }
  jumpToFrame(f32(FirstFrame));
  return true;
}

void CAnimatedMeshSceneNode::setAnimatedMesh(const boost::intrusive_ptr<IAnimatedMesh>& mesh)
{
  // A null mesh is ignored, so this call cannot clear the current one.
  if (!mesh)
    return;
  Mesh = mesh;
  setFrameRange(0, s32(mesh->getFrameCount()));
}

f32 CAnimatedMeshSceneNode::buildFrameNumber(u32 timeMs)
{
  // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps past zero.
  const u32 elapsed = timeMs - StartTime;
  if (TransitionRate != 0.f) {
    // The weight grows linearly: at a rate of 0.01 it reaches 0.5 after 50 ms. Once past 1, weight
    // and rate both drop to 0, which ends the transition and skips this block on later calls.
    TransitionWeight = f32(elapsed) * TransitionRate;
    if (TransitionWeight > 1.f)
      TransitionRate = TransitionWeight = 0.f;
  }
  if (FirstFrame == LastFrame || FramesPerMs == 0.f)
    return f32(FirstFrame);
  if (Looping) {
    // The absolute value gives a play time for backward speeds too. Frames 0 to 10 at -0.25 last
    // 40 ms; at 50 ms the remainder 10 gives 10 * -0.25 + 10 = 7.5, counting down from LastFrame.
    const u32 length = u32(std::abs(s32(f32(LastFrame - FirstFrame) / FramesPerMs)));
    // A range shorter than a millisecond of play stays on its first frame.
    if (length == 0)
      return f32(FirstFrame);
    return f32(elapsed % length) * FramesPerMs + f32(FramesPerMs > 0.f ? FirstFrame : LastFrame);
  }
  if (FramesPerMs > 0.f) {
    const f32 frame = FramesPerMs * f32(elapsed) + f32(FirstFrame);
    if (frame > f32(LastFrame)) {
      // Nothing here records that the end was reached, so the listener is called on each update
      // past it and must accept repeats.
      if (EndListener)
        EndListener->OnAnimationEnd(this);
      return f32(LastFrame);
    }
    return frame;
  }
  const f32 frame = FramesPerMs * f32(elapsed) + f32(LastFrame);
  if (frame < f32(FirstFrame)) {
    if (EndListener)
      EndListener->OnAnimationEnd(this);
    return f32(FirstFrame);
  }
  return frame;
}

void CAnimatedMeshSceneNode::onAnimate(u32 timeMs)
{
  CurrentFrame = buildFrameNumber(timeMs);
  ISceneNode::onAnimate(timeMs);
}

bool CAnimatedMeshSceneNode::onRegisterSceneNode()
{
  // Restarts the count that lets render() update the shadow volumes just once after a
  // registration, even when it runs for more than one pass.
  RenderCount = 0;
  if (SceneManager && Mesh)
    registerMeshPasses(this, *Mesh, (Flags & ESNF_EXTRA_RENDER_PASS) != 0);
  return true;
}

void CAnimatedMeshSceneNode::render(void*)
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!Mesh || !driver)
    return;
  const bool transparentPass = SceneManager->getCurrentRenderPass() == ESNRP_TRANSPARENT;
  ++RenderCount;
  // The cast drops the fraction, so a CurrentFrame of 7.5 asks for frame 7.
  const boost::intrusive_ptr<IMesh> frame = Mesh->getMesh(s32(CurrentFrame), 255, FirstFrame, LastFrame);
  driver->setTransform(1, getAbsoluteTransformation());
  if (Shadow && RenderCount == 1)
    Shadow->updateShadowVolumes();
  if (!frame)
    return;
  const u32 count = frame->getMeshBufferCount();
  for (u32 i = 0; i < count; ++i) {
    const boost::intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(i);
    const bool transparent = material && isTransparentMaterial(*material);
    // A buffer is drawn only in the pass that matches its material; one without a material counts
    // as opaque.
    if (transparent != transparentPass)
      continue;
    const boost::intrusive_ptr<CMeshBuffer> buffer = frame->getMeshBuffer(i);
    if (!buffer)
      continue;
    if (DrawWithIdentity)
      driver->setTransform(1, core::CMatrix4<f32>());
    drawMeshBuffer(driver, material, Mesh->getMaterialVertexAttributeMap(i), buffer);
  }
}

const core::aabbox3d<f32>& CAnimatedMeshSceneNode::getBoundingBox() const
{
  // Static because the function returns a reference, which must outlive the call.
  static const core::aabbox3d<f32> none(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
  return Mesh ? Mesh->getBoundingBox() : none;
}

bool CAnimatedMeshSceneNode::removeChild(ISceneNode* child)
{
  // Cleared before the base class lets the child go, so render() cannot reach a removed shadow and
  // createShadowNode() can make a new one.
  if (child && child == Shadow)
    Shadow = nullptr;
  return ISceneNode::removeChild(child);
}

boost::intrusive_ptr<video::CMaterial> CAnimatedMeshSceneNode::getMaterial(u32 index)
{
  return index < getMaterialCount() ? Mesh->getMaterial(index) : nullptr;
}

u32 CAnimatedMeshSceneNode::getMaterialCount() const
{
  return Mesh ? Mesh->getMeshBufferCount() : 0;
}

// Returns null without a driver, without the required capability bit, or when a shadow already
// exists. A null shadowMesh makes the animated mesh itself cast the shadow.
ISceneNode* CAnimatedMeshSceneNode::createShadowNode(const boost::intrusive_ptr<IMesh>& shadowMesh, s32 id,
                                                     bool zfail, f32 infinity)
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!driver || !(driver->getCapabilityFlags() & 8))
    return nullptr;
  if (Shadow) {
    core::logText("This node already has a shadow.", ELL_WARNING);
    return nullptr;
  }
  const boost::intrusive_ptr<IMesh> mesh = shadowMesh ? shadowMesh : boost::intrusive_ptr<IMesh>(Mesh);
  auto* shadow = new (memory::EMH_DEFAULT) CShadowVolumeSceneNode(driver, mesh, id, zfail ? 32 : 16, infinity);
  Shadow = shadow;
  addChild(shadow);
  // Gives back the reference held since creation, so the returned pointer carries none that the
  // caller would have to drop.
  shadow->drop();
  return shadow;
}

ISceneNode* CAnimatedMeshSceneNode::clone()
{
  CAnimatedMeshSceneNode* copy = new (memory::EMH_DEFAULT)
      CAnimatedMeshSceneNode(Mesh, getID(), getPosition(), getRotation(), getScale());
  copy->cloneMembers(this);
  // The constructor has just set the full range and a new start time. Copying these fields
  // afterwards keeps the copy at the same point of the animation instead of restarting it.
  copy->StartTime = StartTime;
  copy->FirstFrame = FirstFrame;
  copy->LastFrame = LastFrame;
  copy->FramesPerMs = FramesPerMs;
  copy->CurrentFrame = CurrentFrame;
  copy->TransitionRate = TransitionRate;
  copy->TransitionWeight = TransitionWeight;
  copy->Looping = Looping;
  copy->EndListener = EndListener;
  copy->RenderCount = RenderCount;
  copy->Matrices = Matrices;
  copy->DrawWithIdentity = DrawWithIdentity;
  return copy;
}

void CAnimatedMeshSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  ISceneNode::serializeAttributes(out, options);
  const char* name = nullptr;
  if (Mesh && SceneManager && SceneManager->getMeshCache())
    name = SceneManager->getMeshCache()->getMeshName(Mesh);
  out->addString("Mesh", name ? name : "");
  out->addBool("Looping", Looping);
  out->addFloat("FramesPerSecond", FramesPerMs);
}

void CAnimatedMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  ISceneNode::deserializeAttributes(in, options);
  const core::stringc text = in->getString("Mesh");
  Looping = in->getBool("Looping");
  FramesPerMs = in->getFloat("FramesPerSecond");
  const char* current = nullptr;
  if (Mesh && SceneManager && SceneManager->getMeshCache())
    current = SceneManager->getMeshCache()->getMeshName(Mesh);
  // Loads only when the name differs from the current mesh's, since setAnimatedMesh() resets the
  // range and restarts playback. A failed load keeps the old mesh.
  if (!text.empty() && SceneManager && text != (current ? current : ""))
    if (boost::intrusive_ptr<IAnimatedMesh> loaded = SceneManager->getMeshFromData(text.c_str()))
      setAnimatedMesh(loaded);
}

} // namespace zorvex::scene
