// The terrain node: heightmap loading, placement, texture scales, height
// queries, attributes and cloning.
#include "zorvex/scene/CTerrainSceneNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "TerrainVertices.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

// Returned by getHeightAt for points off the terrain, where 0 could be mistaken for a real height.
constexpr f32 OutsideHeight = -999999.9f;
// The attributes a terrain vertex may carry: position, two texture
// coordinate sets, normal and colour.
constexpr u32 TexCoordBits = 0x1FFFE;

// Bit 0 is forced on so that each vertex has a position whatever mask is asked for. The buffer
// gets its vertex data later, in loadHeightmap.
boost::intrusive_ptr<CMeshBuffer> makeGridBuffer(u32 attributeMask)
{
  return new (memory::EMH_DEFAULT) CMeshBuffer(video::CVertexStreams::allocateForMask(attributeMask | 1u),
                                               video::CPrimitiveStream(video::EPT_TRIANGLES, 0, 0));
}

// Gives a buffer freshly allocated, owned data of `size` bytes.
void giveData(const boost::intrusive_ptr<video::IBuffer>& buffer, u64 size)
{
  // The buffer owns the new block. A size of 0, as for a grid too small for one patch, gives it no
  // data at all.
  buffer->reset(u32(size), size ? memory::allocate(std::size_t(size)) : nullptr, true);
}

core::vector3df times(const core::vector3df& a, const core::vector3df& b)
{
  return core::vector3df(a.X * b.X, a.Y * b.Y, a.Z * b.Z);
}

// The result is turned to point up, so callers need not care about the order of the corners. A
// triangle without area gives a zero vector, which adds nothing to a sum.
core::vector3df upwardNormal(const core::vector3df& a, const core::vector3df& b, const core::vector3df& c)
{
  core::vector3df n = (b - a).crossProduct(c - a);
  if (n.getLengthSQ() != 0.f)
    n.normalize();
  if (n.Y < 0.f)
    n = -n;
  return n;
}

} // namespace

// The node keeps the grid twice. SourceMesh holds it in heightmap units, without placement, and
// serves height queries; RenderBuffer holds the same vertices placed in the world and is what gets
// drawn. Both are made from one attribute mask, which keeps their vertex layouts equal. A patch of
// 17 vertices has 16 quads a side.
CTerrainSceneNode::CTerrainSceneNode(const boost::intrusive_ptr<io::IFileSystem>& fileSystem, s32 id,
                                     u32 attributeMask, s32 lodCount, s32 patchVertices,
                                     const core::vector3df& position, const core::quaternion& rotation,
                                     const core::vector3df& scale)
    : ISceneNode(id, position, rotation, scale), TerrainPosition(position), TerrainRotation(rotation),
      TerrainScale(scale), PatchVertices(patchVertices), PatchQuads(patchVertices - 1), LodCount(lodCount),
      FileSystem(fileSystem)
{
  SourceMesh = new (memory::EMH_DEFAULT) CMesh();
  SourceMesh->addMeshBuffer(makeGridBuffer(attributeMask));
  RenderBuffer = makeGridBuffer(attributeMask);
  // The node is not culled as a whole because updatePatchLods tests each patch against the view.
  setAutomaticCulling(EAC_OFF);
}

CTerrainSceneNode::~CTerrainSceneNode()
{
  Patches.clear();
  FileSystem = nullptr;
  RenderBuffer = nullptr;
  SourceMesh = nullptr;
}

// Materials belong to the source mesh, although render draws the vertices of RenderBuffer.
boost::intrusive_ptr<video::CMaterial> CTerrainSceneNode::getMaterial(u32 index)
{
  return SourceMesh->getMaterial(index);
}

u32 CTerrainSceneNode::getMaterialCount() const
{
  return SourceMesh->getMeshBufferCount();
}

