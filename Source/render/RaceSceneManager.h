#pragma once
// The game's scene manager. The engine device creates it in place of the
// engine's own (through the factory registered by
// registerRaceSceneManagerFactory). It culls the scene in two depth bands,
// sorts what the nodes register into the engine's render lists and nine lists
// of its own, and draws them in a fixed frame order: the far band, the road,
// the scene, the post effect with the exempt group drawn after it, the trail
// batches, the lists with an infinite far plane, the minimap and the menu.
//
// Pass codes of registerNodeForRendering: 0 to 8 are the engine's lists;
//   9 RoadSolidNodeList          10 RoadTransparentNodeList (road band)
//  11 LowResSolidNodeList (far)  12 ExemptSolidNodeList
//  13 ExemptTransparentNodeList (ExemptSolidNodeList while a batch compiles)
//  14 InfiniteTransparentNodeList 15 InfiniteOverlayNodeList
//  16 OverlaySolidNodeList       17 MenuTransparentNodeList
#include <cstdint>
#include <type_traits>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/CObjectFactory.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/heapsort.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/SViewFrustum.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/SColor.h"

class CustomEffectsBatchManager;
class OverlaySceneNode;
class PostEffectExemptSceneNode;
class PostEffectManager;

namespace zorvex::video {
class CMaterialRendererManager;
}

class RaceSceneManager : public zorvex::scene::CSceneManager {
public:
    using ISceneNode = zorvex::scene::ISceneNode;
    using DefaultEntry = SDefaultNodeEntry;
    using TransparentEntry = STransparentNodeEntry;
    using DefaultList = std::vector<SDefaultNodeEntry>;
    using TransparentList_t = std::vector<STransparentNodeEntry>;

    // The game's pass codes.
    enum EPass : zorvex::u32 {
        PASS_ROAD_SOLID = 9,
        PASS_ROAD_TRANSPARENT = 10,
        PASS_LOW_RES_SOLID = 11,
        PASS_EXEMPT_SOLID = 12,
        PASS_EXEMPT_TRANSPARENT = 13,
        PASS_INFINITE_TRANSPARENT = 14,
        PASS_INFINITE_OVERLAY = 15,
        PASS_OVERLAY_SOLID = 16,
        PASS_MENU_TRANSPARENT = 17,
    };
    // The interleaved vertex of the screen-space colour fill and triangle.
    struct SScreenVertex {
        zorvex::core::vector3df Position;
        float U = 0.f, V = 0.f;
        zorvex::core::vector3df Normal{0.f, 1.f, 0.f};
        zorvex::video::SColor Color{128, 0, 0, 0};
    };

    RaceSceneManager(zorvex::video::IVideoDriver* driver,
                     const boost::intrusive_ptr<zorvex::io::IFileSystem>& fileSystem,
                     zorvex::gui::ICursorControl* cursorControl, zorvex::scene::IMeshCache* meshCache,
                     zorvex::gui::IGUIEnvironment* guiEnvironment);
    ~RaceSceneManager() override;

    // ---- registration and lists ------------------------------------------
    // Codes 9 to 17 go to the game's lists (true); other codes as the engine
    // does (it refuses codes above 8).
    bool registerNodeForRendering(ISceneNode* node, const boost::intrusive_ptr<zorvex::video::CMaterial>& material,
                                  void* renderData, zorvex::u32 pass, const zorvex::core::vector3df* position = nullptr,
                                  zorvex::s32 sortKey = 0x7FFFFFFF) override;
    // Empties the engine lists of passes 0 to 8 and the nine game lists.
    void ClearRenderLists();
    void SortRenderLists();
    // Draws a list as `pass` with the render-entry window moving along it,
    // then empties it when `clear` is set.
    void DrawNodeList(zorvex::u32 pass, std::vector<SUnsortedNodeEntry>& list, bool clear);
    void DrawNodeList(zorvex::u32 pass, std::vector<SDistanceNodeEntry>& list, bool clear);
    void DrawNodeList(zorvex::u32 pass, DefaultList& list, bool clear);
    void DrawNodeList(zorvex::u32 pass, TransparentList_t& list, bool clear);
    // The same, switching the driver's draw batching per entry so that runs
    // of small entries of one material are merged; an empty list is left alone.
    void DrawNodeListAdaptive(zorvex::u32 pass, DefaultList& list, bool clear);
    void DrawNodeListAdaptive(zorvex::u32 pass, TransparentList_t& list, bool clear);
    // Prints a list with the mesh node found under each entry's node.
    void DumpRenderList(const char* name, const DefaultList& list);
    void DumpRenderList(const char* name, const TransparentList_t& list);
    void SetDumpRenderLists(bool on) { m_bDumpRenderLists = on; }

