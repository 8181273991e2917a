#pragma once
// Stencil shadows of a mesh. The node is the child of the mesh node whose
// mesh it shadows; for every light that reaches the parent and every buffer
// of the shadow mesh it builds a closed volume in the parent's space (the lit
// triangles, their silhouette edges pushed away from the light and, in
// depth-fail mode, the caps) and draws the volumes in two stencil passes with
// the techniques of the material all shadow nodes share.
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/plane3d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/CMeshConnectivity.h"
#include "zorvex/scene/IShadowVolumeSceneNode.h"
#include "zorvex/video/CLight.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CVertexStreams.h"

namespace zorvex::io {
class IWriteFile;
}

namespace zorvex::scene {

namespace detail {
class CMeshBufferReader;
}

constexpr u32 ESNT_SHADOW_VOLUME = makeSceneNodeTypeCode('s', 'h', 'd', 'w');

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode
{
public:
  // Bits of the construction mode: any of 0x0f marks the mesh static (its
  // vertices are copied only when it changes), any of 0xaa selects depth
  // fail, any of 0xcc the connectivity builder.
  static constexpr s32 EMODE_STATIC_MESH_BITS = 0x0f;
  static constexpr s32 EMODE_DEPTH_FAIL_BITS = 0xaa;
  static constexpr s32 EMODE_CONNECTIVITY_BITS = 0xcc;
  // A buffer's vertex k and its extruded copy take slots 2k and 2k + 1 of
  // 16-bit indices, so larger buffers cast no volume.
  static constexpr u32 MAX_VERTEX_COUNT = 32767;

  // The adjacency of one buffer with, per triangle, whether it faces the
  // light and the silhouette edges (pairs of vertex ids) last computed.
  struct SConnectivity : CMeshConnectivity
  {
    using CMeshConnectivity::CMeshConnectivity;
    std::vector<u8> FacesLight;
    std::vector<u16> Silhouette;
  };

  // One volume: a (light, mesh buffer) pair of the last update. Records are
  // moved, never copied; arrays and buffers are kept for the next update.
  struct SShadowVolume
  {
    SShadowVolume() = default;
    SShadowVolume(SShadowVolume&&) noexcept = default;
    SShadowVolume& operator=(SShadowVolume&&) noexcept = default;

    std::unique_ptr<SConnectivity> Connectivity;
    // The light point (or direction) of the last silhouette.
    core::vector3df LightPoint;
    // Slot 2k: vertex k; slot 2k + 1: its extruded copy.
    std::unique_ptr<core::vector3df[]> Vertices;
    std::unique_ptr<u16[]> Indices;
    s32 IndexCount = 0;
    s32 VertexCapacity = 0;
    s32 IndexCapacity = 0;
    boost::intrusive_ptr<video::CVertexStreams> Streams;
    boost::intrusive_ptr<video::IBuffer> VertexBuffer;
    boost::intrusive_ptr<video::IBuffer> IndexBuffer;
    video::CPrimitiveStream Primitives{video::EPT_TRIANGLES, nullptr, 0, video::EIT_NONE, 0, 0, 0};
    u32 LowestSlot = 65535;
    u32 HighestSlot = 0;
    // The buffer whose vertices the even slots hold (compared, never used).
    const CMeshBuffer* Source = nullptr;
  };

  // The driver gives the shared material its renderer; the mesh may be null.
  CShadowVolumeSceneNode(video::IVideoDriver* driver, const boost::intrusive_ptr<IMesh>& shadowMesh, s32 id,
                         s32 mode, f32 extrusionDistance);
  ~CShadowVolumeSceneNode() override;

  // Registers the first stencil pass (render value 1) and, unless only the
  // first is asked for, the second (2) in the shadow pass.
  bool onRegisterSceneNode() override;
  void render(void* renderData) override;
  // (-1, -1, -1) to (1, 1, 1); the node is never culled.
  const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
  u32 getType() const override { return ESNT_SHADOW_VOLUME; }

  void setShadowMesh(const boost::intrusive_ptr<IMesh>& mesh) override;
  void updateShadowVolumes() override;
  s32 getShadowVolumeQuery() const override { return 0; }
  // Through the scene manager's file system; 0 without one or when the
  // file cannot be created.
  u32 saveShadowVolume(const char* fileName, bool save, const core::CMatrix4<f32>* matrix) override;
  // Writes the "STSV" file: byteOrder 1 swaps every multi-byte value. The
  // matrix is used (and needed) only when the node has no parent. 0, with
  // nothing written, when save is false, the placement is missing or the
  // vertices would not fit 16-bit indices.
  u32 saveShadowVolume(io::IWriteFile* file, bool save, const core::CMatrix4<f32>* matrix, s32 byteOrder);

  // The node's own lights; while there are none, the driver's dynamic
  // lights cast the shadows.
  void addLight(const boost::intrusive_ptr<video::CLight>& light);
  void removeAllLights() { Lights.clear(); }
  // Extruded points are cut at these planes, in order.
  void addClipPlane(const core::plane3df& plane) { ClipPlanes.push_back(plane); }
  void removeAllClipPlanes() { ClipPlanes.clear(); }
  void setCapOffset(f32 offset) { CapOffset = offset; }
  f32 getCapOffset() const { return CapOffset; }
  bool isDepthFail() const { return DepthFail; }
  bool usesConnectivity() const { return UseConnectivity; }

  // The records filled by the last update.
  s32 getVolumeCount() const { return VolumeCount; }
  const SShadowVolume& getVolume(u32 index) const { return Volumes[index]; }

private:
  struct SLightSetup;
  class CBuilder;

  video::IVideoDriver* updateDriver() const;
  void buildVolume(const boost::intrusive_ptr<CMeshBuffer>& buffer, const SLightSetup& light,
                   video::IVideoDriver* driver);
  void buildBruteForce(CBuilder& builder, const detail::CMeshBufferReader& reader);
  void buildWithConnectivity(SShadowVolume& volume, CBuilder& builder, const boost::intrusive_ptr<CMeshBuffer>& buffer,
                             u32 vertexCount, const core::vector3df& light);

  std::vector<SShadowVolume> Volumes;
  std::vector<boost::intrusive_ptr<video::CLight>> Lights;
  std::vector<core::plane3df> ClipPlanes;
  boost::intrusive_ptr<IMesh> ShadowMesh;
  std::vector<u16> Edges;
  s32 VolumeCount = 0;
  core::aabbox3d<f32> Box;
  f32 ExtrusionDistance;
  bool StaticMesh;
  bool MeshChanged;
  bool DepthFail;
  bool UseConnectivity;
  f32 CapOffset = 0.5f;
  // The driver of construction: lights and buffers come from it while the
  // node is in no scene manager with a driver.
  video::IVideoDriver* Driver;
};

} // namespace zorvex::scene
