// A main-menu frame on the OpenGL driver (offscreen Mesa): the page drawn
// into its render target, the overlay's sprites, the title and the money
// panel, against the floor: the same page's widgets drawn straight onto the
// screen. The
// running game over layout sheets, at 960 x 640.
//
// And a reload of the front-end menus as a language change does it (every
// page, overlay and sprite set unloaded, then the 22 loading steps building
// all 46 screens) on the recording driver over the sample data, against the
// floor: the same six sprite sets unloaded and loaded alone.
#include <benchmark/benchmark.h>

#include <string>

#include "application/Game.h"
#include "ui/SpriteManager.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "render/RaceSceneManager.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GLKitOptions.h"
#include "support/game/GameTestKit.h"
#include "support/game/MainMenuScene.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;

using zorvex::core::vector3df;

// The game with the front-end menus started on the main menu, shared by
// both benchmarks.
struct MainMenuScene {
    MainMenuScene() {
        window = testsupport::CreateHiddenGLWindow(kWidth, kHeight);
        if (!window || !kit.Start(gametest::GLKitOptions(window, kWidth, kHeight))) return;
        smgr = GetRaceSceneManager();
        if (!smgr) return;
        auto* camera = new zorvex::scene::CCameraSceneNode(-1, vector3df(0, 0, -10), vector3df(0, 0, 50));
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setAspect(float(kWidth) / kHeight);
        camera->setZNear(1.f);
        camera->setZFar(301.f);
        smgr->setActiveCamera(camera);
        menus = kit.game().CreateMenuManager();
        gametest::WriteFrontEndLayoutSheets(*menus, kit.resources());
        gametest::AddMenuSlotDummies(*smgr->getRootSceneNode());
        menus->SetInGame(false);
        while (!menus->LoadStep(false)) {
        }
        if (FrontEndMenuScreens* screens = menus->GetScreenContainer()) screens->AttachSlotsToScene();
        menus->Start(true);
        menus->Update(16, true);
        page = menus->FindPage(5);
    }
    ~MainMenuScene() {
        kit.Stop();
        if (window) platform::DestroyWindow(window);
    }
    bool Ready() const { return page && page->GetRenderTarget(); }

    platform::Window* window = nullptr;
    gametest::GameKit kit;
    RaceSceneManager* smgr = nullptr;
    MenuManager* menus = nullptr;
    MenuPage* page = nullptr;
};

MainMenuScene& Scene() {
    static MainMenuScene scene;
    return scene;
}

void BM_MainMenuFrame(benchmark::State& state) {
    MainMenuScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("no OpenGL main menu");
        return;
    }
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    for (auto _ : state) {
        driver->beginScene();
        driver->clearBuffers(3);
        scene.menus->Render();
        driver->endScene();
    }
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMicrosecond);

void BM_FlatPageFloor(benchmark::State& state) {
    MainMenuScene& scene = Scene();
    if (!scene.Ready()) {
        state.SkipWithError("no OpenGL main menu");
        return;
    }
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    for (auto _ : state) {
        driver->beginScene();
        driver->clearBuffers(3);
        driver->beginScene2D();
        for (MenuItem* child : scene.page->GetChildren()) child->Draw();
        driver->endScene2D();
        driver->endScene();
    }
}
BENCHMARK(BM_FlatPageFloor)->Unit(benchmark::kMicrosecond);

// The game on the recording driver over the sample data, its front-end
// menus loaded once.
struct FrontEndMenus {
    FrontEndMenus() {
        if (!kit.Start()) return;
        menus = kit.game().CreateMenuManager();
        Load();
    }
    ~FrontEndMenus() { kit.Stop(); }
    void Load() {
        menus->SetInGame(false);
        while (!menus->LoadStep(false)) {
        }
    }
    bool Ready() const { return menus && menus->GetScreenContainer() && menus->GetPages().size() == 46; }

    gametest::GameKit kit;
    MenuManager* menus = nullptr;
};

FrontEndMenus& Menus() {
    static FrontEndMenus menus;
    return menus;
}

void BM_FrontEndReload(benchmark::State& state) {
    FrontEndMenus& scene = Menus();
    if (!scene.Ready()) {
        state.SkipWithError("no front-end menus");
        return;
    }
    int steps = 0;
    for (auto _ : state) {
        // The language's fonts are the language state's to reload.
        scene.menus->UnloadAll();
        scene.menus->ResetLoadSteps();
        steps = 1;
        while (!scene.menus->LoadStep(false)) ++steps;
    }
    state.counters["steps"] = steps;
    state.counters["pages"] = static_cast<double>(scene.menus->GetPages().size());
}
BENCHMARK(BM_FrontEndReload)->Unit(benchmark::kMillisecond);

void BM_FrontEndSpriteSetsFloor(benchmark::State& state) {
    FrontEndMenus& scene = Menus();
    SpriteManager* sprites = scene.kit.game().GetSpriteManager();
    if (!scene.Ready() || !sprites) {
        state.SkipWithError("no front-end menus");
        return;
    }
    std::string sprite;
    std::string texture;
    for (auto _ : state) {
        for (int row = 0; row < MenuManager::kSpriteSetCount; ++row) {
            if (!MenuManager::IsSpriteSetEnabled(row) || MenuManager::IsSpriteSetInGame(row)) continue;
            scene.menus->GetSpriteSetName(sprite, row);
            scene.menus->GetSpriteSetTextureName(texture, row);
            sprites->UnloadSprite(sprite.c_str());
            sprites->LoadSprite(sprite.c_str(), texture.c_str(), false);
        }
    }
}
BENCHMARK(BM_FrontEndSpriteSetsFloor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