// Reads the image into the source grid, smooths it, computes normals, copies the result to
// RenderBuffer, and then sets up patches, placement and index storage. It needs a scene manager
// with a driver, as the image is decoded through the driver's texture manager. The file stays with
// the caller, who has to drop it.
bool CTerrainSceneNode::loadHeightmap(io::IReadFile* file, video::SColor vertexColour, s32 smoothPasses)
{
  if (!file)
    return false;
  const u32 start = core::getRealTime();

  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
  const boost::intrusive_ptr<video::CImage> image = textures ? textures->createImageFromFile(file) : nullptr;
  // A grid needs at least one vertex and stays within what the index and
  // vertex sizes below can hold.
  if (!image || image->getWidth() == 0 || image->getWidth() > u32(MaxGridSize)) {
    core::logText("Unable to load heightmap.", ELL_INFORMATION);
    return false;
  }

  HeightmapFileName = file->getFileName() ? file->getFileName() : "";
  GridSize = s32(image->getWidth());
  const u32 size = u32(GridSize);
  const u64 vertexCount = u64(size) * size;

  // The caps keep the coarsest level at two cells a side. With 17 vertices there are 16 quads, and
  // 4 levels end at step 8. A smaller LodCount is kept, and other patch sizes are not capped.
  switch (PatchVertices) {
  case 9: LodCount = std::min(LodCount, 3); break;
  case 17: LodCount = std::min(LodCount, 4); break;
  case 33: LodCount = std::min(LodCount, 5); break;
  case 65: LodCount = std::min(LodCount, 6); break;
  case 129: LodCount = std::min(LodCount, 7); break;
  default: break;
  }

  const boost::intrusive_ptr<CMeshBuffer> source = SourceMesh->getMeshBuffer(0);
  video::CVertexStreams& sourceStreams = *source->getVertexStreams();
  video::CVertexStreams& renderStreams = *RenderBuffer->getVertexStreams();
  // The buffers are created on the first load; later loads put new data into the same ones.
  if (!sourceStreams.getStream(0).Buffer) {
    sourceStreams.setupInterleaved(driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, true),
                                   sourceStreams.getAttributeMask());
    renderStreams.setupInterleaved(driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, true),
                                   renderStreams.getAttributeMask());
  }
  const boost::intrusive_ptr<video::IBuffer> sourceBuffer = sourceStreams.getStream(0).Buffer;
  const boost::intrusive_ptr<video::IBuffer> renderBuffer = renderStreams.getStream(0).Buffer;
  if (!sourceBuffer || !renderBuffer)
    return false;
  giveData(sourceBuffer, vertexCount * sourceStreams.getStream(0).Stride);
  giveData(renderBuffer, vertexCount * renderStreams.getStream(0).Stride);
  sourceStreams.setVertexCount(u32(vertexCount));
  renderStreams.setVertexCount(u32(vertexCount));

  video::CPrimitiveStream& primitives = RenderBuffer->getPrimitiveStream();
  if (!primitives.IndexBuffer)
    primitives = video::CPrimitiveStream(video::EPT_TRIANGLES,
                                         driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, true),
                                         0, video::EIT_16BIT, 0, 0, 0);

  {
    // The block ends this accessor before smoothHeights and computeNormals make their own on the
    // same buffer.
    detail::CTerrainVertices grid(source, true);
    if (!grid.valid())
      return false;
    // A one-vertex grid has texture coordinates 0 (not 0 / 0).
    const f32 last = size > 1 ? f32(size - 1) : 1.f;
    for (u32 i = 0; i < size; ++i) {
      for (u32 j = 0; j < size; ++j) {
        const u32 v = i * size + j;
        // Grid rows run against the image's first coordinate: in a grid of 257, row 0 reads 256
        // and row 256 reads 0.
        const video::SColor pixel = image->getPixel(size - 1 - i, j);
        // The weights add up to 1, so heights run from 0 to 255 before scaling. Red 100, green 200
        // and blue 50 give 153.5.
        const f32 luminance =
            0.3f * f32(pixel.getRed()) + 0.59f * f32(pixel.getGreen()) + 0.11f * f32(pixel.getBlue());
        grid.setPosition(v, core::vector3df(f32(i), luminance, f32(j)));
        // The first coordinate falls as i grows, like the image coordinate above, so a texture
        // lies on the terrain the same way round as the heightmap.
        for (u32 set = 0; set < 2; ++set)
          if (grid.hasTexCoord(set))
            grid.setTexCoord(set, v, 1.f - f32(i) / last, f32(j) / last);
        if (grid.hasNormal())
          grid.setNormal(v, core::vector3df(0.f, 1.f, 0.f));
        if (grid.hasColour())
          grid.setColour(v, vertexColour.color);
      }
    }
  }

  // Smoothing has to come first, because the normals are computed from the final heights.
  smoothHeights(source, smoothPasses);
  computeNormals(source);

  {
    const detail::CTerrainVertices from(source, false);
    detail::CTerrainVertices to(RenderBuffer, true);
    if (from.valid() && to.valid()) {
      // Copies whole vertices so that normals, colours and texture coordinates come along; this
      // relies on both buffers having the same stride. The loop then replaces the positions with
      // scaled and moved ones, still without rotation.
      std::memcpy(to.data(), from.data(), std::size_t(vertexCount) * from.stride());
      for (u32 v = 0; v < u32(vertexCount); ++v)
        to.setPosition(v, times(from.position(v), TerrainScale) + TerrainPosition);
    }
  }

  rebuildLodDistances();
  // Only whole patches count. A grid of 257 with 16 quads gives 16 patches a side; a grid of 260
  // gives 16 as well, and its last three rows and columns of quads belong to none.
  PatchesPerSide = PatchQuads > 0 ? (GridSize - 1) / PatchQuads : 0;
  Patches.assign(std::size_t(PatchesPerSide) * std::size_t(PatchesPerSide), STerrainPatch());
  // Must follow the assignment above, which made new patches without boxes or neighbour links.
  updatePatchBounds();
  // The centre was measured on the unrotated terrain, and the rotation below turns the terrain
  // about it.
  PivotPoint = TerrainCentre;

  // Sets the rotation already stored, for its effect: it places all vertices again, now rotated,
  // and asks for new patch levels.
  setRotation(TerrainRotation);

  // Six indices for each quad of each patch, the amount buildIndices requires before it writes
  // anything.
  const u64 indexCount = u64(PatchesPerSide) * u64(PatchesPerSide) * 6u * u64(PatchQuads > 0 ? PatchQuads : 0) *
                         u64(PatchQuads > 0 ? PatchQuads : 0);
  // A grid of 255 has 65025 vertices and fits 16-bit indices; one of 256 has 65536 and gets 32-bit
  // ones. buildIndices takes its index width from the type stored here.
  const bool shortIndices = vertexCount < 65535;
  giveData(primitives.IndexBuffer, indexCount * (shortIndices ? 2u : 4u));
  primitives.IndexType = shortIndices ? video::EIT_16BIT : video::EIT_32BIT;
  primitives.IndexCount = u32(indexCount);
  primitives.VertexStart = 0;
  primitives.VertexEnd = u32(vertexCount);

  char message[256];
  std::snprintf(message, 255, "Generated terrain data (%dx%d) in %.4f seconds", GridSize, GridSize,
                f64(core::getRealTime() - start) / 1000.0);
  core::logText(message, ELL_INFORMATION);
  return true;
}

