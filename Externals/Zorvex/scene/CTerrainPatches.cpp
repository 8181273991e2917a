// The terrain node's per-frame half: patch bounds, level distances, the
// level of each patch, the stitched index pass and the draw.
#include <cmath>

#include "TerrainVertices.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/CTerrainSceneNode.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

constexpr f64 DegreesPerRadian = 57.29577951308232;

// Levels past 30 cannot be stepped through in an s32; they draw as level 30.
s32 levelStep(s32 lod)
{
  // Level 0 steps one quad and level 3 steps eight. The level must not be negative, so hidden
  // patches are kept away from here.
  return s32(1) << (lod < 30 ? lod : 30);
}

// Adds or subtracts one turn at most, which is enough for the callers' angles between -180 and 180
// degrees: -90 becomes 270.
f32 wrapDegrees(f64 angle)
{
  if (angle < 0.0)
    angle += 360.0;
  // A tiny negative angle reaches 360 when lifted.
  if (angle >= 360.0)
    angle -= 360.0;
  return f32(angle);
}

} // namespace

// Has to run after each change to the vertices in RenderBuffer or to the number of patches, since
// culling, level choice and stitching rely on what it stores. It also resets each patch to level
// 0. If the vertices cannot be read, the boxes stay inverted but the neighbour links are still
// set.
void CTerrainSceneNode::updatePatchBounds()
{
  TerrainBox = core::aabbox3d<f32>(999999.9f, 999999.9f, 999999.9f, -999999.9f, -999999.9f, -999999.9f);
  const detail::CTerrainVertices grid(RenderBuffer, false);
  const bool readable = grid.valid() && grid.count() >= u32(GridSize) * u32(GridSize);
  for (s32 r = 0; r < PatchesPerSide; ++r) {
    for (s32 c = 0; c < PatchesPerSide; ++c) {
      STerrainPatch& patch = Patches[std::size_t(r * PatchesPerSide + c)];
      patch.Lod = 0;
      patch.Box = core::aabbox3d<f32>(1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f);
      // Both ends are inclusive because neighbouring patches share their border vertices: with 16
      // quads a side, patch 0 covers 0 to 16 and patch 1 covers 16 to 32.
      for (s32 i = r * PatchQuads; readable && i <= (r + 1) * PatchQuads; ++i)
        for (s32 j = c * PatchQuads; j <= (c + 1) * PatchQuads; ++j)
          patch.Box.addInternalPoint(grid.position(u32(i * GridSize + j)));
      TerrainBox.addInternalBox(patch.Box);
      patch.Centre = patch.Box.getCenter();
      // These point into the Patches vector itself, so they dangle once it is reassigned and must
      // then be set again. Null marks the terrain's edge.
      patch.PrevRow = r > 0 ? &Patches[std::size_t((r - 1) * PatchesPerSide + c)] : nullptr;
      patch.NextRow = r + 1 < PatchesPerSide ? &Patches[std::size_t((r + 1) * PatchesPerSide + c)] : nullptr;
      patch.PrevColumn = c > 0 ? &Patches[std::size_t(r * PatchesPerSide + c - 1)] : nullptr;
      patch.NextColumn = c + 1 < PatchesPerSide ? &Patches[std::size_t(r * PatchesPerSide + c + 1)] : nullptr;
    }
  }
  TerrainCentre = TerrainBox.getCenter();
  if (PivotIsCentre)
    PivotPoint = TerrainCentre;
}

void CTerrainSceneNode::rebuildLodDistances()
{
  // Distances set by hand through setLodDistance survive later loads and scale changes.
  if (FixedLodDistances)
    return;
  LodDistancesSq.clear();
  // The table holds squared distances. The factors run 1, 2, 4, 5, 7, so 17-vertex patches at
  // scale 1 get 289, 1156 and 4624 for the first three levels, which means 17, 34 and 68 units.
  const f32 size = f32(PatchVertices * PatchVertices) * TerrainScale.X * TerrainScale.Z;
  for (s32 i = 0; i < LodCount; ++i) {
    const f64 factor = f64(i + 1 + i / 2);
    LodDistancesSq.push_back(f64(size) * factor * factor);
  }
}

// The order matters: the levels are chosen first, the indices are written from them, and the
// pending flag is cleared after updatePatchLods has read it. The indices are rebuilt even when the
// levels were kept, so levels set by hand show up as well.
bool CTerrainSceneNode::onRegisterSceneNode()
{
  if (!SceneManager || !SceneManager->getActiveCamera())
    return true;
  updatePatchLods();
  buildIndices();
  LodRefreshPending = false;
  return true;
}

