#pragma once
// The menu manager: owns every menu page, overlay and 3D anchor, keeps the
// stack of open pages, turns navigation requests (short text commands) into
// page transitions, updates and draws the pages every frame, routes touches
// to them and tracks which widget holds the press. In 3D mode (the front-end
// in the garage scene) each shown page draws into a render target shown on a
// quad that flies between four anchor slots; in flat mode (the in-game menus)
// pages draw straight onto the screen over a backdrop.
//
// It also answers for the menu sprite sets and fonts, draws the backdrops,
// the title, the money and progress panels and the full-screen fade, picks
// pages with a ray from the camera and builds the menus over many frames
// (LoadStep).
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "application/services/Singleton.h"
#include "profile/ProfileSeams.h"
#include "zorvex/core/line3d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/SColor.h"

// The menu layer's notice flag, cleared when an invitation interrupts a
// multiplayer race.
extern bool g_menuNoticeFlag;

class FrontEndMenuScreens;
class InGameMenuScreens;
class MenuItem;
class MenuModel;
class MenuOverlay;
class MenuPage;
class MenuQuadSceneNode;
class MrtPostEffect;
class Sprite;
class SpriteFont;
namespace zorvex::scene {
class ISceneNode;
class ICameraSceneNode;
} // namespace zorvex::scene
namespace zorvex::video {
class ITexture;
}

class MenuManager : public ManagerSingleton<MenuManager>, public MenuSeam {
public:
    static constexpr int kSlotCount = 4;
    static constexpr int kPoolSize = kSlotCount - 1;
    // The frame time that finishes every running transition at once.
    static constexpr int kInstantStepMs = 10000;
    static constexpr int kSpriteSetCount = 9;
    static constexpr int kFontCount = 8;

    MenuManager();
    ~MenuManager() override;

    // ---- the profile's view of the manager ----
    bool Exists() const override { return true; }
    void UpdateLanguageSprites() override;
    // The flat-mode flag.
    bool GetStateFlag() const override { return m_flatMode; }
    // A language change redraws the shown pages.
    void SetBusy(bool busy) override { SetRedrawPages(busy); }
    // After a pause: the queued navigation runs.
    void OnResume() { ProcessCommands(); }

    // ---- registration (the object is owned from then on) ----
    void RegisterPage(MenuPage* page) { m_pages.push_back(page); }
    void RegisterOverlay(MenuOverlay* overlay) { m_overlays.push_back(overlay); }
    void RegisterModel(MenuModel* model) { m_anchors.push_back(model); }

    // ---- queries ----
    MenuPage* GetCurrentPage() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    int GetCurrentPageId() const;
    int GetPreviousPageId() const;
    MenuPage* GetDeepestShownPage() const;
    int GetDeepestShownPageId() const;
    int GetHiddenPageCount() const;
    MenuPage* FindPage(int id) const;
    MenuOverlay* FindOverlay(int id) const;
    MenuItem* FindItem(int id) const;
    MenuItem* FindContainer(int id) const;
    bool IsRegistered(const MenuItem* item) const;
    // The index-th anchor named `name`; with an empty name and fewer
    // matches, the anchor at that position of the list.
    MenuModel* FindAnchor(int index, const std::string& name) const;
    int GetSlotCount() const { return kSlotCount; }
    int GetRenderTargetWidth() const { return m_renderTargetWidth; }
    int GetRenderTargetHeight() const { return m_renderTargetHeight; }
    bool Is3DMode() const { return !m_flatMode; }
    FrontEndMenuScreens* GetScreenContainer() const { return m_frontEndScreens; }
    InGameMenuScreens* GetInGameScreens() const { return m_inGameScreens; }
    const std::vector<MenuPage*>& GetStack() const { return m_stack; }
    const std::vector<MenuPage*>& GetPages() const { return m_pages; }
    const std::vector<MenuOverlay*>& GetOverlays() const { return m_overlays; }
    const std::vector<MenuModel*>& GetAnchors() const { return m_anchors; }
    const std::vector<std::string>& GetQueuedCommands() const { return m_commands; }
    int GetCurrentOverlayIndex() const { return m_currentOverlay; }
    int GetBackdropStyle() const { return m_backdropStyle; }
    bool GetForegroundFlag() const { return m_foreground; }
    bool IsNavigationPending() const { return m_navigationPending; }
    bool GetRedrawPages() const { return m_redrawPages; }
    int GetActiveTouchId() const { return m_activeTouch; }

