// The race frame: the depth bands and their culling, the registration walk
// and the fixed order in which the render lists are drawn, with the post
// effect, the exempt pass, the overlay pass, the trail batches, the lists
// with an infinite far plane, the minimap and the menu list.
#include <cstdio>

#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "Physics/Collisions/PhysWorld.h"
#include "render/CustomEffectsBatch.h"
#include "render/PostEffectExemptSceneNode.h"
#include "render/RaceSceneManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr f32 kOverlayFieldOfView = 0.9599f;
constexpr f32 kOverlayNear = 0.25f;
// The near band runs this far past the split, so geometry at the seam is covered by both bands and
// no gap opens.
constexpr f32 kNearBandOverlap = 20.f;
constexpr f32 kRoadBandDepth = 250.f;

// Tests only the corner that lies farthest against the normal. Normals point out of the frustum,
// so if that corner is in front of the plane the whole box is. For normal +X and D = -10, a box
// from 12 to 15 gives 2 and is outside, one from 8 to 15 gives -2 and is not; a box that just
// touches gives 0 and is kept.
bool boxOutside(const core::aabbox3d<f32>& box, const core::plane3df& plane) {
    const core::vector3df inner(plane.Normal.X >= 0.f ? box.MinEdge.X : box.MaxEdge.X,
                                plane.Normal.Y >= 0.f ? box.MinEdge.Y : box.MaxEdge.Y,
                                plane.Normal.Z >= 0.f ? box.MinEdge.Z : box.MaxEdge.Z);
    return plane.Normal.dotProduct(inner) + plane.D > 0.f;
}

bool boxesOverlap(const core::aabbox3d<f32>& a, const core::aabbox3d<f32>& b) {
    return a.MaxEdge.X >= b.MinEdge.X && a.MinEdge.X <= b.MaxEdge.X && a.MaxEdge.Y >= b.MinEdge.Y &&
           a.MinEdge.Y <= b.MaxEdge.Y && a.MaxEdge.Z >= b.MinEdge.Z && a.MinEdge.Z <= b.MaxEdge.Z;
}

} // namespace

// ---------------------------------------------------------------------------
// Bands and culling

void RaceSceneManager::buildBands() {
    scene::ICameraSceneNode* camera = getActiveCamera();
    const f32 n = camera->getZNear();
    const f32 f = camera->getZFar();
    const f32 fov = camera->getFovy();
    const f32 aspect = camera->getAspect();
    const f32 q = GetFarBandShare();
    // The share is the far band's part of the depth range. With near 1, far 1001 and a share of
    // 0.75 the factor is 0.25 and the split 1 + 0.25 * 1000 = 251: the far band covers 251 to
    // 1001, the near band 1 to 271.
    m_fBandFactor = 1.f - q;
    const f32 split = n + m_fBandFactor * (f - n);
    const core::CMatrix4<f32>& view = camera->getViewMatrix();

    m_farProjection = core::buildProjectionMatrixPerspectiveFov(fov, aspect, split, f);
    m_farViewProjection = m_farProjection * view;
    m_farFrustum = *camera->getViewFrustum();
    m_farFrustum.setFrom(m_farViewProjection);

    m_nearProjection = core::buildProjectionMatrixPerspectiveFov(fov, aspect, n, split + kNearBandOverlap);
    m_nearViewProjection = m_nearProjection * view;
    m_nearFrustum = *camera->getViewFrustum();
    m_nearFrustum.setFrom(m_nearViewProjection);

    m_roadProjection = core::buildProjectionMatrixPerspectiveFov(fov, aspect, n, n + kRoadBandDepth);
}

// Band 0 tests the far frustum, any other value the near one. Nodes with a mode other than the
// three below are not culled at all. The cheap box against box test comes first and can reject on
// its own; EAC_BOX stops there, EAC_FRUSTUM_BOX_3 goes on with the left, right and far planes, and
// EAC_FRUSTUM_BOX with the full set.
bool RaceSceneManager::IsCulled(ISceneNode* node, int band) const {
    if (!isCullingEnabled() || !node) return false;
    const scene::SViewFrustum& frustum = band == 0 ? m_farFrustum : m_nearFrustum;
    const s32 mode = node->getAutomaticCulling();
    if (mode != scene::EAC_BOX && mode != scene::EAC_FRUSTUM_BOX && mode != scene::EAC_FRUSTUM_BOX_3) return false;
    const core::aabbox3d<f32>& box = node->getTransformedBoundingBox();
    if (!boxesOverlap(box, frustum.boundingBox)) return true;
    if (mode == scene::EAC_BOX) return false;
    if (mode == scene::EAC_FRUSTUM_BOX_3)
        return boxOutside(box, frustum.planes[scene::SViewFrustum::VF_LEFT_PLANE]) ||
               boxOutside(box, frustum.planes[scene::SViewFrustum::VF_RIGHT_PLANE]) ||
               boxOutside(box, frustum.planes[scene::SViewFrustum::VF_FAR_PLANE]);
    for (u32 i = 0; i < scene::SViewFrustum::VF_PLANE_COUNT; ++i)
        if (boxOutside(box, frustum.planes[i])) return true;
    return false;
}

