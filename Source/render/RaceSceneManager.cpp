// The race scene manager: construction and the factory, registration into
// the game's lists, their orders and drawing, and the screen-space draws.
#include "render/RaceSceneManager.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "render/CustomEffectsBatch.h"
#include "render/OverlaySceneNode.h"
#include "render/PostEffectExemptSceneNode.h"
#include "world/SceneUtils.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/log.h"
#include "zorvex/IDevice.h"
#include "zorvex/core/heapsort.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

// Render data travels through the entries as a void pointer, but getRenderDataVertexCount is given
// a 32-bit value. The cast goes through uintptr_t because a pointer cannot be cast straight to a
// narrower integer on a 64-bit build; bits above the low 32 are dropped.
u32 lowWord(const void* pointer) { return u32(reinterpret_cast<std::uintptr_t>(pointer)); }

// Builds the small record that the list drawing publishes as CurrentEntry and NextEntry. It is
// filled by value, so the window stays usable when the list it came from is changed or released.
template <class Entry>
scene::CSceneManager::SRenderEntry windowOf(const Entry& entry) {
    scene::CSceneManager::SRenderEntry window;
    window.Node = entry.Node;
    window.RenderData = entry.RenderData;
    // Tested at compile time, so that entry types without a SortKey can share this template; their
    // window keeps the key it was constructed with.
    if constexpr (requires { entry.SortKey; }) window.SortKey = entry.SortKey;
    return window;
}

// drawScreenQuad tests the same g_isIntelGpu flag to decide whether to mark the buffer dirty, so
// the two choices have to change together.
video::E_BUFFER_USAGE screenBufferUsage() { return g_isIntelGpu ? video::EBU_DYNAMIC : video::EBU_CLIENT; }

// Wraps one of the manager's member vertex arrays in a stream set. The draws later rewrite that
// array in place and make no new buffer. Null comes back without a driver or when either
// allocation fails, and drawScreenQuad then skips the draw.
boost::intrusive_ptr<video::CVertexStreams> makeScreenStreams(video::IVideoDriver* driver,
                                                              RaceSceneManager::SScreenVertex* vertices, u32 count) {
    if (!driver) return nullptr;
    // Texture coordinate 0 with the normal and colour attributes.
    boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocateWithTexCoords(1, (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0));
    // The size is in bytes: 4 * 36 = 144 for the colour fill and 3 * 36 = 108 for the triangle.
    boost::intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(
        video::EBT_VERTEX, screenBufferUsage(), count * u32(sizeof(RaceSceneManager::SScreenVertex)), vertices, false);
    // Checked only after both were requested; if just one succeeded, its intrusive pointer
    // releases it on return.
    if (!streams || !buffer) return nullptr;
    streams->setupInterleaved(buffer, streams->getAttributeMask());
    streams->setVertexCount(count);
    return streams;
}

} // namespace

// Position takes 12 bytes, U and V 8, Normal 12 and Color 4, which makes 36 with no padding. The
// buffer size and the interleaved layout both rest on this, so a new field has to be matched in
// makeScreenStreams.
static_assert(sizeof(RaceSceneManager::SScreenVertex) == 36, "the screen meshes hold 36-byte vertices");

// ---------------------------------------------------------------------------
// Construction

RaceSceneManager::RaceSceneManager(video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                                   gui::ICursorControl* cursorControl, scene::IMeshCache* meshCache,
                                   gui::IGUIEnvironment* guiEnvironment)
    : CSceneManager(driver, fileSystem, cursorControl, meshCache, guiEnvironment) {
    // This body copes with a null driver: the stencil value is skipped here, and makeScreenStreams
    // returns null for both meshes.
    if (driver) driver->setClearStencil(127);
    m_pCustomEffects = new CustomEffectsBatchManager();
    m_colorFillStreams = makeScreenStreams(driver, m_colorFillVertices, 4);
    m_triangleStreams = makeScreenStreams(driver, m_triangleVertices, 3);

    m_pExemptNode = new PostEffectExemptSceneNode();
    getRootSceneNode()->addChild(m_pExemptNode);
    // Gives up the reference from creation, leaving the scene graph to keep the node alive. The
    // member is a plain pointer, so it is good only while the node stays attached; the overlay
    // node below follows the same rule.
    m_pExemptNode->drop();
    m_pOverlayNode = new OverlaySceneNode();
    getRootSceneNode()->addChild(m_pOverlayNode);
    m_pOverlayNode->drop();
}

