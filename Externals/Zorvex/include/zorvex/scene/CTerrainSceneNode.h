#pragma once
// A heightmap terrain: a square grid of vertices made from an image's
// luminance, cut into patches whose level of detail follows their distance
// to the active camera. The node keeps the grid twice: the source mesh in
// grid units (x = row, z = column, y = luminance 0 to 255) and the render
// buffer in world coordinates, whose index buffer is rewritten every frame
// with the borders between levels stitched, and drawn in one call.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/stringc.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/SColor.h"

namespace zorvex::io {
class IFileSystem;
class IReadFile;
}

namespace zorvex::scene {

constexpr u32 ESNT_TERRAIN = makeSceneNodeTypeCode('t', 'e', 'r', 'r');

class CTerrainSceneNode : public ISceneNode
{
public:
  struct STerrainPatch
  {
    // 0 is the finest level; level k uses every 2^k-th vertex; -1: not drawn.
    s32 Lod = -1;
    core::aabbox3d<f32> Box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    core::vector3df Centre{0.f, 0.f, 0.f};
    STerrainPatch* PrevRow = nullptr;
    STerrainPatch* NextRow = nullptr;
    STerrainPatch* NextColumn = nullptr;
    STerrainPatch* PrevColumn = nullptr;
  };

  // The largest grid side a heightmap may give.
  static constexpr s32 MaxGridSize = 4097;

  // The attribute mask picks the vertex streams: position always, bit 1
  // and bit 2 the two texture-coordinate sets, bit 17 a normal, bit 18 a
  // colour.
  CTerrainSceneNode(const boost::intrusive_ptr<io::IFileSystem>& fileSystem, s32 id, u32 attributeMask,
                    s32 lodCount, s32 patchVertices, const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                    const core::quaternion& rotation = core::quaternion(),
                    const core::vector3df& scale = core::vector3df(1.f, 1.f, 1.f));
  ~CTerrainSceneNode() override;

  // Base attributes, "Heightmap", "TextureScale1", "TextureScale2"; reading
  // a new heightmap name loads it.
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  // Chooses the levels, writes the indices and registers; nothing without
  // an active camera.
  bool onRegisterSceneNode() override;
  void render(void* renderData) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return TerrainBox; }
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override;
  u32 getMaterialCount() const override;
  const core::vector3df& getScale() const override { return TerrainScale; }
  void setScale(const core::vector3df& scale) override;
  const core::quaternion& getRotation() const override { return TerrainRotation; }
  void setRotation(const core::quaternion& rotation) override;
  const core::vector3df& getPosition() const override { return TerrainPosition; }
  void setPosition(const core::vector3df& position) override;
  u32 getType() const override { return ESNT_TERRAIN; }
  // A terrain of the same heightmap, placement, texture scales and
  // materials, added to the parent (this node's parent when null), which
  // then holds it; attached nowhere and holding one reference without
  // either. The base clone() stays the base's: a terrain does not take part
  // in the cloning of the subtree it is in.
  using ISceneNode::clone;
  virtual ISceneNode* clone(ISceneNode* newParent);
  virtual boost::intrusive_ptr<CMeshBuffer> getRenderBuffer() const { return RenderBuffer; }
  // The grid in grid units; material 0 of this mesh is what the terrain
  // registers and draws with.
  const boost::intrusive_ptr<CMesh>& getSourceMesh() const { return SourceMesh; }

  // False for a null file or one that is no image (or no usable grid);
  // the node is then unchanged.
  bool loadHeightmap(io::IReadFile* file, video::SColor vertexColour = video::SColor(0xFFFFFFFF),
                     s32 smoothPasses = 0);
  void setPivot(const core::vector3df& pivot);
  void setTextureScales(f32 scale1, f32 scale2);
  // The interpolated height under a world point; -999999.9 outside the grid.
  f32 getHeightAt(f32 x, f32 z) const;
  void smoothHeights(const boost::intrusive_ptr<CMeshBuffer>& buffer, s32 passes) const;

  // Level of detail.
  s32 getPatchIndices(std::vector<u32>& indices, s32 patchRow, s32 patchColumn, s32 lod);
  s32 getPatchLods(std::vector<s32>& lods) const;
  void setPatchLods(s32 lod);
  void setPatchLods(const s32* lods);
  // Out-of-range patches are ignored.
  void setPatchLod(s32 patchRow, s32 patchColumn, s32 lod);
  // Fixes the distances against later placement changes.
  bool setLodDistance(s32 lod, f64 distance);
  // The terrain box for an out-of-range patch.
  const core::aabbox3d<f32>& getPatchBoundingBox(s32 patchRow, s32 patchColumn) const;

  // The per-frame steps, public for callers that drive them directly.
  void updatePatchBounds();
  void rebuildLodDistances();
  void updatePatchLods();
  void buildIndices();
  void preRenderIndicesCalculationsDirect(u16* indices);
  void preRenderIndicesCalculationsDirect(u32* indices);

  s32 getGridSize() const { return GridSize; }
  s32 getPatchesPerSide() const { return PatchesPerSide; }
  s32 getLodCount() const { return LodCount; }
  s32 getIndexCountWritten() const { return IndexCountWritten; }
  const std::vector<f64>& getLodDistancesSq() const { return LodDistancesSq; }
  const core::stringc& getHeightmapFileName() const { return HeightmapFileName; }
  f32 getTextureScale1() const { return TextureScale1; }
  f32 getTextureScale2() const { return TextureScale2; }

private:
  CTerrainSceneNode* makeClone(CSceneManager* manager) const;
  void placeVertices();
  // Places the vertices anew and has the next frame choose the levels.
  void placementChanged();
  void computeNormals(const boost::intrusive_ptr<CMeshBuffer>& buffer) const;
  template <class Index>
  s32 writePatchIndices(Index* out, s32 patchRow, s32 patchColumn, s32 lod) const;
  template <class Index>
  void writeIndices(Index* indices);

  s32 GridSize = 0;
  core::vector3df TerrainPosition;
  core::quaternion TerrainRotation;
  core::vector3df PivotPoint{0.f, 0.f, 0.f};
  core::vector3df TerrainScale;
  core::vector3df TerrainCentre{0.f, 0.f, 0.f};
  s32 PatchVertices;
  s32 PatchQuads;
  s32 PatchesPerSide = 0;
  s32 LodCount;
  core::aabbox3d<f32> TerrainBox{99999.9f, 99999.9f, 99999.9f, -99999.9f, -99999.9f, -99999.9f};
  std::vector<f64> LodDistancesSq;
  std::vector<STerrainPatch> Patches;
  boost::intrusive_ptr<CMesh> SourceMesh;
  boost::intrusive_ptr<CMeshBuffer> RenderBuffer;
  s32 IndexCountWritten = 0;
  bool FixedLodDistances = false;
  bool PivotIsCentre = true;
  bool LodRefreshPending = false;
  core::vector3df LastCameraPosition{-99999.9f, -99999.9f, -99999.9f};
  core::vector3df LastCameraAngles{-99999.9f, -99999.9f, -99999.9f};
  f32 LastCameraFov = 0.f;
  f32 CameraMoveThreshold = 10.f;
  f32 CameraTurnThreshold = 1.f;
  f32 CameraFovThreshold = 0.1f;
  f32 TextureScale1 = 1.f;
  f32 TextureScale2 = 1.f;
  core::stringc HeightmapFileName;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
};

} // namespace zorvex::scene
