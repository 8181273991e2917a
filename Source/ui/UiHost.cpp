/*
 * Each function looks up its source again on every call and stores nothing, so callers may ask
 * before a game exists and get a neutral answer. The pointer lookups run from the game to its
 * device and file system, or to its scene manager and video driver, and a missing link ends the
 * chain with null. Scales, height and language fall back to fixed numbers instead.
 */
#include "ui/UiHost.h"

#include "application/Application.h"
#include "application/Game.h"
#include "application/GraphicsQuality.h"
#include "application/ShellCalls.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "zorvex/IDevice.h"
#include "zorvex/scene/CSceneManager.h"

namespace uihost {

// The result is a bare pointer taken out of the device's smart pointer, so the caller does not own
// it.
zorvex::io::IFileSystem* FileSystem() {
    Game* game = Game::GetInstance();
    zorvex::IDevice* device = game ? game->GetDevice() : nullptr;
    return device ? device->getFileSystem().get() : nullptr;
}

zorvex::scene::CSceneManager* SceneManager() {
    Game* game = Game::GetInstance();
    // The device's scene manager is always the engine's CSceneManager.
    return game ? static_cast<zorvex::scene::CSceneManager*>(game->GetSceneManager()) : nullptr;
}

zorvex::video::IVideoDriver* VideoDriver() {
    zorvex::scene::CSceneManager* scene = SceneManager();
    return scene ? scene->getVideoDriver() : nullptr;
}

float ScaleX() {
    Application* app = Application::GetInstance();
    return app ? app->GetScaleX() : 1.0f;
}

float ScaleY() {
    Application* app = Application::GetInstance();
    return app ? app->GetScaleY() : 1.0f;
}

float UiScale() {
    Application* app = Application::GetInstance();
    return app ? app->GetScale() : 1.0f;
}

int ScreenWidth() { return g_screenWidth; }
int ScreenHeight() { return g_screenHeight; }
bool IsIntelGpu() { return g_isIntelGpu; }

// 640 is also the height the HUD falls back to, so both lay out alike without an application.
int VirtualHeight() {
    Application* app = Application::GetInstance();
    return app ? app->GetVirtualHeight() : 640;
}

bool IsPaused() {
    Application* app = Application::GetInstance();
    return app && app->IsPaused();
}

int ScreenAspectClass() { return shell::GetScreenAspectClass(); }

int Language() {
    const TextManager* texts = GetTextManager();
    return texts ? texts->GetLanguage() : 1;
}

const Sprite* CurrencyFont() {
    const SpriteManager* sprites = SpriteManager::Peek();
    return sprites ? sprites->GetSprite("Sprites/menu_font_currency.bsprite") : nullptr;
}

// A null name comes back as null without reaching the application.
const char* FontForLanguage(const char* name) {
    Application* app = Application::GetInstance();
    return app && name ? app->GetFontForLanguage(name) : name;
}

} // namespace uihost
