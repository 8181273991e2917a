/*
 * Builds simple shapes as triangle lists with 16-bit indices. A shape works out its vertex and
 * index counts, gets a zero-filled buffer from newBuffer, fills it through CBufferWriter and
 * passes it to meshOf, which wraps it in a mesh and computes the bounds. The writer keeps both
 * buffers mapped while it lives, so the shapes end its scope before they use the buffer further.
 * The counts must agree with the triangles and vertices written, since the writer does not check
 * bounds. Normals, texture coordinates and colours missing from the attribute mask are skipped by
 * the writer, so shapes can set them regardless.
 */
#include "zorvex/scene/CGeometryCreator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/core/zorvexMath.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

using core::vector3df;

// With 65535 vertices the highest index is 65534, so 0xFFFF does not occur as an index.
constexpr u32 MAX_VERTICES = 65535; // 16-bit indices

// Writes the vertices and indices of a freshly made buffer. All its streams
// live in one interleaved vertex buffer, mapped for the writer's lifetime.
class CBufferWriter
{
public:
  // Takes the buffer and stride from stream 0 for all attributes, which is valid because
  // createMeshBuffer interleaves them. Mapping can fail, so ok has to be checked before anything
  // is written.
  explicit CBufferWriter(CMeshBuffer& buffer) : Streams(*buffer.getVertexStreams()), Primitives(buffer.getPrimitiveStream())
  {
    const video::CVertexStreams::SStream& position = Streams.getStream(0);
    Vertices = position.Buffer;
    Stride = position.Stride;
    Base = static_cast<u8*>(Vertices->mapWrite(4));
    Indices = static_cast<u16*>(Primitives.IndexBuffer->mapWrite(4));
    Position = offsetOf(video::EVA_POSITION);
    TexCoord = offsetOf(video::EVA_TEXCOORD0);
    Normal = offsetOf(video::EVA_NORMAL);
    Color = offsetOf(video::EVA_COLOR0);
  }
  // Unmaps just what was mapped, which also covers the case where one of the two mappings failed.
  ~CBufferWriter()
  {
    if (Indices)
      Primitives.IndexBuffer->unmap();
    if (Base)
      Vertices->unmap();
  }
  // A copy would unmap the same buffers a second time.
  CBufferWriter(const CBufferWriter&) = delete;
  CBufferWriter& operator=(const CBufferWriter&) = delete;

  bool ok() const { return Base && Indices; }
  bool hasTexCoord() const { return TexCoord >= 0; }
  bool hasNormal() const { return Normal >= 0; }

  void setPosition(u32 v, const vector3df& p) { put(v, Position, &p.X, 3); }
  // Reads back what was written earlier; the hill plane derives its normals from it and the arrow
  // lifts its cone with it.
  vector3df getPosition(u32 v) const
  {
    vector3df p;
    std::memcpy(&p.X, Base + v * Stride + Position, 12);
    return p;
  }
  void setNormal(u32 v, const vector3df& n)
  {
    if (Normal >= 0)
      put(v, Normal, &n.X, 3);
  }
  void setTexCoord(u32 v, f32 u, f32 w)
  {
    const f32 uv[2] = {u, w};
    if (TexCoord >= 0)
      put(v, TexCoord, uv, 2);
  }
  // Without texture coordinates this gives 0.5, a harmless value since setTexCoord then drops
  // whatever is derived from it.
  f32 getU(u32 v) const
  {
    f32 u = 0.5f;
    if (TexCoord >= 0)
      std::memcpy(&u, Base + v * Stride + TexCoord, 4);
    return u;
  }
  void setColor(u32 v, const video::SColor& c)
  {
    if (Color >= 0)
      std::memcpy(Base + v * Stride + Color, &c.color, 4);
  }
  // Copies the whole stride, so attributes that the shapes do not set come along too.
  void copyVertex(u32 to, u32 from) { std::memcpy(Base + to * Stride, Base + from * Stride, Stride); }
  void vertex(u32 v, const vector3df& p, const vector3df& n, f32 u, f32 w, const video::SColor& c)
  {
    setPosition(v, p);
    setNormal(v, n);
    setTexCoord(v, u, w);
    setColor(v, c);
  }

