// One frame of the scene manager: registration into the per-pass render
// lists, culling against the active camera, the lists' orders and the
// drawing of every pass.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "zorvex/core/heapsort.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/IShadowReceiverTarget.h"
#include "zorvex/scene/IShadowVolumeSceneNode.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

// Keeps the low 32 bits only: on a 64-bit platform, pointers that differ just in the upper half
// give the same number.
u32 lowWord(const void* pointer)
{
  return u32(reinterpret_cast<std::uintptr_t>(pointer));
}

s32 sortValue(ISceneNode* node, void* renderData)
{
  return node->getRenderDataVertexCount(lowWord(renderData));
}

// Steps 2 and 3 of both material orders: entries without material first,
// those ordered by when their nodes were made (not by where the heap put
// them, which differs from run to run). Returns -1 when materials decide
// nothing.
template <class Entry>
int compareMissingMaterials(const Entry& a, const Entry& b)
{
  // The result is 1 when a goes first and 0 when it does not. With a lacking a material and b
  // having one the answer is 1, and with the two swapped it is 0. Two entries of the same node
  // give 0 both ways and so count as equal.
  if (!a.Material) {
    if (b.Material)
      return 1;
    return a.Node->getCreationOrder() < b.Node->getCreationOrder() ? 1 : 0;
  }
  if (!b.Material)
    return 0;
  return -1;
}

// Same pass count and, pass by pass, the same render state, shader and values.
bool drawsAlike(video::CMaterial& a, video::CMaterial& b)
{
  const u8 ta = a.getTechnique();
  const u8 tb = b.getTechnique();
  const u8 passCount = a.getPassCount(ta);
  // Checked first because the loop and hasSameParameters use a's pass count for both materials.
  if (passCount != b.getPassCount(tb))
    return false;
  for (u8 p = 0; p < passCount; ++p) {
    const video::CMaterialRenderer::SRenderPass& pa = a.getRenderer()->getPass(ta, p);
    const video::CMaterialRenderer::SRenderPass& pb = b.getRenderer()->getPass(tb, p);
    // The render states are compared byte for byte, so one differing bit in any pass is enough to
    // tell the materials apart.
    if (std::memcmp(&pa.RenderState, &pb.RenderState, sizeof(pa.RenderState)) != 0 || pa.Shader != pb.Shader)
      return false;
  }
  return video::CMaterial::hasSameParameters(a, ta, passCount, b, tb);
}

// Reduces any list's entry to the part that getCurrentRenderEntry and getNextRenderEntry hand out.
// Entry types without a SortKey leave the window's default in place.
template <class Entry>
CSceneManager::SRenderEntry windowOf(const Entry& entry)
{
  CSceneManager::SRenderEntry window;
  window.Node = entry.Node;
  window.RenderData = entry.RenderData;
  if constexpr (requires { entry.SortKey; })
    window.SortKey = entry.SortKey;
  return window;
}

} // namespace

// Only the first pass of the material's current technique decides. A technique index out of range,
// or a technique without passes, counts as not transparent.
bool isTransparentMaterial(video::CMaterial& material)
{
  const u8 technique = material.getTechnique();
  const video::CMaterialRenderer& renderer = *material.getRenderer();
  if (technique >= renderer.getTechniqueCount() || renderer.getTechnique(technique).PassCount == 0)
    return false;
  // "BlendEnable" of the pass's render state.
  return renderer.getPass(technique, 0).RenderState.bit(20);
}

// ---------------------------------------------------------------------------
// Orders

bool CSceneManager::SRenderDataSortNodeEntry::operator<(const SRenderDataSortNodeEntry& other) const
{
  return lowWord(RenderData) < lowWord(other.RenderData);
}

