/*
 * Caches animated meshes by name in an array kept sorted, so that findMesh can use a binary
 * search. Adding and renaming sort the array again, while removals keep the order of what is left.
 * The getOrCreate methods look a name up first and build and store a mesh only on a miss. Plain
 * meshes are found through frame zero of the cached animated mesh. Indexes are positions in the
 * sorted array, so adding, renaming or removing can shift them.
 */
#include "zorvex/scene/CMeshCache.h"

#include <algorithm>

#include "zorvex/core/heapsort.h"
#include "zorvex/scene/CGeometryCreator.h"

namespace zorvex::scene {

namespace {

core::stringc lowerCased(const char* name)
{
  core::stringc key(name);
  // Only ASCII capitals change, 'A' (65) to 'a' (97) for example; other bytes pass through.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z')
      c = char(c + 32);
  return key;
}

IMeshCache::MeshPtr frameZero(const IMeshCache::AnimatedMeshPtr& mesh)
{
  return mesh ? mesh->getMesh(0, 255, -1, -1) : nullptr;
}

} // namespace

bool CMeshCache::sortsBefore(const core::stringc& a, const core::stringc& b)
{
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Bytes compare as signed on each platform, whatever the sign of plain char, so 0xE9 counts as
    // -23 and sorts before 'a' at 97. The sort and findMesh must share this order or the search
    // goes astray.
    const s8 x = s8(a[i]);
    const s8 y = s8(b[i]);
    if (x != y)
      return x < y;
  }
  return a.size() < b.size();
}

void CMeshCache::sort()
{
  if (Entries.size() >= 2)
    core::heapsort(Entries.data(), s32(Entries.size()),
                   [](const MeshEntry& a, const MeshEntry& b) { return sortsBefore(a.Name, b.Name); });
}

void CMeshCache::addMesh(const char* name, const AnimatedMeshPtr& mesh)
{
  Entries.push_back(MeshEntry{lowerCased(name), mesh});
  sort();
}

void CMeshCache::removeMesh(const AnimatedMeshPtr& mesh)
{
  // A null mesh is turned away first, since getMeshIndex would match it with an entry whose mesh
  // is null.
  const s32 index = mesh ? getMeshIndex(mesh) : -1;
  if (index >= 0)
    Entries.erase(Entries.begin() + index);
}

void CMeshCache::removeMesh(const MeshPtr& mesh)
{
  const s32 index = mesh ? indexOfFrame(mesh) : -1;
  if (index >= 0)
    Entries.erase(Entries.begin() + index);
}

s32 CMeshCache::getMeshIndex(const AnimatedMeshPtr& mesh) const
{
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Mesh == mesh)
      return s32(i);
  return -1;
}

s32 CMeshCache::getMeshIndex(const MeshPtr& mesh) const
{
  return indexOfFrame(mesh);
}

s32 CMeshCache::indexOfFrame(const MeshPtr& mesh) const
{
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Mesh && frameZero(Entries[i].Mesh) == mesh)
      return s32(i);
  return -1;
}

IMeshCache::AnimatedMeshPtr CMeshCache::getMeshByIndex(u32 index)
{
  return index < Entries.size() ? Entries[index].Mesh : nullptr;
}

IMeshCache::AnimatedMeshPtr CMeshCache::findMesh(const char* name)
{
  const core::stringc key = lowerCased(name);
  size_t first = 0;
  size_t count = Entries.size();
  // Lower bound search: first ends at the earliest entry that does not sort before the key. With
  // cone, cube, sphere and the key cube, mid 1 is not before the key, so count becomes 1; then mid
  // 0 is before it, so first becomes 1 and count 0.
  while (count > 0) {
    const size_t half = count / 2;
    const size_t mid = first + half;
    if (sortsBefore(Entries[mid].Name, key)) {
      first = mid + 1;
      count = count - half - 1;
    } else {
      count = half;
    }
  }
  // The entry found may merely be the next larger name, so a match also needs the key not to sort
  // before it.
  if (first == Entries.size() || sortsBefore(key, Entries[first].Name))
    return nullptr;
  return Entries[first].Mesh;
}

const char* CMeshCache::getMeshName(u32 index) const
{
  return index < Entries.size() ? Entries[index].Name.c_str() : nullptr;
}

