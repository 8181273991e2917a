#pragma once
// Procedural meshes: sphere, cube, plane, cone, cylinder, arrow and hill
// plane. Each is a new CMesh with interleaved vertices (the attributes of the
// mask in their default formats; Position always) and 16-bit triangle lists.
// Shapes whose vertices would not fit 16-bit indices are refused (null).
#include "zorvex/core/dimension2d.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

class CGeometryCreator
{
public:
  // One interleaved buffer of `vertexCount` vertices and `indexCount` indices.
  static boost::intrusive_ptr<CMeshBuffer> createMeshBuffer(u32 attributeMask, video::IVideoDriver* driver,
                                                            u32 vertexCount, u32 indexCount);

  static boost::intrusive_ptr<CMesh> createSphereMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                                      u32 polyCountX, u32 polyCountY);
  static boost::intrusive_ptr<CMesh> createCubeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size);
  static boost::intrusive_ptr<CMesh> createPlaneMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size,
                                                     const video::SColor& color);
  static boost::intrusive_ptr<CMesh> createConeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                                    f32 length, u32 tessellation, const video::SColor& colorTop,
                                                    const video::SColor& colorBottom, f32 oblique);
  static boost::intrusive_ptr<CMesh> createCylinderMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                                        f32 length, u32 tessellation, const video::SColor& color,
                                                        f32 oblique);
  static boost::intrusive_ptr<CMesh> createArrowMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                     u32 tessellationCylinder, u32 tessellationCone, f32 height,
                                                     f32 cylinderHeight, f32 width0, f32 width1,
                                                     video::SColor colorCylinder, video::SColor colorCone);
  static boost::intrusive_ptr<CMesh>
  createHillPlaneMesh(u32 attributeMask, video::IVideoDriver* driver, const core::dimension2d<f32>& tileSize,
                      const core::dimension2d<u32>& tileCount, const boost::intrusive_ptr<video::CMaterial>& material,
                      const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, f32 hillHeight,
                      const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeatCount);
  // Terrain meshes are not built here.
  static boost::intrusive_ptr<CMesh> createTerrainMesh() { return nullptr; }
};

} // namespace zorvex::scene
