// Stencil shadow volumes: building, drawing and the "STSV" file.
#include "zorvex/scene/CShadowVolumeSceneNode.h"

#include <cstdint>
#include <cstring>

#include "MeshBufferReader.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IWriteFile.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

// The light as the builders see it: a point in the parent's space, or for a
// directional light a vector pointing towards the light.
struct CShadowVolumeSceneNode::SLightSetup
{
  core::vector3df Point;
  bool Directional = false;
};

// Writes the indices of one volume: extrusions, caps and side quads.
class CShadowVolumeSceneNode::CBuilder
{
public:
  // Keeps a raw pointer to the vertex array, so a builder may be created only after buildVolume
  // has finished any reallocation, and must not outlive that array.
  CBuilder(const CShadowVolumeSceneNode& node, SShadowVolume& volume, const SLightSetup& light)
      : Node(node), Volume(volume), Vertices(volume.Vertices.get()), Light(light.Point),
        Directional(light.Directional)
  {
  }

  // Takes three slots and tests whether the triangle's normal points towards the light. For
  // corners (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1): a light at (0,0,5) gives 5 and is
  // lit, one at (0,0,-5) gives -5 and is not. Edge-on and degenerate triangles give 0 and count as
  // lit.
  bool facesLight(u32 a, u32 b, u32 c) const
  {
    const core::vector3df& A = Vertices[a];
    const core::vector3df normal = (Vertices[b] - A).crossProduct(Vertices[c] - A);
    return normal.dotProduct(Directional ? Light : Light - A) >= 0.f;
  }

  // Caps of a lit triangle given by its even slots.
  void addCaps(u32 a, u32 b, u32 c)
  {
    extrude(a, true);
    extrude(b, true);
    extrude(c, true);
    // A directional light has no position, so a point far out along its direction stands in as the
    // origin from which the vertices are pushed away.
    const core::vector3df origin = Directional ? Light * Node.ExtrusionDistance : Light;
    for (u32 slot : {a, b, c}) {
      core::vector3df away = Vertices[slot] - origin;
      // A vertex that coincides with the origin has no direction; it stays in place instead of
      // being divided by a zero length.
      if (away.getLengthSQ() != 0.f)
        away.normalize();
      // The near cap is moved slightly away from the light so that it does not lie exactly in the
      // lit surface and compete with it in the depth test.
      Vertices[slot] += away * Node.CapOffset;
    }
    append(a);
    append(b);
    append(c);
    // The far cap uses the extruded partners with two corners swapped, so it faces the opposite
    // way from the near cap and closes the volume.
    append(a + 1);
    append(c + 1);
    append(b + 1);
  }

  // Joins an edge to its extruded copy with two triangles. Slots 4 and 10 give the indices 4, 5,
  // 10 and 10, 5, 11. The order of a and b decides which way the quad faces, so the edge must
  // follow the winding of its lit triangle.
  void addSideQuad(u32 a, u32 b)
  {
    // In depth-fail mode the far points must be normalised as in addCaps, or sides and far cap
    // would end at different places and leave the volume open.
    extrude(a, Node.DepthFail);
    extrude(b, Node.DepthFail);
    append(a);
    append(a + 1);
    append(b);
    append(b);
    append(a + 1);
    append(b + 1);
  }

private:
  // Writes the far copy of an even slot into the odd slot after it. With normalise the vertex
  // moves by ExtrusionDistance; without it the distance is multiplied by the gap to the light, so
  // a light 10 units away and a factor of 100 give 1000 units.
  void extrude(u32 slot, bool normalise)
  {
    const core::vector3df& v = Vertices[slot];
    core::vector3df e;
    if (Directional) {
      // The light vector is not normalised here, so its length scales the extrusion.
      e = v - Light * Node.ExtrusionDistance;
    } else {
      core::vector3df towards = Light - v;
      if (normalise && towards.getLengthSQ() != 0.f)
        towards.normalize();
      e = v - towards * Node.ExtrusionDistance;
    }
    // Each plane that crosses the segment from v to e shortens it, so the far point ends at the
    // nearest crossing.
    for (const core::plane3df& plane : Node.ClipPlanes) {
      const core::vector3df segment = e - v;
      const f32 across = segment.dotProduct(plane.Normal);
      // The segment runs parallel to the plane, and the division below would be by zero.
      if (across == 0.f)
        continue;
      // For v at the origin, e at (0,-100,0) and a plane with normal (0,1,0) and D = 20, across is
      // -100 and t is 0.2, so the cut is at (0,-20,0).
      const f32 t = -(v.dotProduct(plane.Normal) + plane.D) / across;
      const core::vector3df cut = v + segment * t;
      const f32 length = segment.getLengthSQ();
      // The cut lies on the line through both ends, so it is between them exactly when neither
      // distance exceeds the segment's length. In the example the squares are 400 and 6400 against
      // 10000, and the cut is taken.
      if (length >= (cut - v).getLengthSQ() && length >= (cut - e).getLengthSQ())
        e = cut;
    }
    Vertices[slot + 1] = e;
  }