// Higher sort keys go first, then entries without material, then lower material keys, then lower
// sort values. packSolidKey encodes this same order, so a change here has to be made there too.
bool CSceneManager::SDefaultNodeEntry::operator<(const SDefaultNodeEntry& other) const
{
  if (SortKey != other.SortKey)
    return SortKey > other.SortKey;
  const int missing = compareMissingMaterials(*this, other);
  if (missing >= 0)
    return missing == 1;
  if (MaterialKey != other.MaterialKey)
    return MaterialKey < other.MaterialKey;
  return SortValue < other.SortValue;
}

bool CSceneManager::STransparentNodeEntry::operator<(const STransparentNodeEntry& other) const
{
  if (SortKey != other.SortKey)
    return SortKey > other.SortKey;
  // Farther entries go first, so that nearer surfaces blend over what lies behind them.
  if (Distance > other.Distance)
    return true;
  // Past this line the distances are equal. A NaN is neither greater nor less than anything, so it
  // is caught here and gives false in both directions.
  if (Distance < other.Distance || std::isnan(Distance) || std::isnan(other.Distance))
    return false;
  const int missing = compareMissingMaterials(*this, other);
  if (missing >= 0)
    return missing == 1;
  // The hashes are read from the materials at each comparison, unlike in the solid list, where
  // sortList stores them in the entries first.
  const u32 ha = Material->getHashCode();
  const u32 hb = other.Material->getHashCode();
  if (ha != hb)
    return ha < hb;
  // Materials that draw the same leave the choice to the vertex count, smaller first.
  if (drawsAlike(*Material, *other.Material))
    return sortValue(Node, RenderData) < sortValue(other.Node, other.RenderData);
  return video::CMaterial::sortsBefore(*Material, *other.Material);
}

// ---------------------------------------------------------------------------
// Registration

bool CSceneManager::registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<video::CMaterial>& material,
                                             void* renderData, u32 pass, const core::vector3df* position,
                                             s32 sortKey)
{
  if (!node)
    return false;
  // 0x7FFFFFFF stands for "use the node's rendering layer", so it cannot be passed as a sort key
  // of its own.
  const s32 key = sortKey == 0x7FFFFFFF ? node->getRenderingLayer() : sortKey;

  // An entry without material is solid here, and so is everything while a batch is compiled.
  if (pass == ESNRP_AUTOMATIC)
    pass = material && !CompilingBatch && isTransparentMaterial(*material) ? ESNRP_TRANSPARENT : ESNRP_SOLID;
  // Also redirects callers that ask for the transparent pass by name during a compile.
  if (pass == ESNRP_TRANSPARENT && CompilingBatch)
    pass = ESNRP_SOLID;

  switch (pass) {
  case ESNRP_CAMERA:
    // A camera is queued once per list; a second attempt returns false and leaves the first entry
    // as it is.
    for (const SUnsortedNodeEntry& entry : CameraList)
      if (entry.Node == node)
        return false;
    CameraList.push_back({node, renderData});
    return true;
  case ESNRP_LIGHT: {
    const core::vector3df a = node->getAbsoluteTransformation().getTranslation() - CameraPosition;
    const core::vector3df e = node->getBoundingBox().getExtent();
    const f32 distanceSQ = a.X * a.X + a.Y * a.Y + a.Z * a.Z;
    const f32 extentSQ = e.X * e.X + e.Y * e.Y + e.Z * e.Z;
    // Half the squared extent is taken off the squared distance, so a large box counts as nearer.
    // A light 10 units away with an extent of (2, 2, 2) gets 100 - 6 = 94.
    const f32 half = -0.5f * extentSQ;
    LightList.push_back({node, renderData, f64(distanceSQ) + f64(half)});
    return true;
  }
  case ESNRP_SKY_BOX:
    SkyBoxList.push_back({node, renderData});
    return true;
  case ESNRP_SHADOW:
    ShadowList.push_back({node, renderData});
    return true;
  case ESNRP_POST_SHADOW:
    PostShadowList.push_back({node, renderData});
    return true;
  case ESNRP_SHADOW_RECEIVER:
    ShadowReceiverList.push_back({node, renderData});
    return true;
  case ESNRP_SOLID:
    // The entry is given a plain pointer, so a reference is taken by hand to keep the material
    // alive while it is queued. renderList passes the finished list to releaseEntries.
    if (material)
      intrusive_ptr_add_ref(material.get());
    // The two zeros are the material key and the sort value, which sortList fills in just before
    // sorting.
    SolidList.push_back({node, renderData, material.get(), key, 0u, 0});
    return true;
  case ESNRP_TRANSPARENT: {
    const core::vector3df q = position ? *position : node->getAbsolutePosition();
    // The camera offset is added to a squared distance, so it is in squared units. A node 10 units
    // away with offset 5 gets 105 and is drawn after one 9 units away with offset 30, which gets
    // 111.
    const f32 distance = (q - CameraPosition).getLengthSQ() + node->getCameraOffset();
    if (material)
      intrusive_ptr_add_ref(material.get());
    TransparentList.push_back({node, renderData, material.get(), key, distance});
    return true;
  }
  default:
    return false;
  }
}

