/*
 * Keeps one splash sprite and one animation sprite in a single static state and paints them on
 * request. Init loads both, scales the splash to the screen and leaves drawing switched off, so
 * Start has to come after it. Draw then paints a frame for each call, whether it comes from a
 * loading state or from the physics hook. Unload drops the sprites, after which Draw does nothing
 * until another Init.
 */
#include "ui/LoadingScreen.h"

#include <cstdio>

#include "Physics/Collisions/PhysDefines.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/UiHost.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr const char* kAnimation = "Sprites/loading_anim.bsprite";
constexpr const char* kAnimationTexture = "Sprites/loading_anim.NOMIPMAP.NOPVR.tga";

struct State {
    Sprite* splash = nullptr;
    Sprite* animation = nullptr;
    int frameCounter = 0;
    bool enabled = false;
    int mode = 0;
    char splashName[64] = {};
    char splashTexture[64] = {};
    int splashWidth = 0;
    float splashHeight = 0.0f;
};

State s_state;

// The splash files' language code; empty for the language-neutral splash.
const char* SplashCode(int language) {
    // Languages without a case, such as 0, 6 and 8, share the international splash.
    switch (language) {
    case 1: return "_us";
    case 2: return "_fr";
    case 3: return "_de";
    case 4: return "_sp";
    case 5: return "_it";
    case 7: return "_br";
    case 9: return "_kr";
    default: return "_international";
    }
}

SpriteManager* Sprites() { return SpriteManager::Peek(); }

void DrawForPhysics(bool animate) { LoadingScreen::Draw(0, animate); }

} // namespace

namespace LoadingScreen {

void Init(int mode) {
    s_state.enabled = false;
    s_state.mode = mode;
    // The animation starts again from its first frame at each set-up.
    s_state.frameCounter = 0;
    // Long physics builds redraw the screen through this hook.
    GetPhysHooks().drawLoadingScreen = &DrawForPhysics;
    SpriteManager* sprites = Sprites();
    if (sprites) {
        sprites->LoadSprite(kAnimation, kAnimationTexture, false);
        s_state.animation = sprites->FindSprite(kAnimation);
    }
    const bool wide = uihost::ScreenAspectClass() != 0;
    const TextManager* texts = GetTextManager();
    // With no text manager the language counts as 0, which selects the international splash.
    const char* code = mode == 1 ? "" : SplashCode(texts ? texts->GetLanguage() : 0);
    const char* aspect = wide ? "" : "43";
    // Mode 0 with language 2 on a screen of aspect class 0 gives "Sprites/splash_fr43.bsprite";
    // mode 1 on another aspect class gives "Sprites/splash.bsprite". The longest texture name has
    // 43 characters and fits the 64-byte buffer.
    std::snprintf(s_state.splashName, sizeof s_state.splashName, "Sprites/splash%s%s.bsprite", code, aspect);
    std::snprintf(s_state.splashTexture, sizeof s_state.splashTexture, "Sprites/splash%s%s.NOMIPMAP.tga", code,
                  aspect);
    // Cleared first, so that a splash from an earlier set-up can't remain when there is no sprite
    // manager.
    s_state.splash = nullptr;
    if (sprites) {
        sprites->LoadSprite(s_state.splashName, s_state.splashTexture, false);
        s_state.splash = sprites->FindSprite(s_state.splashName);
    }
    if (s_state.splash) {
        s_state.splashWidth = s_state.splash->GetFrameWidth(0);
        s_state.splashHeight = static_cast<float>(s_state.splash->GetFrameHeight(0));
        // A splash without a size is not drawn.
        if (s_state.splashWidth > 0 && s_state.splashHeight > 0.0f) {
            // The two axes are scaled separately, so the picture fills the screen even if its
            // proportions differ: a splash 320 high on a screen 640 high gets a Y scale of 2.
            s_state.splash->SetScaleY(static_cast<float>(uihost::ScreenHeight()) / s_state.splashHeight);
            s_state.splash->SetScaleX(static_cast<float>(uihost::ScreenWidth()) /
                                      static_cast<float>(s_state.splashWidth));
        } else {
            s_state.splash = nullptr;
        }
    }
    if (zorvex::video::IVideoDriver* driver = uihost::VideoDriver())
        driver->setClearColor(zorvex::video::SColor(0, 0, 0, 0));
}

void Start() { s_state.enabled = true; }

void Stop() { s_state.enabled = false; }

void Draw(int, bool withAnimation) {
    // The physics hook stays installed after Stop and Unload, so late calls have to end here,
    // before the driver is touched.
    if (!s_state.enabled || uihost::IsPaused() || !s_state.splash) return;
    zorvex::video::IVideoDriver* driver = uihost::VideoDriver();
    Sprite::ResetDrawSettings();
    if (driver) {
        driver->beginScene2D();
        driver->clearBuffers(1);
    }
    s_state.splash->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    if (withAnimation && s_state.animation && s_state.animation->GetFrameCount() > 0) {
        // The offset grows with the UI scale: a virtual height of 640 at scale 2 gives y = 640 -
        // 34 = 606.
        const int y = static_cast<int>(static_cast<float>(uihost::VirtualHeight()) + -17.0f * uihost::UiScale());
        s_state.animation->PaintFrame(s_state.frameCounter % s_state.animation->GetFrameCount(), 0, y, 0, 0, 0, 255);
    }
    // Counts painted frames, not time, so the animation moves one frame per draw: with 5 animation
    // frames, count 13 shows frame 3.
    ++s_state.frameCounter;
    if (driver) driver->endScene2D();
}

void Unload() {
    if (SpriteManager* sprites = Sprites()) {
        sprites->UnloadSprite(kAnimation);
        sprites->UnloadSprite(s_state.splashName);
    }
    // Comes after the unloading, so that resources the sprites have just given up can be released
    // too.
    if (zorvex::video::IVideoDriver* driver = uihost::VideoDriver()) driver->releaseUnusedResources();
    s_state.splash = nullptr;
    s_state.animation = nullptr;
}

const char* GetSplashName() { return s_state.splashName; }
int GetFrameCounter() { return s_state.frameCounter; }

} // namespace LoadingScreen