  void append(u32 slot)
  {
    // There is no bounds check; the caller relies on buildVolume having reserved 24 indices per
    // triangle.
    Volume.Indices[Volume.IndexCount++] = u16(slot);
    if (slot < Volume.LowestSlot)
      Volume.LowestSlot = slot;
    if (slot > Volume.HighestSlot)
      Volume.HighestSlot = slot;
  }

  const CShadowVolumeSceneNode& Node;
  SShadowVolume& Volume;
  core::vector3df* Vertices;
  core::vector3df Light;
  bool Directional;
};

CShadowVolumeSceneNode::CShadowVolumeSceneNode(video::IVideoDriver* driver,
                                               const boost::intrusive_ptr<IMesh>& shadowMesh, s32 id, s32 mode,
                                               f32 extrusionDistance)
    : IShadowVolumeSceneNode(id), ShadowMesh(shadowMesh), Box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f),
      ExtrusionDistance(extrusionDistance), StaticMesh((mode & EMODE_STATIC_MESH_BITS) != 0),
      MeshChanged(StaticMesh), DepthFail((mode & EMODE_DEPTH_FAIL_BITS) != 0),
      UseConnectivity((mode & EMODE_CONNECTIVITY_BITS) != 0), Driver(driver)
{
  // The extruded volume can reach into view while the caster itself is out of sight, so the node
  // must not be culled by its box.
  setAutomaticCulling(EAC_OFF);
  acquireShadowVolumeMaterial(driver);
}

CShadowVolumeSceneNode::~CShadowVolumeSceneNode()
{
  releaseShadowVolumeMaterial();
}

// Registers the node once for each stencil pass. The numbers 1 and 2 are not real pointers; they
// travel through the scene manager as render data, and render reads them back as the pass number.
bool CShadowVolumeSceneNode::onRegisterSceneNode()
{
  if (SceneManager) {
    SceneManager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(std::uintptr_t(1)), ESNRP_SHADOW,
                                           nullptr, 0x7FFFFFFF);
    if (!getRegisterFirstPassOnly())
      SceneManager->registerNodeForRendering(this, nullptr, reinterpret_cast<void*>(std::uintptr_t(2)),
                                             ESNRP_SHADOW, nullptr, 0x7FFFFFFF);
  }
  return true;
}