// Replaces each inner height by the mean of its four neighbours, so 10, 20, 30 and 40 give 25. It
// works in place: two of the neighbours already carry this pass's values, and the result depends
// on the loop order. Border vertices keep their height, and a grid below 3 has no inner ones.
void CTerrainSceneNode::smoothHeights(const boost::intrusive_ptr<CMeshBuffer>& buffer, s32 passes) const
{
  if (passes <= 0 || GridSize < 3)
    return;
  detail::CTerrainVertices grid(buffer, true);
  const u32 size = u32(GridSize);
  if (!grid.valid() || grid.count() < size * size)
    return;
  for (s32 pass = 0; pass < passes; ++pass)
    for (u32 i = 1; i + 1 < size; ++i)
      for (u32 j = 1; j + 1 < size; ++j) {
        const u32 v = i * size + j;
        grid.setHeight(v, (grid.height(v - 1) + grid.height(v + 1) + grid.height(v - size) + grid.height(v + size)) *
                              0.25f);
      }
}

// Adds the normals of two triangles for each quad around a vertex: four quads inside the grid, two
// on an edge, one in a corner. Each normal has length 1 before it is added, so large triangles
// weigh no more than small ones.
void CTerrainSceneNode::computeNormals(const boost::intrusive_ptr<CMeshBuffer>& buffer) const
{
  detail::CTerrainVertices grid(buffer, true);
  const s32 size = GridSize;
  if (!grid.valid() || !grid.hasNormal() || grid.count() < u32(size) * u32(size))
    return;
  const auto at = [&](s32 i, s32 j) { return grid.position(u32(i * size + j)); };
  for (s32 i = 0; i < size; ++i) {
    for (s32 j = 0; j < size; ++j) {
      core::vector3df sum(0.f, 0.f, 0.f);
      bool any = false;
      if (i > 0 && j > 0) {
        sum += upwardNormal(at(i - 1, j - 1), at(i - 1, j), at(i, j));
        sum += upwardNormal(at(i - 1, j - 1), at(i, j), at(i, j - 1));
        any = true;
      }
      if (i > 0 && j + 1 < size) {
        sum += upwardNormal(at(i - 1, j), at(i - 1, j + 1), at(i, j + 1));
        sum += upwardNormal(at(i - 1, j), at(i, j + 1), at(i, j));
        any = true;
      }
      if (i + 1 < size && j + 1 < size) {
        sum += upwardNormal(at(i, j + 1), at(i, j), at(i + 1, j + 1));
        sum += upwardNormal(at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
        any = true;
      }
      if (i + 1 < size && j > 0) {
        sum += upwardNormal(at(i, j - 1), at(i, j), at(i + 1, j));
        sum += upwardNormal(at(i, j - 1), at(i + 1, j), at(i + 1, j - 1));
        any = true;
      }
      // Only a grid of a single vertex has no quad at all; its normal points straight up.
      if (!any)
        sum.set(0.f, 1.f, 0.f);
      else if (sum.getLengthSQ() != 0.f)
        sum.normalize();
      grid.setNormal(u32(i * size + j), sum);
    }
  }
}

// Starts from the untouched source positions each time, so repeated changes do not pile up
// rounding errors or apply a scale twice.
void CTerrainSceneNode::placeVertices()
{
  if (SourceMesh->getMeshBufferCount() == 0)
    return;
  {
    const detail::CTerrainVertices from(SourceMesh->getMeshBuffer(0), false);
    detail::CTerrainVertices to(RenderBuffer, true);
    if (from.valid() && to.valid()) {
      const core::CMatrix4<f32> rotation = TerrainRotation.getMatrix();
      const u32 count = std::min(from.count(), to.count());
      for (u32 v = 0; v < count; ++v) {
        // Scale and position come first, then the turn about the pivot. With scale 2 and position
        // x 100, a source x of 10 lands at 120 before rotation.
        core::vector3df p = times(from.position(v), TerrainScale) + TerrainPosition - PivotPoint;
        rotation.rotateVect(p);
        to.setPosition(v, p + PivotPoint);
      }
    }
  }
  // The distances depend on the scale and the boxes on the new positions, so both are renewed. The
  // bounds also move the pivot to the new centre unless setPivot fixed it.
  rebuildLodDistances();
  updatePatchBounds();
}

// This setter and the two after it rewrite every vertex through placementChanged, so each call
// costs a full pass over the grid.
void CTerrainSceneNode::setPosition(const core::vector3df& position)
{
  TerrainPosition = position;
  placementChanged();
}

void CTerrainSceneNode::setRotation(const core::quaternion& rotation)
{
  TerrainRotation = rotation;
  placementChanged();
}

void CTerrainSceneNode::setScale(const core::vector3df& scale)
{
  TerrainScale = scale;
  placementChanged();
}

void CTerrainSceneNode::placementChanged()
{
  placeVertices();
  // The patches may have moved under a resting camera, so the next registration must choose levels
  // even if no camera threshold is passed.
  LodRefreshPending = true;
}

// Moves no vertices; the new pivot takes effect at the next placement. From here on it no longer
// follows the terrain's centre.
void CTerrainSceneNode::setPivot(const core::vector3df& pivot)
{
  PivotPoint = pivot;
  PivotIsCentre = false;
}

// A scale is the number of times the texture repeats across the terrain: with a grid of 257 and
// scale 4 each vertex advances by 4 / 256, and the last one reaches 4. The coordinates are written
// to RenderBuffer, and the source grid keeps those from loading. Without a loaded grid the scales
// are just remembered.
void CTerrainSceneNode::setTextureScales(f32 scale1, f32 scale2)
{
  if (!(RenderBuffer->getVertexStreams()->getAttributeMask() & TexCoordBits))
    return;
  TextureScale1 = scale1;
  TextureScale2 = scale2;
  detail::CTerrainVertices grid(RenderBuffer, true);
  const u32 size = u32(GridSize);
  if (!grid.valid() || grid.count() < size * size)
    return;
  const f32 s1 = size > 1 ? scale1 / f32(size - 1) : 0.f;
  // A second scale of 0 means the same as the first.
  const f32 s2 = scale2 == 0.f ? s1 : (size > 1 ? scale2 / f32(size - 1) : 0.f);
  for (u32 i = 0; i < size; ++i)
    for (u32 j = 0; j < size; ++j) {
      if (grid.hasTexCoord(0))
        grid.setTexCoord(0, i * size + j, f32(i) * s1, f32(j) * s1);
      if (grid.hasTexCoord(1))
        grid.setTexCoord(1, i * size + j, f32(i) * s2, f32(j) * s2);
    }
}

// Interpolates in the source grid, so the answer does not change with the patch levels in use.
f32 CTerrainSceneNode::getHeightAt(f32 x, f32 z) const
{
  if (SourceMesh->getMeshBufferCount() == 0)
    return 0.f;
  core::vector3df p(x, 0.f, z);
  TerrainRotation.getMatrix().rotateVect(p);
  const f32 gx = (p.X - TerrainPosition.X) / TerrainScale.X;
  const f32 gz = (p.Z - TerrainPosition.Z) / TerrainScale.Z;
  // The last row and column have no cell to interpolate in; the negated
  // tests also send not-a-number coordinates outside.
  const f32 limit = f32(GridSize - 1);
  if (!(gx >= 0.f && gx < limit && gz >= 0.f && gz < limit))
    return OutsideHeight;
  const detail::CTerrainVertices grid(SourceMesh->getMeshBuffer(0), false);
  const u32 size = u32(GridSize);
  if (!grid.valid() || grid.count() < size * size)
    return OutsideHeight;
  const u32 r = u32(std::floor(gx));
  const u32 c = u32(std::floor(gz));
  const f32 fr = gx - f32(r);
  const f32 fc = gz - f32(c);
  const f32 h00 = grid.height(r * size + c);
  const f32 h10 = grid.height((r + 1) * size + c);
  const f32 h01 = grid.height(r * size + c + 1);
  const f32 h11 = grid.height((r + 1) * size + c + 1);
  // The cell is split along the diagonal from h00 to h11, and both formulas agree on it. With h00
  // 0, h10 10, h11 40, fr 0.75 and fc 0.25 the first one gives 7.5 + 7.5 = 15.
  const f32 h = fr > fc ? h00 + (h10 - h00) * fr + (h11 - h10) * fc : h00 + (h01 - h00) * fc + (h11 - h01) * fr;
  return h * TerrainScale.Y + TerrainPosition.Y;
}

void CTerrainSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  ISceneNode::serializeAttributes(out, options);
  out->addString("Heightmap", HeightmapFileName.c_str());
  out->addFloat("TextureScale1", TextureScale1);
  out->addFloat("TextureScale2", TextureScale2);
}