// Walks the tree depth first without recursion, parents before children. For a start node with
// children A and B, where A has a child A1, the order is start, A, A1, B.
template <bool Cull>
void CSceneManager::walkAndRegister(ISceneNode* start)
{
  if (!start)
    start = Root;
  ISceneNode* node = start;
  while (node) {
    ++TraversedCount;
    bool descend = false;
    // A node that is invisible, culled or returns false from onRegisterSceneNode takes its whole
    // subtree out of the walk.
    if (node->isVisible() && (!Cull || !isCulled(node)))
      descend = node->onRegisterSceneNode();
    if (descend && !node->getChildren().empty()) {
      node = node->getChildren().front();
      continue;
    }
    // Climb to the next sibling of the node or of its nearest ancestor,
    // never past the start node.
    while (node) {
      // Tested before looking for a sibling, since the start node may have siblings of its own
      // that are not part of this walk.
      if (node == start) {
        node = nullptr;
        break;
      }
      CSceneNodeList::const_iterator next(node);
      ++next;
      if (*next) {
        node = *next;
        break;
      }
      node = node->getParent();
    }
  }
}

void CSceneManager::registerSceneNodes(ISceneNode* start)
{
  walkAndRegister<true>(start);
}

// A null element in the list is not skipped: it makes the walk begin at Root.
void CSceneManager::registerSceneNodes(const NodeList& nodes)
{
  for (ISceneNode* node : nodes)
    registerSceneNodes(node);
}

void CSceneManager::preRegisterSceneNodes(ISceneNode* start)
{
  walkAndRegister<false>(start);
}

void CSceneManager::preRegisterSceneNodes(const NodeList& nodes)
{
  for (ISceneNode* node : nodes)
    preRegisterSceneNodes(node);
}

// ---------------------------------------------------------------------------
// Culling