// Walks depth first without recursion, a parent before its children. A node that is invisible,
// culled or whose onRegisterSceneNode returns false takes its whole subtree with it, so a group's
// box must cover its children unless its culling is off. For a start S with children A (child A1)
// and B the order is S, A, A1, B; then the climb reaches S and ends.
void RaceSceneManager::registerSceneNodes(ISceneNode* start) {
    if (!start) start = getRootSceneNode();
    ISceneNode* node = start;
    while (node) {
        bool descend = false;
        if (node->isVisible() && !IsCulled(node, 1)) descend = node->onRegisterSceneNode();
        if (descend && !node->getChildren().empty()) {
            node = node->getChildren().front();
            continue;
        }
        // On to the next sibling of the node or of its nearest ancestor,
        // never past the start node.
        while (node) {
            if (node == start) {
                node = nullptr;
                break;
            }
            scene::CSceneNodeList::const_iterator next(node);
            ++next;
            if (*next) {
                node = *next;
                break;
            }
            node = node->getParent();
        }
    }
}

// ---------------------------------------------------------------------------
// The frame

void RaceSceneManager::drawAll(ISceneNode* start) { DrawFrame(start); }

bool RaceSceneManager::DrawFrame(ISceneNode* start) {
    video::IVideoDriver* driver = getVideoDriver();
    scene::ICameraSceneNode* camera = getActiveCamera();
    if (!driver || !camera) return false;

    // The bands read the camera's planes and view matrix, and the walk culls with the near band's
    // frustum, so these two steps come before it.
    updateCameraPosition();
    buildBands();
    SceneChanged = false;
    CameraChanged = false;

    ClearRenderLists();
    registerSceneNodes(start);
    SortRenderLists();

    PostEffectManager* effects = GetPostEffectManager();
    // Opened before the first draw, so that what drawRenderLists draws goes into the effect's
    // target when the kind captures.
    if (effects) effects->BeginFrame();
    const bool batched = g_isIntelGpu;
    drawRenderLists(batched);

    if (m_bPostEffectActive) {
        // Set before the second walk: PostEffectExemptSceneNode kept its subtree out of the first
        // one and, with the effect on, lets the walk in only while this is true. Apply goes first,
        // since its quad covers the window and would hide the exempt nodes.
        m_bAfterPostEffectPass = true;
        if (effects) effects->Apply();
        drawExemptPass(batched);
        m_bAfterPostEffectPass = false;
    } else if (effects) {
        // Still needed without the flag: BeginFrame may have captured the frame, for kind 0 as
        // well, and this brings the image to the window.
        effects->Apply();
    }

    if (m_pCustomEffects) m_pCustomEffects->Draw(1);

    const core::CMatrix4<f32> infinite =
        core::buildProjectionMatrixPerspectiveFovInfinity(camera->getFovy(), camera->getAspect(), camera->getZNear());
    // Transform 2 is the projection. With no far plane, distant nodes of the two lists below are
    // not cut off at the camera's far distance.
    driver->setTransform(2, infinite);
    if (batched) {
        drawBatched(scene::ESNRP_TRANSPARENT, InfiniteTransparentNodeList, false, false);
        drawBatched(scene::ESNRP_TRANSPARENT, InfiniteOverlayNodeList, false, false);
    } else {
        DrawNodeListAdaptive(scene::ESNRP_TRANSPARENT, InfiniteTransparentNodeList, false);
        DrawNodeListAdaptive(scene::ESNRP_TRANSPARENT, InfiniteOverlayNodeList, false);
    }

    Game* game = Game::GetInstance();
    if (game) {
        if (Minimap* minimap = game->GetMinimap()) minimap->Draw();
        MenuManager* menus = game->GetMenuManager();
        if (menus && menus->Is3DMode()) {
            menus->DrawBackground();
            if (batched)
                drawBatched(scene::ESNRP_TRANSPARENT, MenuTransparentNodeList, false, false);
            else
                DrawNodeListAdaptive(scene::ESNRP_TRANSPARENT, MenuTransparentNodeList, false);
        }
    }

    // Comes after the last list is drawn, so a node queued for deletion is not destroyed here
    // while a list still to be drawn refers to it.
    flushDeletionQueue();
    setCurrentRenderPass(PASS_ROAD_SOLID);
    return true;
}