    bool IsPostEffectActive() const { return m_bPostEffectActive; }
    void SetPostEffectActive(bool on) { m_bPostEffectActive = on; }
    bool IsAfterPostEffectPass() const { return m_bAfterPostEffectPass; }
    void SetAfterPostEffectPass(bool on) { m_bAfterPostEffectPass = on; }

    // ---- the frame ----------------------------------------------------------
    // Band culling of a node: band 0 the far band, 1 the near band.
    bool IsCulled(ISceneNode* node, int band) const;
    const zorvex::scene::SViewFrustum& GetViewFrustum(int band) const { return band == 0 ? m_farFrustum : m_nearFrustum; }
    void registerSceneNodes(ISceneNode* start) override;
    using CSceneManager::registerSceneNodes;
    // The frame (DrawFrame); false when there is no driver or active camera.
    void drawAll(ISceneNode* start = nullptr) override;
    using CSceneManager::drawAll;
    bool DrawFrame(ISceneNode* start = nullptr);
    void DrawRenderListsBatched();
    void DrawRenderListsAdaptive();
    void DrawExemptPassBatched();
    void DrawExemptPassAdaptive();
    void DrawOverlayPass();

    const zorvex::core::CMatrix4<float>& GetFarProjection() const { return m_farProjection; }
    const zorvex::core::CMatrix4<float>& GetNearProjection() const { return m_nearProjection; }
    const zorvex::core::CMatrix4<float>& GetRoadProjection() const { return m_roadProjection; }
    const zorvex::core::CMatrix4<float>& GetOverlayInverseProjection() const { return m_overlayInverseProjection; }
    float GetBandFactor() const { return m_fBandFactor; }

    // ---- scene operations ------------------------------------------------------
    // Loads a .bdae scene without its lights under `parent` (the root when
    // null); null pointers keep the file's values. The result carries one
    // reference for the caller; null (logged, nothing attached) when the file
    // does not load.
    ISceneNode* AddColladaScene(ISceneNode* parent, const char* fileName, bool attachAnimator,
                                const zorvex::core::vector3df* position, const zorvex::core::quaternion* rotation,
                                const zorvex::core::vector3df* scale);
    // Empty every list but the sky-box list, then the engine's compilation.
    zorvex::scene::CBatchSceneNode* compileBatch(const NodeList& nodes, zorvex::scene::CBatchSceneNode* node,
                                                 bool skipStateSetup, zorvex::scene::ISegmentCompileCallback* extra,
                                                 zorvex::scene::ISegmentCompileCallback* filter,
                                                 const zorvex::core::vector3df& segmentCell) override;
    zorvex::scene::CBatchSceneNode* compileBatch(const NodeList& nodes, zorvex::scene::CBatchSceneNode* node,
                                                 bool skipStateSetup, zorvex::scene::ISegmentCompileCallback* extra,
                                                 zorvex::scene::ISegmentCompileCallback* filter,
                                                 zorvex::u32 segmentBudget) override;
    zorvex::scene::CBatchSceneNode* compileBatch(ISceneNode* start, zorvex::scene::CBatchSceneNode* node,
                                                 bool skipStateSetup, zorvex::scene::ISegmentCompileCallback* extra,
                                                 zorvex::scene::ISegmentCompileCallback* filter,
                                                 const zorvex::core::vector3df& segmentCell) override;
    zorvex::scene::CBatchSceneNode* compileBatch(ISceneNode* start, zorvex::scene::CBatchSceneNode* node,
                                                 bool skipStateSetup, zorvex::scene::ISegmentCompileCallback* extra,
                                                 zorvex::scene::ISegmentCompileCallback* filter,
                                                 zorvex::u32 segmentBudget) override;
    // Whether the road batches are whole: cleared while a track or garage
    // scene compiles its batches into a road grid, set again after.
    // Cleared while a batch compiles: the culling switch is off meanwhile, so
    // the compile takes its whole group whatever the camera sees.
    void SetBatchesReady(bool ready) {
        m_bBatchesReady = ready;
        setCullingEnabled(ready);
    }
    bool AreBatchesReady() const { return m_bBatchesReady; }
    // The engine's animation, then the trail batches.
    void animate(zorvex::f32 timeMs, bool useTimeControllers = false) override;
    // A full-view quad of one colour (the screen fade).
    void DrawColorFill(zorvex::video::SColor colour);
    // A small triangle in the top-right corner of a 480 x 320 screen space.
    void DrawCornerTriangle(zorvex::video::SColor colour);
    PostEffectManager* GetPostEffectManager() const;