    // ---- press ownership ----
    int GetPressedId() const { return m_pressedId; }
    void SetPressedId(int id) { m_pressedId = id; }
    int GetCapturedId() const { return m_capturedId; }
    void SetCapturedId(int id) { m_capturedId = id; }
    int GetActivatedId() const { return m_activatedId; }
    void SetActivatedId(int id) { m_activatedId = id; }
    bool HasActivated() const { return m_activatedId >= 0; }
    bool IsExclusivePress() const { return true; }
    // Whether touches reach the pages: always with force; otherwise only
    // with nothing pending and the current page resting at the front.
    bool IsInputAllowed(bool force) const;
    int GetCellIconFrame() const { return m_flatMode ? 0 : 146; }
    int GetCellMarkFrame() const { return m_flatMode ? 0 : 43; }

    // ---- scratch values of the game states ----
    int GetSavedSelection() const { return m_savedSelection; }
    void SetSavedSelection(int value) { m_savedSelection = value; }
    std::uint8_t GetReturnFlag() const { return m_returnFlag; }
    void SetReturnFlag(std::uint8_t value) { m_returnFlag = value; }
    std::uint8_t GetMultiplayerChoice() const { return m_multiplayerChoice; }
    void SetMultiplayerChoice(std::uint8_t value) { m_multiplayerChoice = value; }

    void SetNavigationPending(bool pending) { m_navigationPending = pending; }
    void BeginTransition() { ++m_busyCount; }
    void EndTransition() { --m_busyCount; }
    bool IsBusy() const { return m_busyCount > 0; }
    int GetBusyCount() const { return m_busyCount; }

    // ---- navigation ----
    // -1: back ("prev_screen", nothing with a single page).
    void GotoScreen(int id);
    void ChangeScreen(int id);
    void QueueCommand(const std::string& command);
    void ProcessCommands();
    // "goto_screen:<id>", "prev_screen" and "change_screen:<id>"; other
    // texts are ignored.
    void ExecuteCommand(const std::string& command);
    void SetTargetPage(int id);
    void PushPage(MenuPage* page);
    // Pushes and finishes the flight at once.
    void PushPageNow(MenuPage* page);
    void ShowPage(int id);
    // Every page moves one slot towards the front; the top page leaves.
    void BeginBack();
    // BeginBack finished at once.
    void GoBack();
    void PopPage();
    // Goes back until that page is current; nothing when it is not on the
    // stack.
    void PopToPage(int id);
    // The current page replaced by that page.
    void ReplacePage(int id);
    // ReplacePage unless that page is current already.
    void ResetToPage(int id);
    // Opens the first start page (and the multiplayer page chain when the
    // game returns to the multiplayer menus).
    void Start(bool now);
    void ResetToStartPage(bool now);

    // ---- per frame ----
    void Update(int dtMs, bool processCommands);
    void Render();
    // Type 0 began, 1 moved, 2 ended; screen pixels.
    void OnTouch(int type, int x, int y, int touchId);
    void CancelTouch();

    // ---- pools (3D mode) and redrawing ----
    MrtPostEffect* TakeRenderTarget();
    MenuQuadSceneNode* TakeQuad();
    void ReturnRenderTarget();
    void ReturnQuad();
    void SetRedrawPages(bool redraw) { m_redrawPages = redraw; }
    void RedrawShownPages();
    void PlaceShownPages();
    void SortQuadsByHeight();
    const std::vector<MrtPostEffect*>& GetRenderTargets() const { return m_renderTargets; }
    const std::vector<MenuQuadSceneNode*>& GetQuads() const { return m_quads; }
    const std::vector<MenuQuadSceneNode*>& GetQuadsInDrawOrder() const { return m_quadsInDrawOrder; }

    // ---- widgets by id ----
    void SendCommandToItem(int id, const std::string& command, float arg);
    void SetItemVisible(int id, bool visible);
    void SetItemEnabled(int id, bool enabled);

    // ---- sprite sets and fonts ----
    // The loaded sprite set of a row (0 to 8); null when not loaded.
    Sprite* GetSpriteForSet(int row);
    void GetSpriteSetName(std::string& out, int row) const;
    void GetSpriteSetTextureName(std::string& out, int row) const;
    static bool IsSpriteSetEnabled(int row);
    static bool IsSpriteSetInGame(int row);
    // Menu font 0 to 7; null outside or when not loaded.
    SpriteFont* GetFont(int index) const;
    static zorvex::video::SColor GetFontColor(int index);
    static int GetFontPalette(int index) {
        (void)index;
        return 0;
    }
    void UnloadLanguageSprites();
    int GetTitleLanguage() const { return m_titleLanguage; }