void CTerrainSceneNode::updatePatchLods()
{
  // Registered every frame, with or without a material (drawing then stops
  // short of the material).
  SceneManager->registerNodeForRendering(this, SourceMesh->getMaterial(0), reinterpret_cast<void*>(1),
                                         ESNRP_AUTOMATIC, nullptr, 0x7FFFFFFF);

  ICameraSceneNode* camera = SceneManager->getActiveCamera();
  const core::vector3df p = camera->getAbsolutePosition();
  const core::vector3df d = camera->getTarget() - p;
  const f32 fov = camera->getFovy();
  // Yaw is measured from +z towards +x: looking along +x gives 90, along -x gives 270.
  const f32 yaw = wrapDegrees(std::atan2(f64(d.X), f64(d.Z)) * DegreesPerRadian);
  // A level view has pitch 0, straight down gives 90 and straight up -90, wrapped to 270.
  const f32 pitch = wrapDegrees(
      std::atan2(std::sqrt(f64(d.X) * f64(d.X) + f64(d.Z) * f64(d.Z)), f64(d.Y)) * DegreesPerRadian - 90.0);

  // The levels are kept only while every camera value stays within its threshold. A turn across 0
  // degrees compares as almost 360 and so leads to a refresh.
  if (!LodRefreshPending && std::fabs(pitch - LastCameraAngles.X) < CameraTurnThreshold &&
      std::fabs(yaw - LastCameraAngles.Y) < CameraTurnThreshold &&
      std::fabs(p.X - LastCameraPosition.X) < CameraMoveThreshold &&
      std::fabs(p.Y - LastCameraPosition.Y) < CameraMoveThreshold &&
      std::fabs(p.Z - LastCameraPosition.Z) < CameraMoveThreshold &&
      std::fabs(fov - LastCameraFov) < CameraFovThreshold)
    return;

  // Stored on a refresh only, so that slow movement adds up until it passes a threshold instead of
  // being forgotten frame by frame.
  LastCameraPosition = p;
  LastCameraAngles.set(pitch, yaw, 0.f);
  LastCameraFov = fov;

  const SViewFrustum* frustum = camera->getViewFrustum();
  for (STerrainPatch& patch : Patches) {
    // Level -1 marks a patch as hidden, and writeIndices skips it. The test uses the box around
    // the frustum, so some patches just outside the view are still drawn.
    if (!frustum || !frustum->boundingBox.intersectsWithBox(patch.Box)) {
      patch.Lod = -1;
      continue;
    }
    const f64 dx = f64(patch.Centre.X) - f64(p.X);
    const f64 dy = f64(patch.Centre.Y) - f64(p.Y);
    const f64 dz = f64(patch.Centre.Z) - f64(p.Z);
    const f64 distance = dx * dx + dy * dy + dz * dz;
    patch.Lod = 0;
    // Searches from the coarsest level down, comparing squares to save the root. With limits 289,
    // 1156 and 4624, a patch 40 units away has 1600 and gets level 1. Anything nearer than the
    // first limit keeps level 0.
    for (s32 i = s32(LodDistancesSq.size()) - 1; i >= 0; --i)
      if (distance >= LodDistancesSq[std::size_t(i)]) {
        patch.Lod = i;
        break;
      }
  }
}