bool CSceneManager::boxCulled(const core::aabbox3d<f32>& box, u32 mode) const
{
  // The active camera is used without a check, so callers must make sure there is one, as
  // isBoxCulled does.
  const SViewFrustum& frustum = *ActiveCamera->getViewFrustum();
  const core::aabbox3d<f32>& area = frustum.boundingBox;
  // Boxes that only touch the area still overlap, because the comparisons include equality.
  const bool overlap = box.MaxEdge.X >= area.MinEdge.X && box.MinEdge.X <= area.MaxEdge.X &&
                       box.MaxEdge.Y >= area.MinEdge.Y && box.MinEdge.Y <= area.MaxEdge.Y &&
                       box.MaxEdge.Z >= area.MinEdge.Z && box.MinEdge.Z <= area.MaxEdge.Z;
  auto outside = [&](u32 index) {
    const core::plane3df& plane = frustum.planes[index];
    // Picks the corner lying farthest against the plane's normal. If even that corner is in front
    // of the plane, the whole box is. With normal (1, 0, 0) and D = -10, a box from X 12 to 15
    // gives 12 - 10 = 2 and is outside; one from 8 to 15 gives -2 and is kept.
    const core::vector3df inner(plane.Normal.X >= 0.f ? box.MinEdge.X : box.MaxEdge.X,
                                plane.Normal.Y >= 0.f ? box.MinEdge.Y : box.MaxEdge.Y,
                                plane.Normal.Z >= 0.f ? box.MinEdge.Z : box.MaxEdge.Z);
    return plane.Normal.dotProduct(inner) + plane.D > 0.f;
  };
  switch (mode) {
  case EAC_BOX:
    return !overlap;
  case EAC_FRUSTUM_BOX:
    if (!overlap)
      return true;
    for (u32 i = 0; i < SViewFrustum::VF_PLANE_COUNT; ++i)
      if (outside(i))
        return true;
    return false;
  // Tests three planes only. Against the remaining ones, a box is rejected just by the overlap
  // with the frustum's bounding box.
  case EAC_FRUSTUM_BOX_3:
    return !overlap || outside(SViewFrustum::VF_LEFT_PLANE) || outside(SViewFrustum::VF_RIGHT_PLANE) ||
           outside(SViewFrustum::VF_FAR_PLANE);
  // An unknown mode keeps the box, so the node is drawn.
  default:
    return false;
  }
}

bool CSceneManager::isCulled(const ISceneNode* node)
{
  if (!CullingEnabled || !ActiveCamera || node->getAutomaticCulling() == EAC_OFF)
    return false;
  ISceneNode* tested = const_cast<ISceneNode*>(node);
  return isBoxCulled(tested->getTransformedBoundingBox(), u32(node->getAutomaticCulling()));
}

bool CSceneManager::isBoxCulled(const core::aabbox3d<f32>& box, u32 mode)
{
  if (!ActiveCamera || mode == 0)
    return false;
  // Counts the tests made, not draw calls; drawFrame publishes the number as "calls".
  ++CallCount;
  if (!boxCulled(box, mode))
    return false;
  ++CulledCount;
  return true;
}

// ---------------------------------------------------------------------------
// Drawing

ISceneNode* CSceneManager::getCurrentRenderEntry(void** renderData, s32* sortKey) const
{
  if (renderData)
    *renderData = CurrentEntry.RenderData;
  if (sortKey)
    *sortKey = CurrentEntry.SortKey;
  return CurrentEntry.Node;
}

// While the last entry of a list is drawn, this gives the default entry that renderList appended.
// Both output pointers may be null.
ISceneNode* CSceneManager::getNextRenderEntry(void** renderData, s32* sortKey) const
{
  if (renderData)
    *renderData = NextEntry.RenderData;
  if (sortKey)
    *sortKey = NextEntry.SortKey;
  return NextEntry.Node;
}

// Returns the former pass so that the caller can put it back.
u32 CSceneManager::setCurrentRenderPass(u32 pass)
{
  const u32 previous = CurrentRenderPass;
  CurrentRenderPass = pass;
  return previous;
}

template <class Entry>
void CSceneManager::renderList(std::vector<Entry>& list, u32 pass, bool clear, bool cull)
{
  CurrentRenderPass = pass;
  const size_t count = list.size();
  // A default entry at the end lets the loop read list[i + 1] for the last real entry too.
  list.push_back(Entry());
  CurrentEntry = NextEntry;
  NextEntry = windowOf(list[0]);
  // Entries are copied out: a node may register more while it draws.
  for (size_t i = 0; i < count; ++i) {
    CurrentEntry = windowOf(list[i]);
    NextEntry = windowOf(list[i + 1]);
    ISceneNode* node = CurrentEntry.Node;
    if (!cull || !isCulled(node))
      node->render(CurrentEntry.RenderData);
  }
  CurrentEntry = NextEntry = SRenderEntry();
  // Entries registered during the drawing lie behind the appended one, so it is removed by its
  // position and not from the back. This call does not draw those late entries.
  list.erase(list.begin() + std::ptrdiff_t(count));
  if (clear)
    releaseEntries(list);
}