const char* CMeshCache::getMeshName(const AnimatedMeshPtr& mesh) const
{
  // A mesh that is not found gives -1, which as u32 is 4294967295 and fails the range check, so
  // the result is null.
  return getMeshName(u32(getMeshIndex(mesh)));
}

const char* CMeshCache::getMeshName(const MeshPtr& mesh) const
{
  return getMeshName(u32(indexOfFrame(mesh)));
}

bool CMeshCache::rename(s32 index, const char* name)
{
  if (index < 0 || u32(index) >= Entries.size())
    return false;
  Entries[u32(index)].Name = name;
  sort();
  return true;
}

bool CMeshCache::renameMesh(u32 index, const char* name)
{
  return index < Entries.size() && rename(s32(index), name);
}

bool CMeshCache::renameMesh(const AnimatedMeshPtr& mesh, const char* name)
{
  return rename(getMeshIndex(mesh), name);
}

bool CMeshCache::renameMesh(const MeshPtr& mesh, const char* name)
{
  return rename(indexOfFrame(mesh), name);
}

void CMeshCache::dropUnusedMeshes()
{
  size_t i = 0;
  while (i < Entries.size()) {
    // A reference count of 1 means that the cache is the sole holder. After an erase the next
    // entry moves into slot i, so i advances only when an entry stays.
    if (!Entries[i].Mesh || Entries[i].Mesh->getReferenceCount() == 1)
      Entries.erase(Entries.begin() + i);
    else
      ++i;
  }
}

IMeshCache::AnimatedMeshPtr CMeshCache::store(const char* name, const boost::intrusive_ptr<IMesh>& built)
{
  // A failed build is not cached, so a later call with the same name tries again.
  if (!built)
    return nullptr;
  boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh);
  animated->addMesh(built);
  animated->recalculateBoundingBox();
  addMesh(name, animated);
  return animated;
}

IMeshCache::AnimatedMeshPtr CMeshCache::getOrCreateHillPlaneMesh(
    u32 vertexFormat, const char* name, const core::dimension2d<f32>& tileSize, const core::dimension2d<u32>& tileCount,
    const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, f32 hillHeight,
    const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeat)
{
  if (!name)
    return nullptr;
  if (containsMesh(name))
    return findMesh(name);
  return store(name, CGeometryCreator::createHillPlaneMesh(vertexFormat, Driver, tileSize, tileCount, material,
                                                           attributeMap, hillHeight, hillCount, textureRepeat));
}

IMeshCache::AnimatedMeshPtr CMeshCache::getOrCreateTerrainMesh(const char* name, const void*, const void*,
                                                              const core::dimension2d<f32>&, f32,
                                                              const core::dimension2d<u32>&)
{
  if (!name)
    return nullptr;
  if (containsMesh(name))
    return findMesh(name);
  return store(name, CGeometryCreator::createTerrainMesh());
}

IMeshCache::AnimatedMeshPtr CMeshCache::getOrCreateArrowMesh(u32 vertexFormat, const char* name, video::SColor colour1,
                                                            video::SColor colour2, u32 cylinderSegments,
                                                            u32 coneSegments, f32 height, f32 cylinderHeight,
                                                            f32 cylinderWidth, f32 coneWidth)
{
  if (!name)
    return nullptr;
  if (containsMesh(name))
    return findMesh(name);
  return store(name, CGeometryCreator::createArrowMesh(vertexFormat, Driver, cylinderSegments, coneSegments, height,
                                                       cylinderHeight, cylinderWidth, coneWidth, colour1, colour2));
}

IMeshCache::AnimatedMeshPtr CMeshCache::getOrCreateSphereMesh(u32 vertexFormat, const char* name, f32 radius,
                                                             u32 segmentsX, u32 segmentsY)
{
  if (!name)
    return nullptr;
  // A hit is decided by name alone: the radius, segments and vertex format are ignored when a mesh
  // is already cached under it.
  if (containsMesh(name))
    return findMesh(name);
  return store(name, CGeometryCreator::createSphereMesh(vertexFormat, Driver, radius, segmentsX, segmentsY));
}

} // namespace zorvex::scene