  // Triangles are appended in call order. The casts lose nothing because newBuffer limits the
  // vertex count to MAX_VERTICES.
  void triangle(u32 a, u32 b, u32 c)
  {
    Indices[Next++] = u16(a);
    Indices[Next++] = u16(b);
    Indices[Next++] = u16(c);
  }
  u16 index(u32 i) const { return Indices[i]; }

private:
  s32 offsetOf(u16 attribute) const
  {
    const video::CVertexStreams::SStream* s = Streams.findStream(attribute);
    // The lookup may end on a stream of another attribute, hence the second test. -1 marks an
    // attribute that cannot be written.
    return s != Streams.getStreamsEnd() && s->Attribute == attribute && s->Buffer ? s32(s->Offset) : -1;
  }
  void put(u32 v, s32 offset, const f32* values, u32 count)
  {
    // memcpy puts no alignment demands on the byte offset within the vertex.
    std::memcpy(Base + v * Stride + offset, values, count * sizeof(f32));
  }

  video::CVertexStreams& Streams;
  video::CPrimitiveStream& Primitives;
  // Holds a reference so that the vertex buffer still exists when the destructor unmaps it.
  boost::intrusive_ptr<video::IBuffer> Vertices;
  u8* Base = nullptr;
  u16* Indices = nullptr;
  u32 Stride = 0;
  u32 Next = 0;
  s32 Position = -1, TexCoord = -1, Normal = -1, Color = -1;
};

// Takes the vector by value, so normalize works on a copy and the caller's position stays as it
// was.
vector3df normalised(vector3df v)
{
  return v.normalize();
}

boost::intrusive_ptr<CMesh> meshOf(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                                   const boost::intrusive_ptr<video::CMaterial>& material = nullptr,
                                   const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map = nullptr)
{
  boost::intrusive_ptr<CMesh> mesh(new CMesh);
  mesh->addMeshBuffer(buffer, material, map);
  mesh->recalculateBoundingBox();
  return mesh;
}

} // namespace

// A new buffer, or null when its vertices would not fit 16-bit indices or
// its memory cannot be mapped.
static boost::intrusive_ptr<CMeshBuffer> newBuffer(u32 attributeMask, video::IVideoDriver* driver, u64 vertexCount,
                                                   u64 indexCount)
{
  // The counts are 64 bits wide so that the limit sees the true number. A cone with a tessellation
  // of 2147483648 would wrap to 2 vertices in 32 bits and pass.
  if (vertexCount > MAX_VERTICES)
    return nullptr;
  boost::intrusive_ptr<CMeshBuffer> buffer =
      CGeometryCreator::createMeshBuffer(attributeMask, driver, u32(vertexCount), u32(indexCount));
  // The temporary writer tries the mapping and releases it again within this condition, before the
  // shape maps the buffer for itself.
  if (buffer && !CBufferWriter(*buffer).ok())
    return nullptr;
  return buffer;
}

boost::intrusive_ptr<CMeshBuffer> CGeometryCreator::createMeshBuffer(u32 attributeMask, video::IVideoDriver* driver,
                                                                     u32 vertexCount, u32 indexCount)
{
  if (!driver)
    return nullptr;
  const u32 indexBytes = indexCount * 2;
  void* indexData = indexBytes ? memory::allocate(indexBytes) : nullptr;
  if (indexData)
    std::memset(indexData, 0, indexBytes);
  boost::intrusive_ptr<video::IBuffer> indices =
      driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, indexBytes, indexData, true);

  boost::intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocateForMask(attributeMask);
  // Bit 0 is forced on because the writer takes stream 0 as the position and writes it without a
  // presence check.
  const u32 mask = streams->getAttributeMask() | 1u;
  // The first call has no buffer and serves to learn the stride, which the allocation needs. The
  // second call, after the buffer is made, binds it with the same mask.
  const u32 stride = streams->setupInterleaved(nullptr, mask);
  const u32 vertexBytes = stride * vertexCount;
  void* vertexData = vertexBytes ? memory::allocate(vertexBytes) : nullptr;
  if (vertexData)
    std::memset(vertexData, 0, vertexBytes);
  boost::intrusive_ptr<video::IBuffer> vertices =
      driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, vertexBytes, vertexData, true);
  streams->setupInterleaved(vertices, mask);
  streams->setVertexCount(vertexCount);

  const video::CPrimitiveStream primitives(video::EPT_TRIANGLES, indices, 0, video::EIT_16BIT, indexCount, 0,
                                           vertexCount);
  return new CMeshBuffer(streams, primitives);
}