void RaceSceneManager::setBatching(bool on) {
    if (video::IVideoDriver* driver = getVideoDriver()) driver->setFeatureFlag(video::EVFF_BATCHING, on);
}

template <class Entry>
void RaceSceneManager::drawBatched(u32 pass, std::vector<Entry>& list, bool flush, bool clear) {
    setBatching(true);
    DrawNodeList(pass, list, clear);
    // With flush the pending batch goes out now, before the caller changes the projection or
    // clears the depth buffer.
    if (flush)
        if (video::IVideoDriver* driver = getVideoDriver()) driver->flushPendingBatch();
    setBatching(false);
}

template <class Entry>
void RaceSceneManager::drawAdaptive(u32 pass, std::vector<Entry>& list, bool flush, bool clear) {
    DrawNodeListAdaptive(pass, list, clear);
    if (flush)
        if (video::IVideoDriver* driver = getVideoDriver()) driver->flushPendingBatch();
}

void RaceSceneManager::drawRenderLists(bool batched) {
    video::IVideoDriver* driver = getVideoDriver();
    auto draw = [&](u32 pass, auto& list, bool flush) {
        if (batched)
            drawBatched(pass, list, flush, false);
        else
            drawAdaptive(pass, list, flush, false);
    };

    // 1. Camera and sky box.
    DrawNodeList(scene::ESNRP_CAMERA, CameraList, false);
    DrawNodeList(scene::ESNRP_SKY_BOX, SkyBoxList, false);
    driver->flushPendingBatch();

    // 2. The far band, then a fresh depth buffer for the near band.
    if (!LowResSolidNodeList.empty()) {
        driver->setTransform(2, m_farProjection);
        draw(scene::ESNRP_SOLID, LowResSolidNodeList, true);
        // The two bands use different projections, so their depth values cannot be compared; after
        // the clear, near geometry simply covers far. The far list is drawn with flush on, so its
        // batch is out before the clear and the change of projection.
        driver->clearBuffers(2);
        driver->setTransform(2, m_nearProjection);
    }
    if (m_bDumpRenderLists) DumpRenderList("LowResSolidNodeList", LowResSolidNodeList);

    // 3. The nearest lights the driver can take.
    driver->clearDynamicLights();
    if (LightList.size() > driver->getMaxDynamicLights()) LightList.resize(driver->getMaxDynamicLights());
    DrawNodeList(scene::ESNRP_LIGHT, LightList, false);

    // 4. and 5. The road, then what follows the physics bodies in view.
    draw(scene::ESNRP_SOLID, RoadSolidNodeList, true);
    if (m_bDumpRenderLists) DumpRenderList("RoadSolidNodeList", RoadSolidNodeList);
    if (PhysWorld* world = PhysWorld::GetInstance()) world->Draw();

    // 6. Road decals in the road band.
    driver->setTransform(2, m_roadProjection);
    draw(scene::ESNRP_SOLID, RoadTransparentNodeList, false);
    driver->setTransform(2, m_nearProjection);
    driver->flushPendingBatch();
    if (m_bDumpRenderLists) DumpRenderList("RoadTransparentNodeList", RoadTransparentNodeList);

    // 7. The exempt transparent list and the scene's trails, unless the post
    // effect moves them behind it.
    if (!m_bPostEffectActive) {
        sortList(ExemptTransparentNodeList);
        draw(scene::ESNRP_TRANSPARENT, ExemptTransparentNodeList, true);
        if (m_pCustomEffects) m_pCustomEffects->Draw(0);
    }

    // 8. and 9.
    draw(scene::ESNRP_SOLID, SolidList, true);
    if (m_bDumpRenderLists && batched) DumpRenderList("SolidNodeList", SolidList);
    draw(scene::ESNRP_TRANSPARENT, TransparentList, true);
    if (m_bDumpRenderLists && batched) DumpRenderList("TransparentNodeList", TransparentList);

    // 10.
    DrawOverlayPass();
}