RaceSceneManager::~RaceSceneManager() {
    m_triangleStreams = nullptr;
    m_colorFillStreams = nullptr;
    delete m_pCustomEffects;
    m_pCustomEffects = nullptr;
    m_colorFillMaterial = nullptr;
    // Needed even though the vectors destroy themselves: queued entries hold material references
    // taken by hand, and only releasing the entries gives those back.
    ClearRenderLists();
}

scene::ISceneManager* RaceSceneManagerFactory::createSceneManager(
    video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
    gui::ICursorControl* cursorControl, gui::IGUIEnvironment* gui) {
    // The factory interface carries no mesh cache, so the constructor gets null for it.
    return new (memory::EMH_DEFAULT) RaceSceneManager(driver, fileSystem, cursorControl, nullptr, gui);
}

// Constructing the static is the whole effect. A second call therefore does nothing, and it does
// not make this factory current again if another one was constructed in between.
void registerRaceSceneManagerFactory() { static RaceSceneManagerFactory factory; }

// dynamic_cast passes a null pointer through, so a game that has no scene manager yet also gives
// null here. Callers have to test the result.
RaceSceneManager* GetRaceSceneManager() {
    Game* game = Game::GetInstance();
    return game ? dynamic_cast<RaceSceneManager*>(game->GetSceneManager()) : nullptr;
}

void RaceSceneManager::DrawStatusLight(video::SColor colour) {
    video::IVideoDriver* driver = getVideoDriver();
    if (!driver) return;
    const core::dimension2d<s32>& size = driver->getCurrentRenderTargetSize();
    // Multiplies before dividing, because 8 / 480 in integers would be 0. On a target 800 wide,
    // x(8) is 6400 / 480 = 13 and x(24) is 19200 / 480 = 40, so the square becomes 27 pixels wide.
    // Width and height scale separately, so it is square only on a 3:2 target.
    auto x = [&](int v) { return v * size.Width / 480; };
    auto y = [&](int v) { return v * size.Height / 320; };
    const core::rect<s32> square(x(8), y(8), x(24), y(24));
    const video::SColor corners[4] = {colour, colour, colour, colour};
    driver->beginScene2D();
    driver->draw2DRectangle(square, core::rect<s32>(0, 0, 0, 0), corners, nullptr);
    driver->endScene2D();
}

float GetFarBandShare() { return g_graphicsQualityLevel == -1 ? 0.6f : g_renderBandFraction; }

// Goes through the global GetVideoDriver(), not through a scene manager, so it does not depend on
// GetRaceSceneManager() finding one.
video::CMaterialRendererManager* GetMaterialRendererManager() {
    video::IVideoDriver* driver = GetVideoDriver();
    return driver ? driver->getMaterialRendererManager() : nullptr;
}

PostEffectManager* RaceSceneManager::GetPostEffectManager() const {
    Game* game = Game::GetInstance();
    return game ? game->GetPostEffects() : nullptr;
}

// ---------------------------------------------------------------------------
// Registration

template <class Entry>
void RaceSceneManager::appendGameEntry(std::vector<Entry>& list, ISceneNode* node, video::CMaterial* material,
                                       void* renderData, s32 sortKey, const core::vector3df* position) {
    Entry entry;
    entry.Node = node;
    entry.RenderData = renderData;
    entry.Material = material;
    // 0x7FFFFFFF is the default argument of registerNodeForRendering and means that no key was
    // given. A key of 5 is kept as 5, while an omitted key becomes the node's rendering layer.
    entry.SortKey = sortKey == 0x7FFFFFFF ? node->getRenderingLayer() : sortKey;
    // Only entry types that have a Distance pay for this. The camera position is read at
    // registration, so it must already be that of the frame; moving the camera afterwards does not
    // update queued entries.
    if constexpr (requires { entry.Distance; }) {
        const core::vector3df p = position ? *position : node->getAbsoluteTransformation().getTranslation();
        // The node's offset shifts it in the distance order without moving it. With the camera at
        // the origin, a position of (3, 0, 4) and an offset of -1 give 5 - 1 = 4.
        entry.Distance = (p - getCameraPosition()).getLength() + node->getCameraOffset();
    }
    // The entry's reference is counted by hand, so a list holding such entries must be emptied
    // through releaseEntries; a plain clear() would leave the material's count too high.
    if (material) intrusive_ptr_add_ref(material);
    list.push_back(entry);
}