// Heap sort is not stable: entries that compare equal may change places.
template <class Entry>
static void sortList(std::vector<Entry>& list)
{
  if (list.size() > 1)
    core::heapsort(list.data(), s32(list.size()), [](const Entry& a, const Entry& b) { return a < b; });
}

namespace {

// The solid order as one 128-bit number per entry: higher sort keys first,
// then entries without material (by node creation order), then the material key
// and the sort value. Comparing the numbers answers exactly as comparing the
// entries, so the heap sort of the numbers makes the same moves, and the
// comparisons it makes are cheap and free of branches.
struct SPackedSolidKey
{
  unsigned __int128 Key;
  u32 Index;
};

unsigned __int128 packSolidKey(const CSceneManager::SDefaultNodeEntry& entry)
{
  // Flipping the top bit makes signed values order as unsigned ones, and the complement turns the
  // order round. Sort keys 1, 0 and -1 become 0x7FFFFFFE, 0x7FFFFFFF and 0x80000000, so the
  // highest key comes first.
  const u64 sortKey = u64(~(u32(entry.SortKey) ^ 0x80000000u));
  // The lowest bit of the upper half stays 0 here and is 1 for entries with a material, which puts
  // these first within the same sort key.
  if (!entry.Material)
    return (unsigned __int128)(sortKey << 32) << 64 | u64(entry.Node->getCreationOrder());
  // The sort value is signed as well and gets the same bit flip, but no complement, as smaller
  // values go first.
  const u64 rest = u64(entry.MaterialKey) << 32 | u64(u32(entry.SortValue) ^ 0x80000000u);
  return (unsigned __int128)(sortKey << 32 | 1u) << 64 | rest;
}

} // namespace

// Being no template, this overload is chosen for the solid list, while the other lists use the
// general one above.
static void sortList(std::vector<CSceneManager::SDefaultNodeEntry>& list)
{
  // A single entry keeps its zero key and value, which only the sorting reads.
  if (list.size() < 2)
    return;
  // The material keys and sort values as they are now, when the list is
  // sorted: a material may have changed since its entry was queued.
  for (CSceneManager::SDefaultNodeEntry& entry : list) {
    entry.MaterialKey = entry.Material ? entry.Material->getHashCode() : 0u;
    entry.SortValue = entry.Material ? sortValue(entry.Node, entry.RenderData) : 0;
  }
  // Kept between calls so that their memory is reused, one pair for each thread.
  thread_local std::vector<SPackedSolidKey> keys;
  thread_local std::vector<CSceneManager::SDefaultNodeEntry> sorted;
  keys.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i)
    keys[i] = {packSolidKey(list[i]), u32(i)};
  core::heapsort(keys.data(), s32(keys.size()),
                 [](const SPackedSolidKey& a, const SPackedSolidKey& b) { return a.Key < b.Key; });
  sorted.resize(list.size());
  // Only the small keys were moved by the sort; the entries are copied once, by the index each key
  // carries.
  for (size_t i = 0; i < list.size(); ++i)
    sorted[i] = list[keys[i].Index];
  list.swap(sorted);
}

void CSceneManager::beginDraw(video::IVideoDriver* driver)
{
  CurrentDriver = driver;
  Parameters.setInt("drawn", 0);
  if (driver)
    driver->setOption(EVDO_ALLOW_ZWRITE_ON_TRANSPARENT, Parameters.getBool("Allow_ZWrite_On_Transparent"));
}