boost::intrusive_ptr<CMesh> CGeometryCreator::createSphereMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                               f32 radius, u32 polyCountX, u32 polyCountY)
{
  // Fewer than two segments or rings are raised to 2.
  u32 x = std::max<u32>(polyCountX, 2);
  u32 y = std::max<u32>(polyCountY, 2);
  u32 pitch;
  // Keeps the product of segments and rings near 32767 by cutting the larger count. For 300 by 200
  // the pitch becomes 163 and x 162, which makes 163 * 200 + 2 = 32602 vertices.
  if (u64(x) * y > 32767) {
    if (x > y) {
      pitch = 32767 / y;
      x = pitch - 1;
    } else {
      pitch = x + 1;
      y = 32767 / pitch;
    }
  } else {
    // A ring has one vertex more than it has segments: the seam, which repeats column 0 with
    // another u.
    pitch = x + 1;
  }

  // The two extra vertices are the poles. For x = 4 and y = 3 there are 17 vertices and 72
  // indices: 16 triangles in the two bands between the rings and 4 in each cap.
  boost::intrusive_ptr<CMeshBuffer> buffer = newBuffer(attributeMask, driver, pitch * y + 2, 6 * x * y);
  if (!buffer)
    return nullptr;
  {
    CBufferWriter w(*buffer);
    for (u32 p1 = 0; p1 + 1 < y; ++p1) {
      const u32 level = p1 * pitch;
      for (u32 p2 = 0; p2 + 1 < x; ++p2) {
        const u32 c = level + p2;
        w.triangle(c + pitch, c, c + 1);
        w.triangle(c + pitch, c + 1, c + 1 + pitch);
      }
      // The last quad of a band ends on the seam vertex level + x instead of returning to column
      // 0.
      w.triangle(level + x - 1 + pitch, level + x - 1, level + x);
      w.triangle(level + x - 1 + pitch, level + x, level + x + pitch);
    }
    const u32 top = pitch * y;
    const u32 bottom = top + 1;
    const u32 last = (y - 1) * pitch;
    for (u32 p2 = 0; p2 + 1 < x; ++p2) {
      w.triangle(top, p2 + 1, p2);
      w.triangle(last + p2, last + p2 + 1, bottom);
    }
    w.triangle(top, x, x - 1);
    w.triangle(last + x - 1, last, bottom);

    const video::SColor color(100, 255, 255, 255);
    const f64 stepX = f32(2.0 * core::PI64 / x);
    const f64 stepY = f32(core::PI64 / y);
    f64 ay = 0;
    for (u32 ring = 0; ring < y; ++ring) {
      // The angle is advanced before use, since the north pole has its own vertex. With y = 4 the
      // rings lie at 45, 90, 135 and 180 degrees.
      ay += stepY;
      const f64 s = std::sin(ay);
      const f32 v = f32(ay * (1.0 / core::PI64));
      f64 axz = 0;
      for (u32 k = 0; k < x; ++k) {
        const u32 index = ring * pitch + k;
        const vector3df position(f32(std::cos(axz) * radius * s), f32(std::cos(ay) * radius),
                                 f32(std::sin(axz) * radius * s));
        const vector3df normal = normalised(position);
        f32 u;
        // The first ring alone computes u, as the angle around the axis over a full turn. acos
        // covers half a turn, so negative Z is mirrored: a quarter turn gives 0.25 and three
        // quarters give 0.75.
        if (ring == 0) {
          if (normal.Y == 1.f || normal.Y == -1.f) {
            u = 0.5f;
          } else {
            // Rounding can push the ratio just past 1, where acos would return NaN; the clamp
            // prevents that.
            u = f32(std::acos(std::clamp(normal.X / s, -1.0, 1.0)) * 0.5 * (1.0 / core::PI64));
          }
          if (normal.Z < 0)
            u = 1.f - u;
        } else {
          // Lower rings take u from the vertex above, which keeps the columns straight in the
          // texture. This needs the rings to be written from top to bottom.
          u = w.getU(index - pitch);
        }
        w.vertex(index, position, normal, u, v, color);
        axz += stepX;
      }
      const u32 seam = ring * pitch + x;
      // Same place and normal as column 0 but with u = 1, so the last column of quads does not run
      // back through the whole texture to 0.
      w.copyVertex(seam, ring * pitch);
      w.setTexCoord(seam, 1.f, v);
    }
    w.vertex(top, {0, radius, 0}, {0, 1, 0}, 0.5f, 0.f, color);
    w.vertex(bottom, {0, -radius, 0}, {0, -1, 0}, 0.5f, 1.f, color);
  }
  return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> CGeometryCreator::createCubeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size)
{
  struct SFace
  {
    vector3df Normal;
    vector3df Corners[4];
  };
  // Corners are ordered so that the cross product of the first two edges of a triangle, (p1 - p0)
  // x (p2 - p0), points along the face normal. A reordered face would turn its triangles around.
  static const SFace faces[6] = {
      {{0, 0, -1}, {{-.5f, -.5f, -.5f}, {-.5f, .5f, -.5f}, {.5f, .5f, -.5f}, {.5f, -.5f, -.5f}}},
      {{1, 0, 0}, {{.5f, -.5f, -.5f}, {.5f, .5f, -.5f}, {.5f, .5f, .5f}, {.5f, -.5f, .5f}}},
      {{0, 0, 1}, {{.5f, -.5f, .5f}, {.5f, .5f, .5f}, {-.5f, .5f, .5f}, {-.5f, -.5f, .5f}}},
      {{-1, 0, 0}, {{-.5f, -.5f, .5f}, {-.5f, .5f, .5f}, {-.5f, .5f, -.5f}, {-.5f, -.5f, -.5f}}},
      {{0, 1, 0}, {{.5f, .5f, .5f}, {.5f, .5f, -.5f}, {-.5f, .5f, -.5f}, {-.5f, .5f, .5f}}},
      {{0, -1, 0}, {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, -.5f, .5f}, {-.5f, -.5f, .5f}}},
  };
  static const f32 uvs[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};

  // Four vertices per face instead of eight shared ones, because each face needs its own normal
  // and texture corners.
  boost::intrusive_ptr<CMeshBuffer> buffer = newBuffer(attributeMask, driver, 24, 36);
  if (!buffer)
    return nullptr;
  {
    CBufferWriter w(*buffer);
    const video::SColor white(0xFFFFFFFFu);
    for (u32 f = 0; f < 6; ++f) {
      const u32 a = 4 * f;
      w.triangle(a, a + 1, a + 2);
      w.triangle(a, a + 2, a + 3);
      for (u32 c = 0; c < 4; ++c)
        w.vertex(a + c, faces[f].Corners[c] * size, faces[f].Normal, uvs[c][0], uvs[c][1], white);
    }
  }
  return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> CGeometryCreator::createPlaneMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size,
                                                              const video::SColor& color)
{
  static const vector3df corners[4] = {{-.5f, 0, -.5f}, {.5f, 0, -.5f}, {.5f, 0, .5f}, {-.5f, 0, .5f}};
  static const f32 uvs[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  boost::intrusive_ptr<CMeshBuffer> buffer = newBuffer(attributeMask, driver, 4, 6);
  if (!buffer)
    return nullptr;
  {
    CBufferWriter w(*buffer);
    for (u32 c = 0; c < 4; ++c)
      w.vertex(c, corners[c] * size, {0, 1, 0}, uvs[c][0], uvs[c][1], color);
    // The corners run the other way round from the cube's faces, so the triangles swap the last
    // two indices to face up along +Y.
    w.triangle(0, 2, 1);
    w.triangle(0, 3, 2);
  }
  return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> CGeometryCreator::createConeMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                             f32 radius, f32 length, u32 tessellation,
                                                             const video::SColor& colorTop,
                                                             const video::SColor& colorBottom, f32 oblique)
{
  // Zero would divide by zero in the angle step below.
  if (tessellation == 0)
    return nullptr;
  const u32 t = tessellation;
  // Two rim vertices per tessellation step plus apex and base centre. A tessellation of 4 gives 10
  // vertices and 48 indices: 8 side triangles and 8 base triangles.
  boost::intrusive_ptr<CMeshBuffer> buffer = newBuffer(attributeMask, driver, 2 * u64(t) + 2, 12 * u64(t));
  if (!buffer)
    return nullptr;
  {
    CBufferWriter w(*buffer);
    const f32 step = 2.f * core::PI / f32(t);
    const f32 half = step * 0.5f;
    for (u32 i = 0; i < t; ++i) {
      const f32 a = f32(i) * step;
      for (u32 k = 0; k < 2; ++k) {
        const f32 angle = k ? a + half : a;
        const vector3df p(std::cos(angle) * radius, 0, std::sin(angle) * radius);
        w.setPosition(2 * i + k, p);
        // Rim normals point straight out from the axis. Side and base share these vertices and
        // thus these normals. Texture coordinates are not set and stay at the zeros from
        // createMeshBuffer.
        w.setNormal(2 * i + k, normalised(p));
        w.setColor(2 * i + k, colorTop);
      }
    }
    const u32 apex = 2 * t;
    const u32 centre = apex + 1;
    // oblique moves the apex along X while the base stays centred on the origin.
    w.setPosition(apex, {oblique, length, 0});
    w.setNormal(apex, {0, 1, 0});
    w.setColor(apex, colorTop);
    w.setPosition(centre, {0, 0, 0});
    w.setNormal(centre, {0, -1, 0});
    w.setColor(centre, colorBottom);
    for (u32 i = 1; i < apex; ++i)
      w.triangle(i - 1, apex, i);
    // The loop above stops at the last rim vertex; this triangle closes the side back to vertex 0,
    // as the one after the next loop does for the base.
    w.triangle(apex - 1, apex, 0);
    for (u32 i = 1; i < apex; ++i)
      w.triangle(centre, i - 1, i);
    w.triangle(centre, apex - 1, 0);
  }
  return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> CGeometryCreator::createCylinderMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                                 f32 radius, f32 length, u32 tessellation,
                                                                 const video::SColor& color, f32 oblique)
{
  if (tessellation == 0)
    return nullptr;
  const u32 t = tessellation;
  // A tessellation step has two columns of two vertices, and one centre vertex is added. The 18
  // indices per step are 4 side triangles and 2 for the base; the top is left open.
  boost::intrusive_ptr<CMeshBuffer> buffer = newBuffer(attributeMask, driver, 4 * u64(t) + 1, 18 * u64(t));
  if (!buffer)
    return nullptr;
  {
    CBufferWriter w(*buffer);
    const f32 rec = 1.f / f32(t);
    const f32 recHalf = rec * 0.5f;
    const f32 step = rec * 2.f * core::PI;
    const f32 half = step * 0.5f;
    f32 u = 0;
    for (u32 i = 0; i < t; ++i) {
      const f32 a = f32(i) * step;
      const vector3df low0(std::cos(a) * radius, 0, std::sin(a) * radius);
      const vector3df high0(low0.X + oblique, length, low0.Z);
      const vector3df low1(std::cos(a + half) * radius, 0, std::sin(a + half) * radius);
      const vector3df high1(low1.X + oblique, length, low1.Z);
      // Even indices lie on the lower rim and odd ones on the upper, so i and i + 1 form one
      // column and i + 2 the next.
      const u32 v = 4 * i;
      w.vertex(v, low0, normalised(low0), u, 0, color);
      w.vertex(v + 1, high0, normalised(high0), u, 1, color);
      w.vertex(v + 2, low1, normalised(low1), u + recHalf, 0, color);
      w.vertex(v + 3, high1, normalised(high1), u + recHalf, 1, color);
      u += rec;
    }
    const u32 centre = 4 * t;
    w.vertex(centre, {0, 0, 0}, {0, -1, 0}, 1, 1, color);
    for (u32 i = 0; i + 4 <= centre; i += 2) {
      w.triangle(i + 2, i, i + 1);
      w.triangle(i + 2, i + 1, i + 3);
    }
    // Joins the last column to the first. With a tessellation of 2 the centre is 8, the loop stops
    // at i = 4, and these two triangles use 6, 7, 0 and 1.
    w.triangle(0, centre - 2, centre - 1);
    w.triangle(0, centre - 1, 1);
    for (u32 i = 0; i + 4 <= centre; i += 2)
      w.triangle(centre, i, i + 2);
    w.triangle(centre, centre - 2, 0);
  }
  return meshOf(buffer);
}

boost::intrusive_ptr<CMesh> CGeometryCreator::createArrowMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                              u32 tessellationCylinder, u32 tessellationCone,
                                                              f32 height, f32 cylinderHeight, f32 width0, f32 width1,
                                                              video::SColor colorCylinder, video::SColor colorCone)
{
  boost::intrusive_ptr<CMesh> arrow =
      createCylinderMesh(attributeMask, driver, width0, cylinderHeight, tessellationCylinder, colorCylinder, 0);
  boost::intrusive_ptr<CMesh> cone = createConeMesh(attributeMask, driver, width1, height - cylinderHeight,
                                                    tessellationCone, colorCone, colorCylinder, 0);
  if (!arrow || !cone)
    return nullptr;
  for (u32 b = 0; b < cone->getMeshBufferCount(); ++b) {
    boost::intrusive_ptr<CMeshBuffer> buffer = cone->getMeshBuffer(b);
    {
      // The cone was built at the origin and is raised in place. This scope ends the mapping
      // before the buffer is added to the arrow.
      CBufferWriter w(*buffer);
      if (!w.ok())
        return nullptr;
      const u32 count = buffer->getVertexStreams()->getVertexCount();
      for (u32 v = 0; v < count; ++v) {
        vector3df p = w.getPosition(v);
        p.Y += cylinderHeight;
        w.setPosition(v, p);
      }
    }
    arrow->addMeshBuffer(buffer);
  }
  return arrow;
}