// Null means that the code belongs to transparentListOf, or to neither. registerNodeForRendering
// asks here first, which is how code 13 is diverted to the solid list during a compile although
// transparentListOf knows it too.
RaceSceneManager::DefaultList* RaceSceneManager::defaultListOf(u32 pass) {
    switch (pass) {
    case PASS_ROAD_SOLID: return &RoadSolidNodeList;
    case PASS_ROAD_TRANSPARENT: return &RoadTransparentNodeList;
    case PASS_LOW_RES_SOLID: return &LowResSolidNodeList;
    case PASS_EXEMPT_SOLID: return &ExemptSolidNodeList;
    // While a batch compiles nothing is transparent.
    case PASS_EXEMPT_TRANSPARENT: return CompilingBatch ? &ExemptSolidNodeList : nullptr;
    case PASS_OVERLAY_SOLID: return &OverlaySolidNodeList;
    default: return nullptr;
    }
}

// The caller dereferences this result unchecked. Each code from 9 to 17 that defaultListOf answers
// with null therefore needs a case here, including any code added later.
RaceSceneManager::TransparentList_t* RaceSceneManager::transparentListOf(u32 pass) {
    switch (pass) {
    case PASS_EXEMPT_TRANSPARENT: return &ExemptTransparentNodeList;
    case PASS_INFINITE_TRANSPARENT: return &InfiniteTransparentNodeList;
    case PASS_INFINITE_OVERLAY: return &InfiniteOverlayNodeList;
    case PASS_MENU_TRANSPARENT: return &MenuTransparentNodeList;
    default: return nullptr;
    }
}

bool RaceSceneManager::registerNodeForRendering(ISceneNode* node,
                                                const boost::intrusive_ptr<video::CMaterial>& material,
                                                void* renderData, u32 pass, const core::vector3df* position,
                                                s32 sortKey) {
    // The range test relies on the pass codes being consecutive from 9 to 17. The node must not be
    // null for these codes, since the lists call its methods without a check when they are filled
    // or drawn.
    if (pass < PASS_ROAD_SOLID || pass > PASS_MENU_TRANSPARENT)
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position, sortKey);
    if (DefaultList* list = defaultListOf(pass))
        appendGameEntry(*list, node, material.get(), renderData, sortKey, position);
    else
        appendGameEntry(*transparentListOf(pass), node, material.get(), renderData, sortKey, position);
    return true;
}

// A game list left out here would keep its entries, and their material references, from one frame
// to the next.
void RaceSceneManager::releaseGameLists() {
    releaseEntries(RoadSolidNodeList);
    releaseEntries(RoadTransparentNodeList);
    releaseEntries(LowResSolidNodeList);
    releaseEntries(ExemptSolidNodeList);
    releaseEntries(ExemptTransparentNodeList);
    releaseEntries(InfiniteTransparentNodeList);
    releaseEntries(InfiniteOverlayNodeList);
    releaseEntries(OverlaySolidNodeList);
    releaseEntries(MenuTransparentNodeList);
}

void RaceSceneManager::ClearRenderLists() {
    CameraList.clear();
    LightList.clear();
    SkyBoxList.clear();
    // Entries of these two lists own a material reference, so they are released, not just cleared.
    releaseEntries(SolidList);
    releaseEntries(TransparentList);
    // The shadow lists are not drawn by this manager; emptied here so that
    // what registers for them does not pile up frame after frame.
    ShadowList.clear();
    PostShadowList.clear();
    ShadowReceiverList.clear();
    releaseGameLists();
}