// Draws the volumes that the last updateShadowVolumes call built and does not update them itself.
// Render data other than 1 or 2 skips the stencil setup and draws with the material's current
// technique.
void CShadowVolumeSceneNode::render(void* renderData)
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  const boost::intrusive_ptr<video::CMaterial>& material = getShadowVolumeMaterial();
  if (VolumeCount == 0 || !driver || !material)
    return;
  // The volumes are built in the parent's space, so the parent's transformation places them in the
  // world.
  driver->setTransform(video::ETS_WORLD, Parent ? Parent->getAbsoluteTransformation() : core::CMatrix4<f32>());

  // Front faces count up where the depth test passes and back faces count
  // down (depth pass); in depth-fail mode back faces count up where it fails
  // and front faces down. The techniques cull the other side.
  const std::uintptr_t pass = reinterpret_cast<std::uintptr_t>(renderData);
  if (pass == 1 || pass == 2) {
    // Adding pass - 1 requires each second-pass technique to follow directly after its first-pass
    // partner in the enumeration.
    const u32 technique = (DepthFail ? ESVT_DEPTH_FAIL_FIRST_PASS : ESVT_DEPTH_PASS_FIRST_PASS) + (pass - 1);
    const u8 id = getShadowVolumeTechnique(E_SHADOW_VOLUME_TECHNIQUE(technique));
    // 255 marks a technique that is not available; the material then keeps the one it has.
    if (id != 255)
      material->setTechnique(id);
  }
  driver->setMaterial(material, material->getTechnique());
  if (pass == 1 || pass == 2) {
    // Wrapping keeps the count right whichever side is drawn first: on an 8-bit stencil a pixel
    // can go from 0 down to 255 and back up to 0. With clamping it would stay at 0 and end at 1, a
    // false shadow.
    const video::E_STENCIL_OP count = pass == 1 ? video::ESO_INCR_WRAP : video::ESO_DECR_WRAP;
    driver->setStencilTestEnable(true);
    // The stencil test lets everything through, so only the depth test decides what is counted.
    driver->setStencilFunc(video::ECF_ALWAYS);
    driver->setStencilFuncMask(255);
    driver->setStencilMask(255);
    driver->setStencilOpFail(video::ESO_KEEP);
    driver->setStencilOpZFail(DepthFail ? count : video::ESO_KEEP);
    driver->setStencilOpZPass(DepthFail ? video::ESO_KEEP : count);
  }
  for (s32 i = 0; i < VolumeCount; ++i) {
    const SShadowVolume& volume = Volumes[i];
    // A volume has no streams if there was no driver or its buffers could not be created.
    if (volume.Streams && volume.IndexCount > 0)
      driver->draw(volume.Streams, volume.Primitives);
  }
}

void CShadowVolumeSceneNode::setShadowMesh(const boost::intrusive_ptr<IMesh>& mesh)
{
  ShadowMesh = mesh;
  // Makes the next update copy positions and work out silhouettes again even for a static mesh.
  MeshChanged = true;
}

// As soon as one light has been added here, updateShadowVolumes uses only this list and ignores
// the driver's dynamic lights.
void CShadowVolumeSceneNode::addLight(const boost::intrusive_ptr<video::CLight>& light)
{
  if (light)
    Lights.push_back(light);
}

// The driver given to the constructor is the fallback for a node that is not yet in a scene.
video::IVideoDriver* CShadowVolumeSceneNode::updateDriver() const
{
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  return driver ? driver : Driver;
}

// Rebuilds one volume for each pair of usable light and mesh buffer. The old entries in Volumes
// stay, so their arrays and buffers are reused in order; only VolumeCount says how many are
// current.
void CShadowVolumeSceneNode::updateShadowVolumes()
{
  VolumeCount = 0;
  if (!ShadowMesh)
    return;
  video::IVideoDriver* driver = updateDriver();
  std::vector<boost::intrusive_ptr<video::CLight>> driverLights;
  const std::vector<boost::intrusive_ptr<video::CLight>>* lights = &Lights;
  if (Lights.empty()) {
    const u32 count = driver ? driver->getDynamicLightCount() : 0;
    for (u32 i = 0; i < count; ++i)
      if (boost::intrusive_ptr<video::CLight> light = driver->getDynamicLight(i))
        driverLights.push_back(light);
    // The pointer refers to the local vector, which must therefore live until the light loop ends.
    lights = &driverLights;
  }

  // Lights are taken into the parent's space.
  core::CMatrix4<f32> toParent;
  core::vector3df parentPosition;
  if (Parent) {
    const core::CMatrix4<f32>& absolute = Parent->getAbsoluteTransformation();
    toParent = absolute;
    if (!absolute.getDefinitelyIdentityMatrix())
      absolute.getInverse(toParent);
    parentPosition = Parent->getAbsolutePosition();
  }

  const u32 bufferCount = ShadowMesh->getMeshBufferCount();
  for (const boost::intrusive_ptr<video::CLight>& light : *lights) {
    SLightSetup setup;
    const core::CMatrix4<f32>& transform = light->getAbsoluteTransformation();
    switch (light->Type) {
    case video::ELT_POINT:
    case video::ELT_SPOT: {
      if (!light->CastShadows)
        continue;
      const core::vector3df position = transform.getTranslation();
      // Lights are skipped when the parent is more than twice their radius away. For radius 10 the
      // limit is 400: a distance of 20 is kept and 21, with 441, is not. Both positions are still
      // in world space here.
      if (4.f * light->Radius * light->Radius < (position - parentPosition).getLengthSQ())
        continue;
      toParent.transformVect(setup.Point, position);
      // A light exactly at the parent's origin casts no shadow.
      if (setup.Point == core::vector3df(0.f, 0.f, 0.f))
        continue;
      break;
    }
    case video::ELT_DIRECTIONAL:
      // A direction must only be rotated; the parent's translation would distort it.
      toParent.rotateVect(setup.Point, transform.getAxisZ());
      if (setup.Point == core::vector3df(0.f, 0.f, 0.f))
        continue;
      setup.Directional = true;
      break;
    default:
      continue;
    }
    for (u32 i = 0; i < bufferCount; ++i)
      if (const boost::intrusive_ptr<CMeshBuffer> buffer = ShadowMesh->getMeshBuffer(i))
        buildVolume(buffer, setup, driver);
  }
  // Cleared only after the last volume, because each one has to see that the mesh changed.
  MeshChanged = false;
}