// Writes the two triangles of each cell and returns the number of indices. The level passed in
// must be the patch's own Lod, because the neighbours are compared with that field. Room for 6 *
// PatchQuads * PatchQuads indices is enough for any level.
template <class Index>
s32 CTerrainSceneNode::writePatchIndices(Index* out, s32 patchRow, s32 patchColumn, s32 lod) const
{
  const STerrainPatch& p = Patches[std::size_t(patchRow * PatchesPerSide + patchColumn)];
  // The grid index of a patch vertex (column offset x, row offset z). On a
  // border shared with a coarser neighbour the offset along the border is
  // lowered onto that neighbour's vertices, so the border has no cracks; a
  // finer or equal neighbour changes nothing. The lowering is a mask
  // (steps are powers of two), -1 where nothing is lowered.
  const auto snapMask = [&p](const STerrainPatch* neighbour) {
    // A neighbour at level 2 has step 4, and the mask ~3 lowers offsets 5, 6 and 7 to 4. A hidden
    // neighbour has level -1, which is not coarser, so nothing is lowered towards it.
    return neighbour && neighbour->Lod > p.Lod ? ~(levelStep(neighbour->Lod) - 1) : s32(-1);
  };
  const s32 prevRow = snapMask(p.PrevRow), nextRow = snapMask(p.NextRow);
  const s32 prevColumn = snapMask(p.PrevColumn), nextColumn = snapMask(p.NextColumn);
  // -1 has all bits set, so the combined value stays -1 only if none of the four borders is
  // lowered.
  const bool stitched = (prevRow & nextRow & prevColumn & nextColumn) != -1;
  const s32 first = (patchRow * PatchQuads) * GridSize + patchColumn * PatchQuads;
  const auto corner = [&](s32 x, s32 z) {
    if (z == 0)
      x &= prevRow;
    else if (z == PatchQuads)
      x &= nextRow;
    if (x == 0)
      z &= prevColumn;
    else if (x == PatchQuads)
      z &= nextColumn;
    // A step larger than the patch overshoots its far side. With 16 quads and step 32 the corner
    // at 32 is pulled back to 16, and the patch becomes a single cell.
    if (x >= PatchVertices)
      x = PatchQuads;
    if (z >= PatchVertices)
      z = PatchQuads;
    return Index(first + z * GridSize + x);
  };

  const s32 step = levelStep(lod);
  const s32 rowStep = step * GridSize;
  Index* next = out;
  // Both triangles share the diagonal from a to c and wind the same way. getHeightAt splits its
  // cells along the same diagonal, so heights agree with the mesh at level 0.
  const auto cell = [&next](Index a, Index b, Index c, Index d) {
    next[0] = d;
    next[1] = a;
    next[2] = c;
    next[3] = c;
    next[4] = a;
    next[5] = b;
    next += 6;
  };
  const auto stitchedCell = [&](s32 x, s32 z) {
    cell(corner(x, z), corner(x + step, z), corner(x + step, z + step), corner(x, z + step));
  };
  for (s32 z = 0; z < PatchQuads; z += step) {
    s32 x = 0;
    // Rows off the stitched borders (every row of a patch without a
    // coarser neighbour) take their inner cells straight from the grid.
    if (z + step <= PatchQuads && (!stitched || (z > 0 && z + step < PatchQuads))) {
      // The first cell touches the previous column's border and needs stitching. The shortened end
      // below leaves the last cell to the loop after it: with 16 quads and step 4, the cells at 4
      // and 8 are written directly and the one at 12 is stitched.
      if (stitched) {
        stitchedCell(0, z);
        x = step;
      }
      const s32 end = stitched ? PatchQuads - 1 : PatchQuads;
      for (Index a = Index(first + z * GridSize + x); x + step <= end; x += step, a = Index(a + step)) {
        const Index d = Index(a + rowStep);
        cell(a, Index(a + step), Index(d + step), d);
      }
    }
    for (; x < PatchQuads; x += step)
      stitchedCell(x, z);
  }
  // Lowered corners can fall together and give triangles without area. They are still counted, so
  // stitching does not change the number: 16 quads at step 4 give 16 cells and 96 indices.
  return s32(next - out);
}

// Packs the visible patches one behind the other. IndexCountWritten is both the next write
// position and the total that render draws.
template <class Index>
void CTerrainSceneNode::writeIndices(Index* indices)
{
  IndexCountWritten = 0;
  for (s32 r = 0; r < PatchesPerSide; ++r)
    for (s32 c = 0; c < PatchesPerSide; ++c) {
      const s32 lod = Patches[std::size_t(r * PatchesPerSide + c)].Lod;
      if (lod >= 0)
        IndexCountWritten += writePatchIndices(indices + IndexCountWritten, r, c, lod);
    }
}

void CTerrainSceneNode::preRenderIndicesCalculationsDirect(u16* indices)
{
  writeIndices(indices);
}

void CTerrainSceneNode::preRenderIndicesCalculationsDirect(u32* indices)
{
  writeIndices(indices);
}

void CTerrainSceneNode::buildIndices()
{
  const video::CPrimitiveStream& primitives = RenderBuffer->getPrimitiveStream();
  const boost::intrusive_ptr<video::IBuffer>& buffer = primitives.IndexBuffer;
  const u32 width = primitives.IndexType == video::EIT_16BIT ? 2 : primitives.IndexType == video::EIT_32BIT ? 4 : 0;
  if (!buffer || width == 0)
    return;
  // A grid without patches writes no indices; neither does one whose
  // buffer has less room than its patches need.
  IndexCountWritten = 0;
  // The room for every patch at level 0, the worst case: four patches of 16 quads with 16-bit
  // indices need 12288 bytes. Checking it once spares the writers a bounds check.
  const u64 room = u64(Patches.size()) * 6u * u64(PatchQuads) * u64(PatchQuads) * width;
  if (Patches.empty() || u64(buffer->getSize()) < primitives.Offset + room)
    return;
  u8* data = static_cast<u8*>(buffer->mapWrite(2));
  if (!data)
    return;
  if (width == 2)
    preRenderIndicesCalculationsDirect(reinterpret_cast<u16*>(data + primitives.Offset));
  else
    preRenderIndicesCalculationsDirect(reinterpret_cast<u32*>(data + primitives.Offset));
  buffer->unmap();
}