void CSceneManager::updateCameraPosition()
{
  // Without an active camera, distances are measured from the origin.
  CameraPosition = core::vector3df(0.f, 0.f, 0.f);
  if (ActiveCamera) {
    // Brings the camera up to date before its position is read. Should it queue itself here, the
    // duplicate check for the camera pass stops a second entry when the walk reaches it.
    ActiveCamera->onRegisterSceneNode();
    CameraPosition = ActiveCamera->getAbsolutePosition();
  }
}

// Draws the lists in a fixed order and empties each one. Culling already took place at
// registration, so none of them is culled again. The driver may be null; the nodes are still
// rendered.
void CSceneManager::renderAll(video::IVideoDriver* driver)
{
  renderList(CameraList, ESNRP_CAMERA, true, false);

  if (driver) {
    driver->clearDynamicLights();
    if (video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager())
      globals->setParameter(driver->getSceneAmbientLightParameter(), 0, AmbientLight);
  }

  sortList(LightList);
  // Cut after sorting, so the lights at the front of the order remain: with 12 queued and a limit
  // of 8, the last 4 are dropped.
  if (driver && LightList.size() > driver->getMaxDynamicLights())
    LightList.resize(driver->getMaxDynamicLights());
  renderList(LightList, ESNRP_LIGHT, true, false);

  renderList(SkyBoxList, ESNRP_SKY_BOX, true, false);

  sortList(SolidList);
  renderList(SolidList, ESNRP_SOLID, true, false);

  const bool hadShadows = !ShadowList.empty();
  if (driver) {
    // With colour writes off, the shadow volumes leave the picture as it is; the mask is opened
    // again before the shadow quad is drawn.
    driver->setColorMask(false, false, false, false);
    if (hadShadows) {
      // The clear value is 0 for this one clear only, to match the reference value the quad is
      // tested against, and is 127 afterwards.
      driver->setClearStencil(0);
      driver->clearBuffers(0x4);
      driver->setClearStencil(127);
    }
  }
  sortList(ShadowList);
  renderList(ShadowList, ESNRP_SHADOW, true, false);
  if (driver) {
    driver->setColorMask(true, true, true, true);
    const boost::intrusive_ptr<video::CMaterial>& shadowMaterial = IShadowVolumeSceneNode::getShadowVolumeMaterial();
    const u8 zone = IShadowVolumeSceneNode::getShadowVolumeTechnique(IShadowVolumeSceneNode::ESVT_DRAW_SHADOW_ZONE);
    // The quad needs queued shadows, a material and a zone technique that can be set; 255 is
    // treated as having none.
    if (hadShadows && shadowMaterial && zone != 255 && shadowMaterial->setTechnique(zone)) {
      driver->setMaterial(shadowMaterial, zone, nullptr);
      driver->setStencilTestEnable(true);
      // Together with the reference value 0, this fills only pixels whose stencil is not 0. A
      // pixel holding 2 gets the shadow colour, one holding 0 stays as it was, and the keep
      // operations leave the stencil unchanged.
      driver->setStencilFunc(video::ECF_NOTEQUAL);
      driver->setStencilFuncRef(0);
      driver->setStencilOpFail(video::ESO_KEEP);
      driver->setStencilOpZFail(video::ESO_KEEP);
      driver->setStencilOpZPass(video::ESO_KEEP);
      driver->drawFullScreenQuad(ShadowColors);
    }
    // The volumes' passes left the test on, also when nothing is filled.
    if (hadShadows)
      driver->setStencilTestEnable(false);
  }

  sortList(PostShadowList);
  renderList(PostShadowList, ESNRP_POST_SHADOW, true, false);

  // Comes after the solid and shadow passes, so transparent surfaces blend over the finished
  // picture behind them.
  sortList(TransparentList);
  renderList(TransparentList, ESNRP_TRANSPARENT, true, false);

  // Done once the lists above are emptied, because their entries hold plain node pointers.
  flushDeletionQueue();
}