// Entries without material are ordered by their nodes' creation order (see
// CSceneManager::SDefaultNodeEntry), so the frame drawn is the same each run.
void RaceSceneManager::takeSortValues(DefaultList& list) {
    // The material keys and vertex counts as they are now: a material may
    // have changed technique since its entry was queued.
    for (SDefaultNodeEntry& entry : list) {
        // Taken once per entry before the sort, so the keys cannot shift between comparisons and
        // the hash is not recomputed for each one. Entries without material get 0 for both values
        // and so tie on them.
        entry.MaterialKey = entry.Material ? entry.Material->getHashCode() : 0u;
        entry.SortValue = entry.Material ? entry.Node->getRenderDataVertexCount(lowWord(entry.RenderData)) : 0;
    }
}

// Has to run after registration and before drawing. The exempt lists, the infinite overlay list
// and the overlay list are not sorted here, so this call leaves them in registration order.
// Heapsort is not stable: entries that compare equal may change places, so an order that matters
// must be part of the comparison.
void RaceSceneManager::SortRenderLists() {
    sortList(LightList);
    sortList(SolidList);
    sortList(TransparentList);
    sortList(RoadSolidNodeList);
    sortList(RoadTransparentNodeList);
    sortList(LowResSolidNodeList);
    sortList(InfiniteTransparentNodeList);
    sortList(MenuTransparentNodeList);
}

// ---------------------------------------------------------------------------
// List drawing

template <class Entry>
void RaceSceneManager::drawList(u32 pass, std::vector<Entry>& list, bool clear) {
    // Set even when the list is empty, whereas drawListAdaptive returns before touching the pass.
    setCurrentRenderPass(pass);
    const size_t count = list.size();
    // A blank entry at the end lets the loop read list[i + 1] without a bounds test, and makes
    // list[0] valid for an empty list. With two entries the list grows to three, and the last
    // turn, i = 1, takes list[2] as its next entry.
    list.push_back(Entry());
    NextEntry = windowOf(list[0]);
    for (size_t i = 0; i < count; ++i) {
        // Both windows are set before render() so that a node being drawn can look at its own
        // entry and at the one that follows.
        CurrentEntry = windowOf(list[i]);
        NextEntry = windowOf(list[i + 1]);
        CurrentEntry.Node->render(CurrentEntry.RenderData);
    }
    // Resets the window to the blank entry before anything is released, so it does not go on
    // naming a node of a finished list.
    CurrentEntry = NextEntry = windowOf(list[count]);
    // Removes the blank entry by its index, not as the last element, so the right one goes even if
    // the list grew during drawing.
    list.erase(list.begin() + std::ptrdiff_t(count));
    if (clear) releaseEntries(list);
}