// Fills the next volume with the shadow of one buffer. Vertex k of the mesh is kept in slot 2k and
// its extruded copy in slot 2k + 1, which is why vertex numbers are doubled throughout.
void CShadowVolumeSceneNode::buildVolume(const boost::intrusive_ptr<CMeshBuffer>& buffer, const SLightSetup& light,
                                         video::IVideoDriver* driver)
{
  const detail::CMeshBufferReader reader(*buffer);
  if (!reader.isReady())
    return;
  const u32 vertexCount = reader.getVertexCount();
  // Slot 2k + 1 of a larger buffer would not fit a 16-bit index: such a
  // buffer casts no shadow (the node reports nothing).
  if (vertexCount > MAX_VERTEX_COUNT)
    return;
  const u32 triangleCount = reader.getTriangleCount();

  // The list grows only when this update needs more volumes than any before it.
  if (u32(VolumeCount) == Volumes.size())
    Volumes.emplace_back();
  SShadowVolume& volume = Volumes[VolumeCount++];
  const bool reallocate = !volume.Vertices || u32(volume.VertexCapacity) < 2 * vertexCount ||
                          u32(volume.IndexCapacity) < 24 * triangleCount;
  volume.IndexCount = 0;
  if (reallocate) {
    volume.VertexCapacity = s32(2 * vertexCount);
    // A lit triangle needs at most 6 indices for its caps and 6 for each of its three sides, 24 in
    // all.
    volume.IndexCapacity = s32(24 * triangleCount);
    volume.Vertices = std::make_unique<core::vector3df[]>(volume.VertexCapacity);
    volume.Indices = std::make_unique<u16[]>(volume.IndexCapacity);
    // Opposite extremes, so that the first indices set both. When the arrays are reused the old
    // values carry over, and the range may be wider than needed but still covers each used slot.
    volume.LowestSlot = 65535;
    volume.HighestSlot = 0;
    // The buffers read the new arrays from now on.
    if (volume.VertexBuffer)
      volume.VertexBuffer->reset(u32(volume.VertexCapacity) * 12, volume.Vertices.get(), false);
    if (volume.IndexBuffer)
      volume.IndexBuffer->reset(u32(volume.IndexCapacity) * 2, volume.Indices.get(), false);
  }

  // Caps move the unextruded vertices, so depth fail starts from the mesh's
  // own positions every time.
  if (!StaticMesh || MeshChanged || reallocate || DepthFail || volume.Source != buffer.get()) {
    // Only even slots are filled; extrude writes the odd ones as they are needed.
    for (u32 k = 0; k < vertexCount; ++k)
      volume.Vertices[2 * k] = reader.getPosition(k);
  }
  volume.Source = buffer.get();

  CBuilder builder(*this, volume, light);
  // The adjacency reads 16-bit indices and float positions only.
  if (UseConnectivity && reader.getIndexSize() == 2 && reader.hasFloat3Positions())
    buildWithConnectivity(volume, builder, buffer, vertexCount, light.Point);
  else
    buildBruteForce(builder, reader);

  if (volume.IndexCount == 0)
    volume.LowestSlot = volume.HighestSlot = 0;
  const u32 first = volume.IndexCount ? volume.LowestSlot : 0;
  // The end is exclusive: slots 4 to 11 give a start of 4 and an end of 12.
  const u32 end = volume.IndexCount ? volume.HighestSlot + 1 : 0;
  if (volume.VertexBuffer) {
    volume.Streams->setVertexCount(u32(volume.VertexCapacity));
    volume.Primitives.IndexCount = u32(volume.IndexCount);
    volume.Primitives.VertexStart = first;
    volume.Primitives.VertexEnd = end;
    // Client buffers read the arrays directly, while others hold a copy and have to be told that
    // it is out of date.
    for (video::IBuffer* b : {volume.VertexBuffer.get(), volume.IndexBuffer.get()})
      if (b->getUsage() != video::EBU_CLIENT)
        b->markDirty();
  } else if (driver) {
    volume.Streams = video::CVertexStreams::allocateForMask(1u << video::EVA_POSITION);
    volume.VertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT,
                                               u32(volume.VertexCapacity) * 12, volume.Vertices.get(), false);
    volume.IndexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, u32(volume.IndexCapacity) * 2,
                                              volume.Indices.get(), false);
    // Everything is reset together, so the next update finds no vertex buffer and tries to create
    // the set again.
    if (!volume.VertexBuffer || !volume.IndexBuffer) {
      volume.Streams = nullptr;
      volume.VertexBuffer = volume.IndexBuffer = nullptr;
      return;
    }
    volume.Streams->setupInterleaved(volume.VertexBuffer, 1u << video::EVA_POSITION);
    volume.Streams->setVertexCount(u32(volume.VertexCapacity));
    volume.Primitives = video::CPrimitiveStream(video::EPT_TRIANGLES, volume.IndexBuffer, 0, video::EIT_16BIT,
                                                u32(volume.IndexCount), first, end);
  }
}