void CSceneManager::renderShadowReceiverTargets()
{
  if (ShadowReceiverTargets.empty() || ShadowReceiverList.empty()) {
    // Emptied even when there is no target to draw to; otherwise the entries would pile up from
    // frame to frame.
    ShadowReceiverList.clear();
    return;
  }
  video::IVideoDriver* driver = CurrentDriver;
  ICameraSceneNode* keptCamera = ActiveCamera;
  // Holds the camera while others take its place as the active one; dropped again after it is
  // restored.
  if (keptCamera)
    keptCamera->grab();
  const video::SColor keptColor = driver ? driver->getClearColor() : video::SColor();

  for (const boost::intrusive_ptr<IShadowReceiverTarget>& target : ShadowReceiverTargets) {
    ICameraSceneNode* camera = target->getCamera();
    // Views are drawn through the target's camera; without one there is
    // nothing to draw them from.
    if (!camera)
      continue;
    if (driver)
      driver->setClearColor(target->getClearColor());
    setActiveCamera(camera);
    target->begin(driver);
    const u32 views = target->getViewCount();
    for (u32 i = 0; i < views; ++i) {
      target->selectView(i);
      // selectView may have changed the camera, so its position and matrices are worked out anew
      // for each view before the projection is read.
      camera->updateAbsolutePosition(false);
      if (CCameraSceneNode* stock = dynamic_cast<CCameraSceneNode*>(camera))
        stock->updateMatrices();
      core::CMatrix4<f32> mirrored(camera->getProjectionMatrix());
      // These four elements produce the clip-space X, so negating them mirrors the view left to
      // right: a point at 0.25 lands at -0.25. Mirroring also reverses the winding of triangles.
      mirrored[0] = -mirrored[0];
      mirrored[4] = -mirrored[4];
      mirrored[8] = -mirrored[8];
      mirrored[12] = -mirrored[12];
      // The elements were written directly, so the matrix must not go on being taken for an
      // identity.
      mirrored.setDefinitelyIdentityMatrix(false);
      camera->setProjectionMatrix(mirrored, false);
      // Called by hand because the queued cameras are not drawn until renderAll.
      camera->render(nullptr);
      target->beginView(driver);
      if (driver)
        driver->clearBuffers(3);
      // The list is kept because every view and target draws the same entries. Culling is on here,
      // since each target's camera sees a different part of the scene.
      renderList(ShadowReceiverList, ESNRP_SHADOW_RECEIVER, false, true);
      target->endView(driver);
    }
  }
  ShadowReceiverList.clear();

  if (driver)
    driver->setClearColor(keptColor);
  setActiveCamera(keptCamera);
  if (keptCamera)
    keptCamera->drop();
}

// The order matters: the camera position must be known before registration, which computes
// distances from it, and the receiver targets are drawn before renderAll begins the main passes.
template <class Start>
void CSceneManager::drawFrame(video::IVideoDriver* driver, const Start& start)
{
  beginDraw(driver);
  updateCameraPosition();
  registerSceneNodes(start);
  renderShadowReceiverTargets();
  renderAll(driver);
  // Marks that no pass is being drawn any more.
  CurrentRenderPass = ESNRP_COUNT;
  Parameters.setInt("calls", s32(CallCount));
  Parameters.setInt("culled", s32(CulledCount));
  Parameters.setInt("traversed_nodes", s32(TraversedCount));
  // Reset only after publishing. Nodes walked by a batch compile between two frames are therefore
  // counted in the next frame's figures.
  CallCount = CulledCount = TraversedCount = 0;
}

void CSceneManager::drawAll(const NodeList& nodes)
{
  // Draws with whichever driver is current, whereas the overload for a single node goes back to
  // Driver.
  drawFrame(CurrentDriver, nodes);
}

void CSceneManager::drawAll(ISceneNode* start)
{
  // A null start draws the whole scene from Root.
  drawFrame(Driver, start);
}

} // namespace zorvex::scene