// Draws like drawList but decides before each entry whether batching should be on, by comparing
// the entry with its successor. Only neighbours can merge, so the gain depends on SortRenderLists
// having put equal materials side by side.
template <class Entry>
void RaceSceneManager::drawListAdaptive(u32 pass, std::vector<Entry>& list, bool clear) {
    if (list.empty()) return;
    video::IVideoDriver* driver = getVideoDriver();
    // Without a driver there is no batching flag to switch, so the list is drawn plainly.
    if (!driver) {
        drawList(pass, list, clear);
        return;
    }
    const s64 limit = s64(driver->getMaxBatchVertices());
    // Calls the node without a check, so it must not be given the blank entry at the end of the
    // list.
    auto vertexCount = [](const Entry& e) { return s64(e.Node->getRenderDataVertexCount(lowWord(e.RenderData))); };

    setCurrentRenderPass(pass);
    const size_t count = list.size();
    list.push_back(Entry());
    NextEntry = windowOf(list[0]);
    bool previousMerged = false;
    for (size_t i = 0; i < count; ++i) {
        CurrentEntry = windowOf(list[i]);
        NextEntry = windowOf(list[i + 1]);
        const Entry& entry = list[i];
        const Entry& next = list[i + 1];
        const s64 size = vertexCount(entry);
        // The order of the tests matters: next.Node is checked before vertexCount(next), which
        // keeps the blank entry out, so the last real entry never merges forward. Comparing the
        // material pointers first saves hashing when both entries share one material; different
        // objects with equal hashes also count as the same.
        const bool merges = size <= limit && next.Node && vertexCount(next) <= limit && entry.Material &&
                            next.Material &&
                            (entry.Material == next.Material ||
                             entry.Material->getHashCode() == next.Material->getHashCode());
        const bool tooBig = size > limit;
        // Read from the driver on each turn and not remembered, so the loop starts from whatever
        // state the caller left and notices a change made by a node's render().
        const bool on = driver->getFeatureFlag(video::EVFF_BATCHING);
        // Example with a limit of 100 and batching off: entries A 40, A 50, B 30, C 20. The first
        // merges with the second, which turns batching on. The second does not merge forward but
        // closes the run, so batching stays on for it. The third neither follows a merge nor
        // starts one, so batching goes off. A list that ends in a merged run returns with batching
        // still on.
        if (!on && merges)
            driver->setFeatureFlag(video::EVFF_BATCHING, true);
        else if (on && tooBig)
            driver->setFeatureFlag(video::EVFF_BATCHING, false);
        else if (on && !previousMerged && !merges)
            driver->setFeatureFlag(video::EVFF_BATCHING, false);
        // Updated only after the tests above, which need the value of the turn before.
        previousMerged = merges;
        CurrentEntry.Node->render(CurrentEntry.RenderData);
    }
    CurrentEntry = NextEntry = windowOf(list[count]);
    list.erase(list.begin() + std::ptrdiff_t(count));
    if (clear) releaseEntries(list);
}

// The list templates are defined in this source file only, so these plain overloads are what other
// files can call.
void RaceSceneManager::DrawNodeList(u32 pass, std::vector<SUnsortedNodeEntry>& list, bool clear) {
    drawList(pass, list, clear);
}
void RaceSceneManager::DrawNodeList(u32 pass, std::vector<SDistanceNodeEntry>& list, bool clear) {
    drawList(pass, list, clear);
}
void RaceSceneManager::DrawNodeList(u32 pass, DefaultList& list, bool clear) { drawList(pass, list, clear); }
void RaceSceneManager::DrawNodeList(u32 pass, TransparentList_t& list, bool clear) { drawList(pass, list, clear); }
void RaceSceneManager::DrawNodeListAdaptive(u32 pass, DefaultList& list, bool clear) {
    drawListAdaptive(pass, list, clear);
}
void RaceSceneManager::DrawNodeListAdaptive(u32 pass, TransparentList_t& list, bool clear) {
    drawListAdaptive(pass, list, clear);
}

// ---------------------------------------------------------------------------
// Scene loading

scene::ISceneNode* RaceSceneManager::AddColladaScene(ISceneNode* parent, const char* fileName, bool attachAnimator,
                                                     const core::vector3df* position, const core::quaternion* rotation,
                                                     const core::vector3df* scale) {
    ISceneNode* root = collada::CColladaDatabase::constructSceneFromFile(fileName, getVideoDriver(), attachAnimator);
    // The log text replaces a null file name with an empty one, because appending a null character
    // pointer to a std::string is undefined.
    if (!root) {
        // Nothing is attached: callers get null instead of a scene.
        core::logText((std::string("AddColladaScene: cannot load ") + (fileName ? fileName : "")).c_str(),
                      ELL_WARNING);
        return nullptr;
    }
    // Done before the scene is attached, so its lights are never part of the live scene graph.
    scene::RemoveLights(root, 0);
    (parent ? parent : getRootSceneNode())->addChild(root);
    if (position) root->setPosition(*position);
    if (rotation) root->setRotation(*rotation);
    if (scale) root->setScale(*scale);
    // No drop() follows addChild() here, unlike in the constructor: the creation reference passes
    // to the caller, who has to give it back.
    return root;
}

// ---------------------------------------------------------------------------
// Batch compilation and animation

void RaceSceneManager::clearForBatchCompile() {
    // The sky-box list keeps its entries.
    CameraList.clear();
    LightList.clear();
    // The three shadow lists are not touched here either; ClearRenderLists is what empties those.
    releaseEntries(SolidList);
    releaseEntries(TransparentList);
    releaseGameLists();
}