boost::intrusive_ptr<CMesh> CGeometryCreator::createHillPlaneMesh(
    u32 attributeMask, video::IVideoDriver* driver, const core::dimension2d<f32>& tileSize,
    const core::dimension2d<u32>& tileCount, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, f32 hillHeight,
    const core::dimension2d<f32>& hillCount, const core::dimension2d<f32>& textureRepeatCount)
{
  const u32 cx = tileCount.Width;
  const u32 cy = tileCount.Height;
  // Without tiles there is no surface, and the texture steps below would divide by zero.
  if (cx == 0 || cy == 0)
    return nullptr;
  // Hill counts below 0.01 are taken as 1, so 0 does not mean a flat plane; a hillHeight of 0
  // does.
  const f32 hx = hillCount.Width < 0.01f ? 1.f : hillCount.Width;
  const f32 hy = hillCount.Height < 0.01f ? 1.f : hillCount.Height;
  const f32 halfX = tileSize.Width * f32(cx) * 0.5f;
  const f32 halfY = tileSize.Height * f32(cy) * 0.5f;
  const f32 tx = textureRepeatCount.Width / f32(cx);
  const f32 ty = textureRepeatCount.Height / f32(cy);

  // Neighbouring tiles share vertices, so there is one more per direction than there are tiles: 2
  // by 3 tiles need 12 vertices and 36 indices. The widening comes before the product, so large
  // counts cannot wrap past the limit.
  boost::intrusive_ptr<CMeshBuffer> buffer = newBuffer(attributeMask, driver, (u64(cx) + 1) * (u64(cy) + 1), 6 * u64(cx) * cy);
  if (!buffer)
    return nullptr;
  {
    CBufferWriter w(*buffer);
    const video::SColor white(0xFFFFFFFFu);
    f32 sx = 0, u = 0;
    for (u32 i = 0; i <= cx; ++i) {
      f32 sy = 0, v = 0;
      for (u32 j = 0; j <= cy; ++j) {
        const f32 px = sx - halfX;
        const f32 pz = sy - halfY;
        f32 height = 0;
        // px / halfX runs from -1 to 1, so hx counts whole sine waves across the plane, and hy
        // does the same for the cosine. With both at 1, px at half of halfX and pz at 0 give
        // sin(pi / 2) * cos(0), the full hillHeight.
        if (hillHeight != 0)
          height = std::sin(px * hx * core::PI / halfX) * std::cos(hy * pz * core::PI / halfY) * hillHeight;
        // Vertices are stored in columns along Z, cy + 1 to a column; the index loop below relies
        // on the same order.
        const u32 index = i * (cy + 1) + j;
        w.setPosition(index, {px, height, pz});
        w.setTexCoord(index, u, 1.f - v);
        w.setColor(index, white);
        sy += tileSize.Height;
        v += ty;
      }
      sx += tileSize.Width;
      u += tx;
    }
    for (u32 i = 0; i < cx; ++i) {
      const u32 a = i * (cy + 1);
      const u32 b = a + cy + 1;
      for (u32 j = 0; j < cy; ++j) {
        w.triangle(a + j, a + j + 1, b + j);
        w.triangle(a + j + 1, b + j + 1, b + j);
      }
    }
    // A second pass, because a normal needs the finished positions and indices of its whole
    // triangle. Normals are overwritten and not averaged, so a shared vertex keeps that of the
    // last triangle using it.
    if (w.hasNormal()) {
      for (u32 k = 0; k < 6 * cx * cy; k += 3) {
        const u32 i0 = w.index(k), i1 = w.index(k + 1), i2 = w.index(k + 2);
        const vector3df p0 = w.getPosition(i0);
        const vector3df n = normalised((w.getPosition(i2) - p0).crossProduct(w.getPosition(i1) - p0));
        w.setNormal(i0, n);
        w.setNormal(i1, n);
        w.setNormal(i2, n);
      }
    }
  }
  return meshOf(buffer, material, attributeMap);
}

} // namespace zorvex::scene