void RaceSceneManager::DrawRenderListsBatched() { drawRenderLists(true); }
void RaceSceneManager::DrawRenderListsAdaptive() { drawRenderLists(false); }

// Draws what must stay unprocessed, after Apply. The ordinary lists are reused for the exempt
// subtree, so the first walk's entries are released before the second walk; otherwise the whole
// scene would be drawn again over the processed image. Without an exempt node nothing is
// registered and only the trails are drawn.
void RaceSceneManager::drawExemptPass(bool batched) {
    if (m_pCustomEffects) m_pCustomEffects->Draw(0);
    releaseEntries(TransparentList);
    releaseEntries(SolidList);
    releaseEntries(ExemptSolidNodeList);
    releaseEntries(ExemptTransparentNodeList);
    if (m_pExemptNode) {
        m_pExemptNode->setVisible(true);
        registerSceneNodes(m_pExemptNode);
    }
    sortList(ExemptSolidNodeList);
    sortList(ExemptTransparentNodeList);
    sortList(SolidList);
    sortList(TransparentList);
    if (batched) {
        setBatching(true);
        DrawNodeList(scene::ESNRP_SOLID, ExemptSolidNodeList, false);
        DrawNodeList(scene::ESNRP_TRANSPARENT, ExemptTransparentNodeList, false);
        DrawNodeList(scene::ESNRP_SOLID, SolidList, true);
        DrawNodeList(scene::ESNRP_TRANSPARENT, TransparentList, true);
        setBatching(false);
    } else {
        DrawNodeListAdaptive(scene::ESNRP_SOLID, ExemptSolidNodeList, false);
        DrawNodeListAdaptive(scene::ESNRP_TRANSPARENT, ExemptTransparentNodeList, false);
        DrawNodeListAdaptive(scene::ESNRP_SOLID, SolidList, true);
        DrawNodeListAdaptive(scene::ESNRP_TRANSPARENT, TransparentList, true);
    }
}

void RaceSceneManager::DrawExemptPassBatched() { drawExemptPass(true); }
void RaceSceneManager::DrawExemptPassAdaptive() { drawExemptPass(false); }

void RaceSceneManager::DrawOverlayPass() {
    Game* game = Game::GetInstance();
    ISceneNode* arrow = game ? game->GetArrowNode() : nullptr;
    scene::ICameraSceneNode* camera = getActiveCamera();
    video::IVideoDriver* driver = getVideoDriver();
    if (!arrow || !arrow->isVisible() || !camera || !driver) return;

    const core::CMatrix4<f32> projection = core::buildProjectionMatrixPerspectiveFov(
        kOverlayFieldOfView, camera->getAspect(), kOverlayNear, camera->getZFar());
    m_overlayInverseProjection = projection;
    m_overlayInverseProjection.makeInverse();
    // Put back at the end, since the overlay's projection would otherwise stay in force for later
    // draws such as the exempt pass.
    const core::CMatrix4<f32> kept = driver->getTransform(2);
    driver->setTransform(2, projection);

    core::CMatrix4<f32> inverseView = driver->getTransform(0);
    inverseView.makeInverse();
    // A point in projected space: 0 is the middle of the screen and 0.7 is seven tenths of the way
    // from there to the top edge, 252 pixels in a window 720 high. The inverse projection takes it
    // to camera space and the inverse view to world space, so the arrow keeps its place on screen
    // however the camera moves.
    core::vector3df p(0.f, 0.7f, 1.f);
    m_overlayInverseProjection.transformVect(p);
    inverseView.transformVect(p);
    arrow->setScale(core::vector3df(0.5f, 0.5f, 0.5f));
    arrow->setPosition(p);
    // With its subtree: the mesh under it is drawn in this frame, not where the
    // arrow stood a frame ago.
    arrow->updateAbsolutePosition(true);

    if (!OverlaySolidNodeList.empty()) {
        if (g_isIntelGpu) {
            setBatching(true);
            DrawNodeList(scene::ESNRP_SOLID, OverlaySolidNodeList, true);
            setBatching(false);
        } else {
            DrawNodeListAdaptive(scene::ESNRP_SOLID, OverlaySolidNodeList, true);
        }
    }
    driver->setTransform(2, kept);
}
