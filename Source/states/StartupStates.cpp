/*
 * Chains the start-up states by asking Game for the next screen from Update: GS_Init goes to
 * kVideo, GS_Video to kStudioLogo and GS_SolvaneLogo to kMenuMainLoad. The two timed states count
 * frame time in m_nElapsed, which Enter resets, and they test it before adding the current frame.
 * GS_SolvaneLogo borrows its sprite from the SpriteManager between Enter and Exit; the other two
 * draw no sprite of their own. A missing driver, game or logo skips just the work that needs it.
 */
#include "states/StartupStates.h"

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "ui/SpriteFont.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

// Black with alpha 0, both buffers.
void ClearScreen() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    driver->setClearColor(zorvex::video::SColor(0, 0, 0, 0));
    driver->clearBuffers(1);
}

} // namespace

// ---- GS_Init ---------------------------------------------------------------------

void GS_Init::Enter() {
    ClearScreen();
    GameState::Enter();
    m_nElapsed = 0;
    if (Application* app = Application::GetInstance()) app->LoadFonts(false);
}

// With 40 ms frames the totals tested are 0, 40, 80 and 120, so the fourth update asks for the
// change. The first update after Enter never does, however long its frame was.
void GS_Init::Update(int dtMs) {
    // The time before this frame decides.
    if (m_nElapsed > 100)
        if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kVideo, true);
    m_nElapsed += dtMs;
}

void GS_Init::Render() {
    GameState::Render();
    ClearScreen();
}

// ---- GS_Video ----------------------------------------------------------------------

void GS_Video::Enter() {
    GameState::Enter();
    ClearScreen();
    // The flag is meant to cover the stay in this state: Exit clears it, so the two calls must
    // remain a pair.
    if (Game* game = Game::GetInstance()) game->SetVideoFlag(true);
}

void GS_Video::Exit(bool leaving) {
    if (Game* game = Game::GetInstance()) game->SetVideoFlag(false);
    GameState::Exit(leaving);
}

void GS_Video::Update(int dtMs) {
    (void)dtMs;
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kStudioLogo, false);
}

void GS_Video::Render() { ClearScreen(); }

// ---- GS_SolvaneLogo -------------------------------------------------------------------

void GS_SolvaneLogo::Enter() {
    GameState::Enter();
    Game* game = Game::GetInstance();
    SpriteManager* sprites = game ? game->GetSpriteManager() : nullptr;
    m_pLogo = nullptr;
    m_fFrameWidth = m_fFrameHeight = 0.0f;
    if (sprites) {
        sprites->LoadSprite(kLogoSprite, "Sprites/solvane_logo.tga", false);
        m_pLogo = sprites->FindSprite(kLogoSprite);
    }
    // Frame 0 covers the whole window whatever its aspect. Without the logo
    // nothing is drawn and the state still times out.
    if (m_pLogo) {
        m_fFrameWidth = static_cast<float>(m_pLogo->GetFrameWidth(0));
        m_fFrameHeight = static_cast<float>(m_pLogo->GetFrameHeight(0));
        // A frame 512 wide in a window 1024 wide gets scale 2. The axes are scaled separately, and
        // a zero size leaves its axis alone, which avoids dividing by zero.
        if (m_fFrameHeight > 0.0f) m_pLogo->SetScaleY(static_cast<float>(g_screenHeight) / m_fFrameHeight);
        if (m_fFrameWidth > 0.0f) m_pLogo->SetScaleX(static_cast<float>(g_screenWidth) / m_fFrameWidth);
    }
    m_nElapsed = 0;
    ClearScreen();
}

void GS_SolvaneLogo::Exit(bool leaving) {
    Game* game = Game::GetInstance();
    if (SpriteManager* sprites = game ? game->GetSpriteManager() : nullptr) sprites->UnloadSprite(kLogoSprite);
    // The sprite was looked up in the manager and has just been unloaded there, so the pointer
    // must not outlive this call; Render tests it before drawing.
    m_pLogo = nullptr;
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
    GameState::Exit(leaving);
}

void GS_SolvaneLogo::Update(int dtMs) {
    if (m_nElapsed > kShowMs)
        if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kMenuMainLoad, false);
    m_nElapsed += dtMs;
}

void GS_SolvaneLogo::Render() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    driver->beginScene2D();
    driver->clearBuffers(1);
    Sprite::ResetDrawSettings();
    if (m_pLogo) m_pLogo->PaintFrame(0, 0, 0, 0, 0, 0, 255);
    Game* game = Game::GetInstance();
    SpriteManager* sprites = game ? game->GetSpriteManager() : nullptr;
    auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite("Sprites/menu_font_sm.bsprite")) : nullptr;
    Application* app = Application::GetInstance();
    TextManager* texts = GetTextManager();
    if (font && app) {
        font->SetColor(zorvex::video::SColor(255, 255, 255, 255));
        const char* text = texts ? texts->GetString(kTextId) : nullptr;
        char wrapped[1024];
        // Wraps to 80% of the virtual width, for example 640 of 800, into the local buffer, whose
        // size is passed along. A missing text is replaced by an empty string, so WrapText never
        // receives null.
        font->WrapText(text ? text : "", wrapped, sizeof wrapped,
                       static_cast<int>(0.8f * static_cast<float>(app->GetVirtualWidth())), ' ');
        font->DrawString(wrapped, app->GetVirtualWidth() / 2,
                         static_cast<int>(0.85f * static_cast<float>(app->GetVirtualHeight())), 17, 255, 0, 0x10000,
                         nullptr);
    }
    driver->endScene2D();
}