// The lists are emptied first because nodes also register while a batch compiles, as the
// CompilingBatch test in defaultListOf shows, and entries left from a frame would mix with them.
// All four forms are overridden so that no overload reaches the engine's compile with old entries
// queued.
scene::CBatchSceneNode* RaceSceneManager::compileBatch(const NodeList& nodes, scene::CBatchSceneNode* node,
                                                       bool skipStateSetup, scene::ISegmentCompileCallback* extra,
                                                       scene::ISegmentCompileCallback* filter,
                                                       const core::vector3df& segmentCell) {
    clearForBatchCompile();
    return CSceneManager::compileBatch(nodes, node, skipStateSetup, extra, filter, segmentCell);
}

scene::CBatchSceneNode* RaceSceneManager::compileBatch(const NodeList& nodes, scene::CBatchSceneNode* node,
                                                       bool skipStateSetup, scene::ISegmentCompileCallback* extra,
                                                       scene::ISegmentCompileCallback* filter, u32 segmentBudget) {
    clearForBatchCompile();
    return CSceneManager::compileBatch(nodes, node, skipStateSetup, extra, filter, segmentBudget);
}

scene::CBatchSceneNode* RaceSceneManager::compileBatch(ISceneNode* start, scene::CBatchSceneNode* node,
                                                       bool skipStateSetup, scene::ISegmentCompileCallback* extra,
                                                       scene::ISegmentCompileCallback* filter,
                                                       const core::vector3df& segmentCell) {
    clearForBatchCompile();
    return CSceneManager::compileBatch(start, node, skipStateSetup, extra, filter, segmentCell);
}

scene::CBatchSceneNode* RaceSceneManager::compileBatch(ISceneNode* start, scene::CBatchSceneNode* node,
                                                       bool skipStateSetup, scene::ISegmentCompileCallback* extra,
                                                       scene::ISegmentCompileCallback* filter, u32 segmentBudget) {
    clearForBatchCompile();
    return CSceneManager::compileBatch(start, node, skipStateSetup, extra, filter, segmentBudget);
}

void RaceSceneManager::animate(f32 timeMs, bool useTimeControllers) {
    CSceneManager::animate(timeMs, useTimeControllers);
    // Runs after the engine's animation, so the update follows the node changes of this step.
    if (m_pCustomEffects) m_pCustomEffects->Update();
}

// ---------------------------------------------------------------------------
// Screen-space draws

void RaceSceneManager::drawScreenQuad(u32 count, const boost::intrusive_ptr<video::CVertexStreams>& streams,
                                      const boost::intrusive_ptr<video::CMaterial>& material) {
    // Not checked for null here: both callers return early when there is no driver, and a new
    // caller must do the same.
    video::IVideoDriver* driver = getVideoDriver();
    // Without a material there is no technique to ask for, so 255 is passed in its place.
    driver->setMaterial(material, material ? material->getTechnique() : u8(255), nullptr);
    // The callers have already set slot 2 to their projection and slot 0 to their look-at matrix.
    // Setting slot 1 as well keeps a matrix from an earlier draw from moving the corners.
    driver->setTransform(1, core::CMatrix4<f32>());
    // Tested only now, so the material and transforms are changed even when nothing is drawn.
    if (!streams) return;
    // The caller has just rewritten the vertex array behind this buffer. On Intel the buffer was
    // created with dynamic usage and has to be told of the new contents.
    if (g_isIntelGpu) if (video::IBuffer* buffer = streams->getStream(0).Buffer.get()) buffer->markDirty();
    // A strip of count vertices makes count - 2 triangles: two for the colour fill, one for the
    // corner triangle.
    driver->draw(streams, video::CPrimitiveStream(video::EPT_TRIANGLE_STRIP, 0, count));
}

