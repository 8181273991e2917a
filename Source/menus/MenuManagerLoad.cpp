// Building the menus one step a frame, and taking them down again.
#include "application/Application.h"
#include "application/Game.h"
#include "states/MenuMainState.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "render/MrtPostEffect.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {
SpriteManager* Sprites() {
    Game* game = Game::GetInstance();
    return game ? game->GetSpriteManager() : nullptr;
}

void BuildScreens(MenuManager& menus, bool inGame) {
    if (inGame) {
        InGameMenuScreens* screens = menus.GetInGameScreens();
        if (!screens) return;
        // The ids are not in numeric order: 10 is built before 8 and 9. In the front end below, 38
        // is likewise built before 37.
        for (int id : {1, 2, 3, 4, 5, 6, 7, 10, 8, 9, 11, 12, 13}) screens->Build(id);
        screens->CreateSlotModels();
        return;
    }
    FrontEndMenuScreens* screens = menus.GetScreenContainer();
    if (!screens) return;
    for (int id = 1; id <= 36; ++id) screens->Build(id);
    screens->Build(38);
    screens->Build(37);
    for (int id = 39; id <= 46; ++id) screens->Build(id);
    // Needs sprite set 0, which LoadStep loads one step earlier; without it the panels would keep
    // their old positions.
    menus.LayoutPanels();
    screens->Finish();
}
} // namespace

void MenuManager::SetInGame(bool inGame) {
    // LoadStep does not read the mode stored here but takes its own argument, so both have to be
    // given the same value.
    if (Application* app = Application::GetInstance()) app->LoadFonts(inGame);
    m_flatMode = inGame;
    ResetLoadSteps();
}

// Does one step per call and returns true only on the call after the last step. Counted from step
// 0, calls for steps 0 to 20 return false and the next returns true; numbers without a case still
// use up a call. Several steps depend on inGame, so it must stay the same for the whole run.
bool MenuManager::LoadStep(bool inGame) {
    if (m_loadDone) return true;
    switch (m_loadStep) {
    case 0: {
        const std::uint8_t scaling = Sprite::GetLayoutScaleSwitch();
        Sprite::SetLayoutScaleSwitch(0);
        Sprite::SetLayoutScaleSwitch(scaling);
        break;
    }
    case 7:
        m_multiplayerChoice = 0;
        break;
    case 8:
        if (inGame) {
            // Made only when absent, so a repeated load keeps the existing screens.
            if (!m_inGameScreens) m_inGameScreens = new InGameMenuScreens();
        } else if (!m_frontEndScreens) {
            m_frontEndScreens = new FrontEndMenuScreens();
        }
        break;
    case 11: {
        TextManager* texts = GetTextManager();
        // Set before the names are built, so that the title's sprite and texture names agree and
        // UpdateLanguageSprites sees nothing to reload.
        m_titleLanguage = texts ? texts->GetLanguage() : 0;
        SpriteManager* sprites = Sprites();
        std::string sprite;
        std::string texture;
        for (int row = 0; row < kSpriteSetCount && sprites; ++row) {
            if (!IsSpriteSetEnabled(row) || IsSpriteSetInGame(row) != inGame) continue;
            GetSpriteSetName(sprite, row);
            GetSpriteSetTextureName(texture, row);
            sprites->LoadSprite(sprite.c_str(), texture.c_str(), false);
        }
        break;
    }
    case 12:
        // Needs the screens object from step 8 and the sprites from step 11.
        BuildScreens(*this, inGame);
        break;
    case 16:
        // The empty check keeps a second load from growing the pool beyond kPoolSize.
        if (!inGame && m_renderTargets.empty())
            for (int i = 0; i < kPoolSize; ++i)
                m_renderTargets.push_back(new MrtPostEffect(m_renderTargetWidth, m_renderTargetHeight, false));
        break;
    case 17:
        if (!inGame && m_quads.empty()) {
            zorvex::scene::CSceneManager* scene = uihost::SceneManager();
            zorvex::scene::ISceneNode* root = scene ? scene->getRootSceneNode() : nullptr;
            for (int i = 0; i < kPoolSize && root; ++i) {
                auto* quad = new MenuQuadSceneNode(root);
                quad->SetDepthTest(false);
                m_quads.push_back(quad);
                // Both lists hold the same quads; UnloadAll releases them through m_quads alone.
                m_quadsInDrawOrder.push_back(quad);
            }
        }
        break;
    case 18:
        // Runs once the screens, render targets and quads have had their steps.
        for (MenuPage* page : m_pages) page->Init();
        for (MenuOverlay* overlay : m_overlays) overlay->Init();
        break;
    case 20:
        m_loadDone = true;
        break;
    default:
        break;
    }
    ++m_loadStep;
    return false;
}

void MenuManager::DestroyModels() {
    // The list owns its models, so nothing else may delete a model in it or use one after this.
    for (MenuModel* model : m_anchors) delete model;
    m_anchors.clear();
}

void MenuManager::UnloadAll() {
    m_stack.clear();
    for (MenuPage* page : m_pages) delete page;
    m_pages.clear();
    for (MrtPostEffect* target : m_renderTargets) delete target;
    m_renderTargets.clear();
    for (MenuQuadSceneNode* quad : m_quads) {
        // Taken out of the scene first, then the reference held since creation is given up.
        quad->remove();
        quad->drop();
    }
    m_quads.clear();
    m_quadsInDrawOrder.clear();
    for (MenuOverlay* overlay : m_overlays) delete overlay;
    m_overlays.clear();
    DestroyModels();
    SpriteManager* sprites = Sprites();
    if (sprites) sprites->ResetFontSettings();
    std::string name;
    // Goes through the rows of both modes, so the caller need not say which one was loaded.
    for (int row = 0; row < kSpriteSetCount && sprites; ++row) {
        GetSpriteSetName(name, row);
        sprites->UnloadSprite(name.c_str());
    }
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
    // Reset only after the loop, which needs the old value to name the loaded title.
    m_titleLanguage = -1;
    if (Application* app = Application::GetInstance()) {
        app->UnloadFont("Sprites/menu_font_big.bsprite");
        app->UnloadFont("Sprites/menu_font_currency.bsprite");
    }
    delete m_frontEndScreens;
    // Cleared so that step 8 of a later load makes new screens.
    m_frontEndScreens = nullptr;
    delete m_inGameScreens;
    m_inGameScreens = nullptr;
    m_commands.clear();
}