// Returns the number of indices, -1 for arguments out of range, or -2 if the patch is hidden. With
// lod -1 the current levels are used, stitching included. Any other level is given to all patches
// for the moment, so no border is stitched, and the saved levels are put back afterwards.
s32 CTerrainSceneNode::getPatchIndices(std::vector<u32>& indices, s32 patchRow, s32 patchColumn, s32 lod)
{
  if (patchRow < 0 || patchRow >= PatchesPerSide || patchColumn < 0 || patchColumn >= PatchesPerSide || lod < -1 ||
      lod > LodCount - 1)
    return -1;
  std::vector<s32> saved;
  if (lod >= 0) {
    getPatchLods(saved);
    setPatchLods(lod);
  }
  const s32 level = Patches[std::size_t(patchRow * PatchesPerSide + patchColumn)].Lod;
  s32 written = -2;
  if (level >= 0) {
    // The vector is made larger than needed and not cut down, so callers must go by the returned
    // count and not by its size.
    indices.resize(std::size_t(PatchVertices) * std::size_t(PatchVertices) * 6u);
    written = writePatchIndices(indices.data(), patchRow, patchColumn, level);
  }
  if (lod >= 0)
    setPatchLods(saved.data());
  return written;
}

s32 CTerrainSceneNode::getPatchLods(std::vector<s32>& lods) const
{
  lods.clear();
  for (const STerrainPatch& patch : Patches)
    lods.push_back(patch.Lod);
  return s32(lods.size());
}

void CTerrainSceneNode::setPatchLods(s32 lod)
{
  for (STerrainPatch& patch : Patches)
    patch.Lod = lod;
}

// Expects one entry per patch, row by row, as getPatchLods delivers them.
void CTerrainSceneNode::setPatchLods(const s32* lods)
{
  for (std::size_t i = 0; i < Patches.size(); ++i)
    Patches[i].Lod = lods[i];
}

// Positions outside the grid are ignored. The level lasts until updatePatchLods next chooses
// levels for the camera.
void CTerrainSceneNode::setPatchLod(s32 patchRow, s32 patchColumn, s32 lod)
{
  if (patchRow >= 0 && patchRow < PatchesPerSide && patchColumn >= 0 && patchColumn < PatchesPerSide)
    Patches[std::size_t(patchRow * PatchesPerSide + patchColumn)].Lod = lod;
}

// Takes a plain distance and stores its square. The distances should rise with the level, since
// the search takes the highest level whose limit is reached.
bool CTerrainSceneNode::setLodDistance(s32 lod, f64 distance)
{
  FixedLodDistances = true;
  if (lod < 0 || lod > LodCount - 1 || std::size_t(lod) >= LodDistancesSq.size())
    return false;
  LodDistancesSq[std::size_t(lod)] = distance * distance;
  return true;
}

const core::aabbox3d<f32>& CTerrainSceneNode::getPatchBoundingBox(s32 patchRow, s32 patchColumn) const
{
  if (patchRow < 0 || patchRow >= PatchesPerSide || patchColumn < 0 || patchColumn >= PatchesPerSide)
    return TerrainBox;
  return Patches[std::size_t(patchRow * PatchesPerSide + patchColumn)].Box;
}

void CTerrainSceneNode::render(void* renderData)
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  if (!isVisible() || !driver || !SceneManager->getActiveCamera() || SourceMesh->getMeshBufferCount() == 0)
    return;
  // The vertices in RenderBuffer are already scaled, moved and turned, so the world matrix has to
  // be the identity or the placement would be applied twice.
  driver->setTransform(1, core::CMatrix4<f32>());
  const boost::intrusive_ptr<video::CMaterial> material = SourceMesh->getMaterial(0);
  // Without a material there is nothing to make current.
  if (!renderData || !material)
    return;
  const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map = SourceMesh->getMaterialVertexAttributeMap(0);
  driver->setMaterial(material, material->getTechnique(), &map);
  const video::CPrimitiveStream& primitives = RenderBuffer->getPrimitiveStream();
  // Draws just the indices written for this frame. The buffer is sized for full detail, and what
  // lies behind IndexCountWritten may be left from an earlier frame.
  driver->draw(RenderBuffer->getVertexStreams(),
               video::CPrimitiveStream(video::EPT_TRIANGLES, primitives.IndexBuffer, primitives.Offset,
                                       primitives.IndexType, u32(IndexCountWritten), 0, primitives.VertexEnd));
}

} // namespace zorvex::scene