// Uses each edge of each lit triangle without looking for neighbours. An edge between two lit
// triangles appears once in each direction, so its two quads face opposite ways and cancel in the
// stencil count, leaving the outline.
void CShadowVolumeSceneNode::buildBruteForce(CBuilder& builder, const detail::CMeshBufferReader& reader)
{
  const u32 triangleCount = reader.getTriangleCount();
  // Edges is scratch space shared by all volumes and only grows; edgeCount marks the part in use.
  if (Edges.size() < 6 * std::size_t(triangleCount))
    Edges.resize(6 * std::size_t(triangleCount));
  u32 edgeCount = 0;
  for (u32 t = 0; t < triangleCount; ++t) {
    u32 corner[3];
    if (!reader.getTriangle(t, corner))
      continue;
    const u32 a = 2 * corner[0], b = 2 * corner[1], c = 2 * corner[2];
    if (!builder.facesLight(a, b, c))
      continue;
    const u32 ends[6] = {a, b, b, c, c, a};
    for (u32 e : ends)
      Edges[edgeCount++] = u16(e);
    if (DepthFail)
      builder.addCaps(a, b, c);
  }
  // Sides follow after all caps, because addCaps moves the near slots and the quads have to be
  // extruded from where those end up.
  for (u32 e = 0; e < edgeCount; e += 2)
    builder.addSideQuad(Edges[e], Edges[e + 1]);
}