    PostEffectExemptSceneNode* GetExemptNode() const { return m_pExemptNode; }
    OverlaySceneNode* GetOverlayNode() const { return m_pOverlayNode; }
    CustomEffectsBatchManager* GetCustomEffects() const { return m_pCustomEffects; }
    const boost::intrusive_ptr<zorvex::video::CMaterial>& GetColorFillMaterial() const { return m_colorFillMaterial; }
    const SScreenVertex* GetColorFillVertices() const { return m_colorFillVertices; }
    // The value the track scene sets on construction (kept, not read here).
    void SetTrackSetting(float value) { m_fTrackSetting = value; }
    float GetTrackSetting() const { return m_fTrackSetting; }
    // Materials whose first texture the track scene swaps while a race is
    // driven; the driving screen puts the scene's own texture back on leaving.
    std::vector<boost::intrusive_ptr<zorvex::video::CMaterial>>& GetMaterialList() { return m_materialList; }

    // ---- the engine's lists, for readers -------------------------------------
    const std::vector<SUnsortedNodeEntry>& GetCameraList() const { return CameraList; }
    std::vector<SDistanceNodeEntry>& GetLightList() { return LightList; }
    const std::vector<SUnsortedNodeEntry>& GetSkyBoxList() const { return SkyBoxList; }
    DefaultList& GetSolidList() { return SolidList; }
    TransparentList_t& GetTransparentList() { return TransparentList; }

    // The game's lists.
    DefaultList RoadSolidNodeList;
    DefaultList RoadTransparentNodeList;
    DefaultList LowResSolidNodeList;
    DefaultList ExemptSolidNodeList;
    TransparentList_t ExemptTransparentNodeList;
    TransparentList_t InfiniteTransparentNodeList;
    TransparentList_t InfiniteOverlayNodeList;
    DefaultList OverlaySolidNodeList;
    TransparentList_t MenuTransparentNodeList;