void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  const core::stringc name = in->getString("Heightmap");
  f32 scale1 = in->getFloat("TextureScale1");
  f32 scale2 = in->getFloat("TextureScale2");
  // Naming the heightmap already loaded does not load it again. Loading comes before the scales,
  // since it fills in fresh texture coordinates that setTextureScales then overwrites.
  if (!name.empty() && name != HeightmapFileName) {
    // Names from scene files stay inside the resource tree.
    io::IReadFile* file =
        FileSystem && io::isResourceTreePath(name.c_str()) ? FileSystem->createAndOpenFile(name.c_str()) : nullptr;
    if (file) {
      loadHeightmap(file, video::SColor(0xFFFFFFFF), 0);
      file->drop();
    } else {
      core::logTextWithHint("could not open heightmap", name.c_str(), ELL_INFORMATION);
    }
  }
  // A scale of about zero becomes 1, so scene files cannot use the rule that a second scale of 0
  // follows the first.
  if (std::fabs(scale1) <= 1e-6f)
    scale1 = 1.f;
  if (std::fabs(scale2) <= 1e-6f)
    scale2 = 1.f;
  if (std::fabs(scale1 - TextureScale1) > 1e-6f || std::fabs(scale2 - TextureScale2) > 1e-6f)
    setTextureScales(scale1, scale2);
  ISceneNode::deserializeAttributes(in, options);
}