// Finds the outline from stored adjacency, so inner edges produce no quads. The result stays with
// the volume and is reused for a static mesh while the light does not move.
void CShadowVolumeSceneNode::buildWithConnectivity(SShadowVolume& volume, CBuilder& builder,
                                                   const boost::intrusive_ptr<CMeshBuffer>& buffer,
                                                   u32 vertexCount, const core::vector3df& light)
{
  bool rebuilt = false;
  // Volumes are reused by position, so this one may have served another buffer last time, and its
  // adjacency would not fit.
  if (!volume.Connectivity || volume.Connectivity->getMeshBuffer() != buffer) {
    volume.Connectivity = std::make_unique<SConnectivity>(buffer);
    volume.Connectivity->build(StaticMesh);
    rebuilt = true;
  }
  SConnectivity& connectivity = *volume.Connectivity;
  const u32 faceCount = connectivity.getFaceCount();
  const u16* faces = connectivity.getFaceVertices();
  // Guards the vertex array against face indices beyond the vertices that were copied.
  auto faceInRange = [&](u32 f) {
    return faces[3 * f] < vertexCount && faces[3 * f + 1] < vertexCount && faces[3 * f + 2] < vertexCount;
  };

  if (rebuilt || !StaticMesh || MeshChanged || !(volume.LightPoint == light)) {
    connectivity.FacesLight.assign(faceCount, 0);
    for (u32 f = 0; f < faceCount; ++f)
      connectivity.FacesLight[f] =
          faceInRange(f) && builder.facesLight(2u * faces[3 * f], 2u * faces[3 * f + 1], 2u * faces[3 * f + 2]);
    connectivity.Silhouette.clear();
    for (const CMeshConnectivity::SEdge& edge : connectivity.getEdges()) {
      if (edge.vertex1 >= vertexCount)
        continue;
      u32 lit;
      // An edge belongs to the outline if its only face is lit, or if exactly one of its two faces
      // is. Edges with any other face count are ignored.
      if (edge.faceCount == 1 && connectivity.FacesLight[edge.faces[0]])
        lit = edge.faces[0];
      else if (edge.faceCount == 2 && connectivity.FacesLight[edge.faces[0]] != connectivity.FacesLight[edge.faces[1]])
        lit = connectivity.FacesLight[edge.faces[0]] ? edge.faces[0] : edge.faces[1];
      else
        continue;
      // In the winding of the lit face.
      const u16* corner = faces + 3 * lit;
      // Checks whether the lit face runs from vertex0 to vertex1. For face 7, 3, 9 and an edge
      // stored as 3, 7 the face runs 7 to 3, so the pair is stored as 7, 3 and the side quad faces
      // outwards.
      bool forward = false;
      for (u32 c = 0; c < 3; ++c)
        if (corner[c] == edge.vertex0 && corner[(c + 1) % 3] == edge.vertex1)
          forward = true;
      connectivity.Silhouette.push_back(forward ? edge.vertex0 : edge.vertex1);
      connectivity.Silhouette.push_back(forward ? edge.vertex1 : edge.vertex0);
    }
    volume.LightPoint = light;
  }

  // Indices were reset by buildVolume, so caps are added anew even when the outline is reused.
  // Faces with indices out of range were marked unlit and do not get here.
  if (DepthFail)
    for (u32 f = 0; f < faceCount; ++f)
      if (connectivity.FacesLight[f])
        builder.addCaps(2u * faces[3 * f], 2u * faces[3 * f + 1], 2u * faces[3 * f + 2]);
  for (std::size_t e = 0; e + 1 < connectivity.Silhouette.size(); e += 2)
    builder.addSideQuad(2u * connectivity.Silhouette[e], 2u * connectivity.Silhouette[e + 1]);
}

namespace {

// Collects the file's bytes, swapping multi-byte values when asked.
class CByteWriter
{
public:
  explicit CByteWriter(bool swap) : Swap(swap) {}

  // Copies the value's bytes and reverses them if asked: on a little-endian machine 0x1234 is
  // stored as 34 12, or swapped as 12 34. Single bytes are unaffected.
  template <class T>
  void put(T value)
  {
    u8 raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    if (Swap)
      for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
        std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    Bytes.insert(Bytes.end(), raw, raw + sizeof(T));
  }

  std::vector<u8> Bytes;

private:
  bool Swap;
};

} // namespace