void RaceSceneManager::DrawColorFill(video::SColor colour) {
    video::IVideoDriver* driver = getVideoDriver();
    if (!driver) return;
    driver->setTransform(2, core::buildProjectionMatrixOrtho(10.f, 10.f, 1.f, 100.f));
    // The eye is 10 units above the origin looking straight down, so the plane y = 0 lies within
    // the depth range of 1 to 100. The up vector is z because y would be parallel to the view
    // direction.
    driver->setTransform(0, core::buildCameraLookAtMatrix(core::vector3df(0.f, 10.f, 0.f), core::vector3df(0.f, 0.f, 0.f),
                                                          core::vector3df(0.f, 0.f, 1.f)));
    // The view is 10 units wide and high, so it reaches 5 units each way, and corners at 100 cover
    // it completely. The order suits a strip: corners 0, 1, 2 and then 1, 2, 3 share the diagonal.
    const core::vector3df corners[4] = {{100.f, 0.f, -100.f}, {-100.f, 0.f, -100.f}, {100.f, 0.f, 100.f},
                                        {-100.f, 0.f, 100.f}};
    // Only position and colour are written; texture coordinates and normals keep the defaults of
    // SScreenVertex.
    for (u32 i = 0; i < 4; ++i) {
        m_colorFillVertices[i].Position = corners[i];
        m_colorFillVertices[i].Color = colour;
    }
    // Created on first use and kept until destruction. If creation fails the member stays null,
    // this draw goes on without a material, and the next call tries again.
    if (!m_colorFillMaterial) {
        if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
            m_colorFillMaterial = renderers->createMaterialInstance(1, 1);
    }
    drawScreenQuad(4, m_colorFillStreams, m_colorFillMaterial);
}

void RaceSceneManager::DrawCornerTriangle(video::SColor colour) {
    video::IVideoDriver* driver = getVideoDriver();
    if (!driver) return;
    // The triangle lies 10 units below the eye: a far plane at 10 would clip
    // it, so the depth range is the colour fill's.
    driver->setTransform(2, core::buildProjectionMatrixOrtho(480.f, 320.f, 1.f, 100.f));
    driver->setTransform(0, core::buildCameraLookAtMatrix(core::vector3df(0.f, 10.f, 0.f), core::vector3df(0.f, 0.f, 0.f),
                                                          core::vector3df(0.f, 0.f, 1.f)));
    // Looking down with z up, world x runs to the left of the screen, so the
    // right-hand corner lies at x = -240.
    const core::vector3df corners[3] = {{-240.f, 0.f, 140.f}, {-220.f, 0.f, 160.f}, {-240.f, 0.f, 160.f}};
    // The 480 x 320 view spans x from -240 to 240 and z from -160 to 160. The corner at (-240,
    // 160) is thus the exact top right of the screen, and the other two lie 20 units below it and
    // 20 units to its left.
    for (u32 i = 0; i < 3; ++i) {
        m_triangleVertices[i].Position = corners[i];
        m_triangleVertices[i].Color = colour;
    }
    // Held by this call only, whereas the colour fill keeps its material in a member.
    boost::intrusive_ptr<video::CMaterial> material;
    if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager())
        material = renderers->createMaterialInstance(1, 1);
    drawScreenQuad(3, m_triangleStreams, material);
}

// ---------------------------------------------------------------------------
// Diagnostics

template <class Entry>
void RaceSceneManager::dumpList(const char* name, const std::vector<Entry>& list) {
    // The size is cast to int to match %d, and a null name prints as empty because printf must not
    // get a null for %s.
    std::printf(" ---------- List %s , size = %d----------\n", name ? name : "", int(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        ISceneNode* node = list[i].Node;
        std::printf("%d. Node name = %s; mesh name = ", int(i), node && node->getName() ? node->getName() : "");
        // Looks for the mesh from the entry's node, so the output can name the geometry even where
        // the registered node itself has no useful name.
        ISceneNode* mesh = scene::FindMeshChildNode(node);
        if (mesh)
            std::printf("%s.\n", mesh->getName() ? mesh->getName() : "");
        else
            std::printf("No mesh node found!\n");
    }
}

// The list is taken as const, so a dump can be made between sorting and drawing without disturbing
// either.
void RaceSceneManager::DumpRenderList(const char* name, const DefaultList& list) { dumpList(name, list); }
void RaceSceneManager::DumpRenderList(const char* name, const TransparentList_t& list) { dumpList(name, list); }
