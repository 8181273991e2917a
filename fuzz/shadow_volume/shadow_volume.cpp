// Mesh buffers built from the input (as the triangle selector's target makes
// them) cast shadow volumes in the builder mode, for the lights, clip plane
// and cap offset the input gives, under a placed parent; the volumes are
// rebuilt and saved as "STSV" in both byte orders. Every index must name a
// slot of its volume within the room the volume has, and a save must write
// exactly what it reports.
#include <cstddef>
#include <cstdint>

#include "FuzzMeshInput.h"
#include "support/engine/MemoryWriteFile.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CShadowVolumeSceneNode.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;

namespace {

void checkVolumes(const scene::CShadowVolumeSceneNode& node)
{
  for (s32 v = 0; v < node.getVolumeCount(); ++v) {
    const scene::CShadowVolumeSceneNode::SShadowVolume& volume = node.getVolume(u32(v));
    if (volume.IndexCount < 0 || volume.IndexCount > volume.IndexCapacity)
      __builtin_trap();
    for (s32 i = 0; i < volume.IndexCount; ++i)
      if (volume.Indices[i] >= volume.VertexCapacity)
        __builtin_trap();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static video::CNullDriver* driver = new video::CNullDriver(nullptr, core::dimension2d<s32>(64, 64));
  // Keeps the shared material, so that nodes do not look for its file each run.
  static scene::CShadowVolumeSceneNode* keeper = new scene::CShadowVolumeSceneNode(driver, nullptr, -1, 0, 1.f);
  (void)keeper;

  fuzzsupport::MeshInput in(data, size);
  const boost::intrusive_ptr<testsupport::CTestMesh> mesh = in.Mesh();
  const s32 mode = in.U8();
  auto* parent = new scene::CEmptySceneNode(-1);
  parent->setPosition(in.Vec());
  parent->setScale(in.Vec());
  parent->updateAbsolutePosition(false);
  auto* node = new scene::CShadowVolumeSceneNode(driver, mesh, -1, mode, in.F32());
  parent->addChild(node);
  node->drop();

  const u32 lightCount = in.U8() % 3;
  for (u32 i = 0; i < lightCount; ++i) {
    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    light->Type = in.U8() % 4;
    light->Radius = in.F32();
    light->CastShadows = in.U8() & 1;
    core::CMatrix4<f32> transform;
    const core::vector3df axis = in.Vec();
    transform[8] = axis.X;
    transform[9] = axis.Y;
    transform[10] = axis.Z;
    transform.setTranslation(in.Vec());
    light->setAbsoluteTransformation(transform);
    node->addLight(light);
  }
  if (in.U8() & 1) {
    const core::vector3df normal = in.Vec();
    node->addClipPlane(core::plane3df(normal, in.F32()));
  }
  node->setCapOffset(in.F32());

  node->updateShadowVolumes();
  checkVolumes(*node);
  // Moved vertices or a moved light must not upset a second build.
  if (in.U8() & 1)
    node->setShadowMesh(in.U8() & 1 ? mesh : nullptr);
  for (s32 order : {0, 1}) {
    testsupport::MemoryWriteFile out;
    const u32 written = node->saveShadowVolume(&out, true, nullptr, order);
    checkVolumes(*node);
    if (written != out.bytes.size())
      __builtin_trap();
  }
  parent->drop();
  return 0;
}
