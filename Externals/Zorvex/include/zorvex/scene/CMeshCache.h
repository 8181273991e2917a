/*
 * Holds animated meshes in one name-ordered array and hands them out by name, by position or by
 * mesh pointer. Callers work against IMeshCache, and CMeshCache supplies the array behind it.
 * Meshes enter through addMesh or are built on request by the getOrCreate operations, whose
 * results are wrapped as animated meshes so that both kinds share the same names, positions and
 * cleanup. Each entry is a counted reference, so a stored mesh lives at least until its entry
 * goes.
 */
#pragma once
// Meshes kept under the (lower-cased) names they were loaded from, sorted by
// name for a binary search, plus get-or-create operations that build
// procedural meshes once per name.
#include <vector>

#include "zorvex/core/dimension2d.h"
#include "zorvex/core/stringc.h"
#include "zorvex/scene/SAnimatedMesh.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

class IMeshCache : public IReferenceCounted
{
public:
  using AnimatedMeshPtr = boost::intrusive_ptr<IAnimatedMesh>;
  using MeshPtr = boost::intrusive_ptr<IMesh>;

  virtual void addMesh(const char* name, const AnimatedMeshPtr& mesh) = 0;
  virtual void removeMesh(const AnimatedMeshPtr& mesh) = 0;
  virtual void removeMesh(const MeshPtr& mesh) = 0;
  virtual u32 getMeshCount() const = 0;
  // The result is signed while getMeshByIndex takes a u32, so test for a negative value before
  // passing it on: -1 would arrive there as 4294967295.
  virtual s32 getMeshIndex(const AnimatedMeshPtr& mesh) const = 0;
  virtual s32 getMeshIndex(const MeshPtr& mesh) const = 0;
  // An index is a position in name order, not a lasting handle. With "box" and "tree" stored,
  // "tree" is at 1; once "rock" is sorted in between, it is at 2.
  virtual AnimatedMeshPtr getMeshByIndex(u32 index) = 0;
  virtual AnimatedMeshPtr findMesh(const char* name) = 0;
  virtual const char* getMeshName(u32 index) const = 0;
  virtual const char* getMeshName(const AnimatedMeshPtr& mesh) const = 0;
  virtual const char* getMeshName(const MeshPtr& mesh) const = 0;
  virtual bool renameMesh(u32 index, const char* name) = 0;
  virtual bool renameMesh(const AnimatedMeshPtr& mesh, const char* name) = 0;
  virtual bool renameMesh(const MeshPtr& mesh, const char* name) = 0;
  virtual bool containsMesh(const char* name) = 0;
  virtual void clear() = 0;
  virtual void dropUnusedMeshes() = 0;
  // The name alone identifies the mesh, so a second call under a known name with other sizes or
  // hills gives the mesh already there. Use a different name for each set of parameters.
  virtual AnimatedMeshPtr
  getOrCreateHillPlaneMesh(u32 vertexFormat, const char* name, const core::dimension2d<f32>& tileSize,
                           const core::dimension2d<u32>& tileCount, const boost::intrusive_ptr<video::CMaterial>& material,
                           const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, f32 hillHeight,
                           const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeat) = 0;
  // The images are handed to a builder that makes no terrain.
  virtual AnimatedMeshPtr getOrCreateTerrainMesh(const char* name, const void* texture, const void* heightmap,
                                                 const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                                                 const core::dimension2d<u32>& vertexBlockSize) = 0;
  virtual AnimatedMeshPtr getOrCreateArrowMesh(u32 vertexFormat, const char* name, video::SColor colour1,
                                               video::SColor colour2, u32 cylinderSegments, u32 coneSegments,
                                               f32 height, f32 cylinderHeight, f32 cylinderWidth, f32 coneWidth) = 0;
  virtual AnimatedMeshPtr getOrCreateSphereMesh(u32 vertexFormat, const char* name, f32 radius, u32 segmentsX,
                                                u32 segmentsY) = 0;
};

class CMeshCache : public IMeshCache
{
public:
  struct MeshEntry
  {
    // The sort key. Changing it in place can break the order that the binary search relies on, so
    // the entries must be sorted again after a rename.
    core::stringc Name;
    AnimatedMeshPtr Mesh;
  };

  explicit CMeshCache(video::IVideoDriver* driver) : Driver(driver) {}

  // Names compare byte by byte as signed values; a prefix sorts first.
  static bool sortsBefore(const core::stringc& a, const core::stringc& b);

  void addMesh(const char* name, const AnimatedMeshPtr& mesh) override;
  void removeMesh(const AnimatedMeshPtr& mesh) override;
  void removeMesh(const MeshPtr& mesh) override;
  u32 getMeshCount() const override { return u32(Entries.size()); }
  s32 getMeshIndex(const AnimatedMeshPtr& mesh) const override;
  s32 getMeshIndex(const MeshPtr& mesh) const override;
  AnimatedMeshPtr getMeshByIndex(u32 index) override;
  AnimatedMeshPtr findMesh(const char* name) override;
  const char* getMeshName(u32 index) const override;
  const char* getMeshName(const AnimatedMeshPtr& mesh) const override;
  const char* getMeshName(const MeshPtr& mesh) const override;
  bool renameMesh(u32 index, const char* name) override;
  bool renameMesh(const AnimatedMeshPtr& mesh, const char* name) override;
  bool renameMesh(const MeshPtr& mesh, const char* name) override;
  // Tests the mesh, not the entry: a name stored with a null mesh counts as absent here, although
  // getMeshCount still includes its entry.
  bool containsMesh(const char* name) override { return findMesh(name) != nullptr; }
  void clear() override { Entries.clear(); }
  // Drops entries only the cache holds, and entries without a mesh.
  void dropUnusedMeshes() override;
  AnimatedMeshPtr
  getOrCreateHillPlaneMesh(u32 vertexFormat, const char* name, const core::dimension2d<f32>& tileSize,
                           const core::dimension2d<u32>& tileCount, const boost::intrusive_ptr<video::CMaterial>& material,
                           const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, f32 hillHeight,
                           const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeat) override;
  AnimatedMeshPtr getOrCreateTerrainMesh(const char* name, const void* texture, const void* heightmap,
                                         const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                                         const core::dimension2d<u32>& vertexBlockSize) override;
  AnimatedMeshPtr getOrCreateArrowMesh(u32 vertexFormat, const char* name, video::SColor colour1,
                                       video::SColor colour2, u32 cylinderSegments, u32 coneSegments, f32 height,
                                       f32 cylinderHeight, f32 cylinderWidth, f32 coneWidth) override;
  AnimatedMeshPtr getOrCreateSphereMesh(u32 vertexFormat, const char* name, f32 radius, u32 segmentsX,
                                        u32 segmentsY) override;

private:
  // Entries hold only animated meshes, so a plain mesh has to be matched through the animated mesh
  // that contains it.
  s32 indexOfFrame(const MeshPtr& mesh) const;
  bool rename(s32 index, const char* name);
  // Must follow sortsBefore, the order the name search assumes. Bytes are signed there, so 0xE9
  // counts as -23 and comes before 'a' (97), whereas strcmp would put it after.
  void sort();
  // Wraps a built mesh as a one-frame animated mesh stored under the name.
  AnimatedMeshPtr store(const char* name, const boost::intrusive_ptr<IMesh>& built);

  std::vector<MeshEntry> Entries;
  // A plain pointer without a counted reference: the cache does not keep the driver alive.
  video::IVideoDriver* Driver;
};

} // namespace zorvex::scene