// The grid is not copied but loaded again from HeightmapFileName, so if that file cannot be opened
// the copy has no terrain.
CTerrainSceneNode* CTerrainSceneNode::makeClone(CSceneManager* manager) const
{
  CTerrainSceneNode* copy = new (memory::EMH_DEFAULT)
      CTerrainSceneNode(FileSystem, getID(), RenderBuffer->getVertexStreams()->getAttributeMask(), 4, 17,
                        getPosition(), getRotation(), getScale());
  copy->cloneMembers(this);
  // The copy reaches the driver through the manager while it loads.
  copy->setSceneManager(manager);
  if (FileSystem && !HeightmapFileName.empty()) {
    if (io::IReadFile* file = FileSystem->createAndOpenFile(HeightmapFileName.c_str())) {
      copy->loadHeightmap(file, video::SColor(0xFFFFFFFF), 0);
      file->drop();
    }
  }
  // Has to follow the load, which would otherwise overwrite the scaled texture coordinates.
  copy->setTextureScales(TextureScale1, TextureScale2);
  const u32 buffers = std::min(SourceMesh->getMeshBufferCount(), copy->SourceMesh->getMeshBufferCount());
  for (u32 i = 0; i < buffers; ++i)
    copy->SourceMesh->setMaterial(i, SourceMesh->getMaterial(i), SourceMesh->getMaterialVertexAttributeMap(i));
  return copy;
}

// Without a new parent the copy goes under this node's own parent. The parent then holds it and
// the creating reference is dropped, so the returned pointer lives only as long as the parent
// keeps the node. With no parent at all, that reference passes to the caller.
ISceneNode* CTerrainSceneNode::clone(ISceneNode* newParent)
{
  ISceneNode* parent = newParent ? newParent : Parent;
  CTerrainSceneNode* copy = makeClone(parent ? parent->getSceneManager() : SceneManager);
  if (parent) {
    parent->addChild(copy);
    copy->drop();
  }
  return copy;
}

} // namespace zorvex::scene