    // ---- picking ----
    // The ray through a point in UI units; camera null: the active one.
    zorvex::core::line3d<float> GetRayFromScreenPoint(const zorvex::core::position2d<zorvex::s32>& point,
                                                      zorvex::scene::ICameraSceneNode* camera) const;
    // True when the node or a descendant is hit nearer than bestDistance,
    // which then holds the distance.
    bool PickNode(zorvex::scene::ISceneNode* node, const zorvex::core::line3d<float>& ray, float& bestDistance,
                  zorvex::core::vector3df* outHit, zorvex::core::vector3df* outLocalHit) const;
    bool ProjectToScreen(const zorvex::core::vector3df& point, int& outX, int& outY,
                         zorvex::scene::ICameraSceneNode* camera, bool allowBehind) const;

    // ---- drawing and utilities ----
    void DrawBackground();
    void DrawInGameBackdrop();
    void DrawTitle();
    void DrawMoneyPanel();
    void DrawProgressPanel();
    static void DrawTextureRect(const boost::intrusive_ptr<zorvex::video::ITexture>& texture, int x, int y,
                                int width, int height, int inset);
    void StartFadeIn(int durationMs);
    void StartFadeOut(int durationMs);
    void UpdateFade(int dtMs);
    int GetFadeOpacity() const { return static_cast<int>(m_fadeColour.getAlpha()); }
    void LayoutPanels();
    const std::int16_t* GetPanelPositions() const { return m_panelPositions; }
    const char* GetMoneyText() const { return m_moneyText; }
    const char* GetPointsText() const { return m_pointsText; }
    const char* GetLevelText() const { return m_levelText; }
    // Formats the panel texts from the profile and the progression record.
    void FormatMoneyText();
    void FormatProgressTexts();
    // Replaces every occurrence; the search continues after each inserted
    // replacement.
    static void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);
    // Standard Base64; *out is a new[] buffer the caller frees with
    // delete[]. Null text: null and -1; a length that is not a multiple of 4
    // or a character outside the alphabet: null and -1.
    static void DecodeBase64(const char* text, int length, char** out, int* outLength);

    // ---- loading ----
    // Loads the application fonts of the mode, selects it and starts over.
    void SetInGame(bool inGame);
    void ResetLoadSteps() {
        m_loadDone = false;
        m_loadStep = 0;
    }
    // One loading step; true once every step has run.
    bool LoadStep(bool inGame);
    int GetLoadStep() const { return m_loadStep; }
    void UnloadAll();
    void DestroyModels();

private:
    // Busy, every page of the stack moving forward, the deepest shown page
    // drawn again in 3D: the start of a move back.
    void StartMovingForward();
    void RunInstantStep();
    // The first non-null answer of the search over the pages, then the
    // overlays.
    MenuItem* FindInTrees(MenuItem* (MenuItem::*search)(int), int id) const;
    void TakePageSettings(MenuPage* page);
    int OverlayIndexFor(const MenuPage* page) const;
    bool IsOnStack(const MenuPage* page) const;
    int ShownFrom() const;
    MenuOverlay* CurrentOverlay() const;
    MenuPage* FirstStartPage() const;

    std::vector<MenuPage*> m_stack;
    std::vector<MenuPage*> m_pages;
    std::vector<MenuModel*> m_anchors;
    std::vector<MrtPostEffect*> m_renderTargets;
    std::vector<MenuQuadSceneNode*> m_quads;
    std::vector<MenuQuadSceneNode*> m_quadsInDrawOrder;
    std::vector<MenuOverlay*> m_overlays;
    unsigned m_renderTargetCursor = 0;
    unsigned m_quadCursor = 0;
    int m_activeTouch = -1;
    int m_renderTargetWidth = 0;
    int m_renderTargetHeight = 0;
    int m_currentOverlay = -1;
    std::uint8_t m_multiplayerChoice = 0;
    int m_activatedId = -1;
    int m_pressedId = -1;
    int m_capturedId = -1;
    bool m_navigationPending = false;
    std::vector<std::string> m_commands;
    int m_loadStep = 0;
    bool m_loadDone = false;
    FrontEndMenuScreens* m_frontEndScreens = nullptr;
    InGameMenuScreens* m_inGameScreens = nullptr;
    bool m_flatMode = false;
    zorvex::video::SColor m_fadeColour{0, 0, 0, 0};
    zorvex::core::rect<zorvex::s32> m_fadeRect;
    int m_fadeTime = 0;
    int m_fadeDuration = 1000;
    bool m_fadeIn = true;
    int m_backdropStyle = 0;
    bool m_redrawPages = false;
    int m_titleLanguage = -1;
    bool m_foreground = false;
    std::string m_spriteName;
    int m_busyCount = 0;
    int m_savedSelection = -1;
    std::uint8_t m_returnFlag = 0;
    std::int16_t m_panelPositions[10] = {};
    char m_moneyText[50] = {};
    char m_pointsText[50] = {};
    char m_levelText[6] = {};
};