    // The status light: a filled 16 x 16 square at (8, 8) of a 480 x 320
    // view of the screen, in the colour given, with the current material.
    void DrawStatusLight(zorvex::video::SColor colour);

private:
    static void takeSortValues(DefaultList& list);
    template <class Entry>
    static void sortList(std::vector<Entry>& list) {
        if constexpr (std::is_same_v<Entry, SDefaultNodeEntry>)
            if (list.size() > 1) takeSortValues(list);
        if (list.size() > 1)
            zorvex::core::heapsort(list.data(), zorvex::s32(list.size()),
                                   [](const Entry& a, const Entry& b) { return a < b; });
    }
    template <class Entry>
    void drawList(zorvex::u32 pass, std::vector<Entry>& list, bool clear);
    template <class Entry>
    void drawListAdaptive(zorvex::u32 pass, std::vector<Entry>& list, bool clear);
    template <class Entry>
    void dumpList(const char* name, const std::vector<Entry>& list);
    template <class Entry>
    void appendGameEntry(std::vector<Entry>& list, ISceneNode* node, zorvex::video::CMaterial* material,
                         void* renderData, zorvex::s32 sortKey, const zorvex::core::vector3df* position);
    void clearForBatchCompile();
    void releaseGameLists();
    // The game list of a pass code 9 to 17 by entry kind; null for the other kind.
    DefaultList* defaultListOf(zorvex::u32 pass);
    TransparentList_t* transparentListOf(zorvex::u32 pass);
    // One list between batching on and off (batched), or adaptively.
    template <class Entry>
    void drawBatched(zorvex::u32 pass, std::vector<Entry>& list, bool flush, bool clear);
    template <class Entry>
    void drawAdaptive(zorvex::u32 pass, std::vector<Entry>& list, bool flush, bool clear);
    void buildBands();
    void drawExemptPass(bool batched);
    void drawRenderLists(bool batched);
    void drawScreenQuad(zorvex::u32 count, const boost::intrusive_ptr<zorvex::video::CVertexStreams>& streams,
                        const boost::intrusive_ptr<zorvex::video::CMaterial>& material);
    void setBatching(bool on);

    PostEffectExemptSceneNode* m_pExemptNode = nullptr;
    OverlaySceneNode* m_pOverlayNode = nullptr;
    zorvex::core::CMatrix4<float> m_farProjection;
    zorvex::core::CMatrix4<float> m_farViewProjection;
    zorvex::scene::SViewFrustum m_farFrustum;
    zorvex::core::CMatrix4<float> m_overlayInverseProjection;
    zorvex::core::CMatrix4<float> m_nearProjection;
    zorvex::core::CMatrix4<float> m_nearViewProjection;
    zorvex::scene::SViewFrustum m_nearFrustum;
    zorvex::core::CMatrix4<float> m_roadProjection;
    float m_fBandFactor = 0.f;
    bool m_bAfterPostEffectPass = false;
    bool m_bPostEffectActive = false;
    bool m_bDumpRenderLists = false;
    bool m_bBatchesReady = true;
    float m_fTrackSetting = 0.f;
    std::vector<boost::intrusive_ptr<zorvex::video::CMaterial>> m_materialList;
    boost::intrusive_ptr<zorvex::video::CMaterial> m_colorFillMaterial;
    SScreenVertex m_colorFillVertices[4];
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_colorFillStreams;
    SScreenVertex m_triangleVertices[3];
    boost::intrusive_ptr<zorvex::video::CVertexStreams> m_triangleStreams;
    CustomEffectsBatchManager* m_pCustomEffects = nullptr;
};

// The engine factory that makes the device's scene manager a RaceSceneManager.
class RaceSceneManagerFactory : public zorvex::CObjectFactory {
public:
    zorvex::scene::ISceneManager* createSceneManager(zorvex::video::IVideoDriver* driver,
                                                     const boost::intrusive_ptr<zorvex::io::IFileSystem>& fileSystem,
                                                     zorvex::gui::ICursorControl* cursorControl,
                                                     zorvex::gui::IGUIEnvironment* gui) override;
};
// Constructs the process's factory on the first call; it stays current until
// another factory is constructed.
void registerRaceSceneManagerFactory();

// The game's scene manager as the race scene manager; null without a game
// or when the device made another kind.
RaceSceneManager* GetRaceSceneManager();
// The far band's share of the depth range for the quality preset (0.6 until
// a preset is chosen).
float GetFarBandShare();
// The material renderer manager of the game's video driver, or null.
zorvex::video::CMaterialRendererManager* GetMaterialRendererManager();