// Opens the file, writes it in the machine's own byte order and closes it again. A matrix is
// required only for a node without a parent; 0 is returned on failure.
u32 CShadowVolumeSceneNode::saveShadowVolume(const char* fileName, bool save, const core::CMatrix4<f32>* matrix)
{
  io::IFileSystem* fileSystem = SceneManager ? SceneManager->getFileSystem() : nullptr;
  if (!save || !fileName || !fileSystem || (!Parent && !matrix))
    return 0;
  io::IWriteFile* file = fileSystem->createAndWriteFile(fileName);
  if (!file)
    return 0;
  const u32 written = saveShadowVolume(file, save, matrix, 0);
  file->drop();
  return written;
}

u32 CShadowVolumeSceneNode::saveShadowVolume(io::IWriteFile* file, bool save, const core::CMatrix4<f32>* matrix,
                                             s32 byteOrder)
{
  if (!save || !file)
    return 0;
  // The file must show the current mesh and lights, so the volumes are rebuilt first; this also
  // changes what render draws next.
  updateShadowVolumes();
  if (!Parent && !matrix)
    return 0;
  // The parent's transformation takes precedence, and the matrix is used only without a parent.
  // Positions are written with this placement applied.
  const core::CMatrix4<f32>& placement = Parent ? Parent->getAbsoluteTransformation() : *matrix;

  // Slots of later volumes are numbered after the capacities of the earlier
  // ones; each referenced slot is written once, in order of first reference.
  std::vector<core::vector3df> positions;
  // Maps each slot to its position number in the file, with -1 for slots not referenced yet. If
  // the first volume has a capacity of 100, slot 6 of the second is entry 106.
  std::vector<s32> mapped;
  std::size_t indexCount = 0;
  u32 base = 0;
  for (s32 v = 0; v < VolumeCount; ++v) {
    const SShadowVolume& volume = Volumes[v];
    mapped.resize(base + u32(volume.VertexCapacity), -1);
    for (s32 i = 0; i < volume.IndexCount; ++i) {
      const u16 slot = volume.Indices[i];
      if (mapped[base + slot] < 0) {
        mapped[base + slot] = s32(positions.size());
        positions.emplace_back();
        placement.transformVect(positions.back(), volume.Vertices[slot]);
      }
    }
    indexCount += u32(volume.IndexCount);
    base += u32(volume.VertexCapacity);
  }
  // Indices and the closing count are written as 16-bit values, so more positions cannot be
  // expressed.
  if (positions.size() > 65535)
    return 0;

  CByteWriter out(byteOrder == 1);
  // The sum follows the order of the writes below: 8 positions and 36 indices need 35 + 96 + 4 +
  // 72 + 4 = 211 bytes.
  out.Bytes.reserve(4 + 2 + 1 + 24 + 4 + positions.size() * 12 + 4 + indexCount * 2 + 4);
  out.Bytes.insert(out.Bytes.end(), {'S', 'T', 'S', 'V'});
  out.put(u16(0x1234));
  out.put(u8(DepthFail ? 1 : 0));
  for (f32 value : {Box.MinEdge.X, Box.MinEdge.Y, Box.MinEdge.Z, Box.MaxEdge.X, Box.MaxEdge.Y, Box.MaxEdge.Z})
    out.put(value);
  out.put(u32(positions.size()));
  for (const core::vector3df& position : positions) {
    out.put(position.X);
    out.put(position.Y);
    out.put(position.Z);
  }
  out.put(u32(indexCount));
  // The numbering has to advance exactly as in the first loop, or indices would point to other
  // volumes' positions.
  base = 0;
  for (s32 v = 0; v < VolumeCount; ++v) {
    const SShadowVolume& volume = Volumes[v];
    for (s32 i = 0; i < volume.IndexCount; ++i)
      out.put(u16(mapped[base + volume.Indices[i]]));
    base += u32(volume.VertexCapacity);
  }
  out.put(u16(0));
  out.put(u16(positions.size()));
  const s32 written = file->write(out.Bytes.data(), u32(out.Bytes.size()));
  // A failed write that reports a negative number is returned as 0.
  return written > 0 ? u32(written) : 0;
}

} // namespace zorvex::scene
