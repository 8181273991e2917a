/*
 * Prepares the main menu behind the loading splash and decides whether the title screen comes
 * first. Enter ends what a race left behind, Update then loads the scene over several frames and
 * the sounds after it, and finally either waits on the title or changes to the main menu.
 * m_bLoading and m_bWaitingForTouch carry these phases; a release ends the waiting in OnTouch.
 * Exit restores the sound and frees what the loading used.
 */
#include "states/MenuMainLoadState.h"

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "Memory/Memory.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "profile/Settings.h"
#include "sound/SoundManager.h"
#include "states/RaceStates.h"
#include "states/States.h"
#include "ui/LoadingScreen.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "world/GameScene.h"
#include "world/RewindManager.h"
#include "zorvex/video/IVideoDriver.h"


void GS_MenuMain_Load::Enter() {
    SoundManager* sound = SoundManager::Peek();
    if (sound) ForLoadingBuses([sound](int bus) { sound->SetGroupGain(bus, 0.0f); });
    if (MpRaceManager* mp = GetRaceManager(); mp && mp->IsMultiplayer()) mp->MP_Disconnect();
    if (RewindManager* rewind = RewindManager::Peek()) rewind->SetFrozen(false);
    m_bLoading = true;
    m_nLoadStep = 0;
    Game* game = Game::GetInstance();
    // After a drag race the control settings it forced go back to those the
    // race loading found.
    Settings* settings = game ? game->GetSettings() : nullptr;
    if (game && settings && game->GetRaceType() == ERACETYPE_DRAG)
        if (const GS_Race_Load* raceLoad = GetRaceLoadState()) {
            settings->SetInt(0, raceLoad->m_nSavedControlSetting0);
            settings->SetInt(1, raceLoad->m_nSavedControlSetting1);
        }
    // Cleared before the base Enter, because the check after it relies on OnSceneCreated having
    // set the pointer anew. A pointer left from an earlier visit would look like a scene that
    // still has to be loaded.
    m_pScene = nullptr;
    GameState::Enter();
    // A garage scene kept from the previous screen is already loaded.
    if (!m_pScene) m_bLoading = false;
    LoadingScreen::Init(0);
    LoadingScreen::Start();
}

void GS_MenuMain_Load::OnSceneCreated() {
    GameState::OnSceneCreated();
    Game* game = Game::GetInstance();
    m_pScene = game ? game->GetScene() : nullptr;
}

void GS_MenuMain_Load::Update(int dtMs) {
    if (m_bLoading) {
        // Load is called once per Update and returns false while work remains, so the splash can
        // be drawn between steps. This class only resets m_nLoadStep and never advances it.
        if (m_pScene && !m_pScene->Load(m_nLoadStep)) {
            // A step's freed blocks go back before the next step: after a
            // race they fall into the holes the race scene left, and would
            // otherwise stay resident beside every later step's.
            ReleaseFreeHeapPages();
            return;
        }
        LoadMenuSounds();
        m_bLoading = false;
        return;
    }
    Game* game = Game::GetInstance();
    const bool titlePassed = game && game->IsTitlePassed();
    // True only in the first Update after loading, since the waiting flag is set just below; the
    // music is therefore not restarted on each frame of the title.
    if (!titlePassed && !m_bWaitingForTouch) {
        if (SoundManager* sound = SoundManager::Peek()) {
            sound->PlayMusic(kMenuMusic, 0.1f);
            sound->SetMusicPlaying(true, 0.1f);
            // Bus 1 gets its gain back already here, as Exit restores the loading buses only once
            // the title is over.
            sound->RestoreGroupGain(1);
        }
    }
    // The title is shown only while no invitation is under way: a state other than 0 leads
    // straight to the main menu, even if the title is already waiting.
    if (g_invitation.state == 0 && (!titlePassed || m_bWaitingForTouch))
        m_bWaitingForTouch = true;
    else if (game)
        game->ChangeScreen(screenid::kMenuMain, false);
    m_nElapsed += static_cast<std::uint32_t>(dtMs);
}

void GS_MenuMain_Load::LoadMenuSounds() {
    SoundManager* sound = SoundManager::Peek();
    if (!sound) return;
    // The list must hold the title's release sound, 341, and the one below the menu music, 575, as
    // this state plays both itself.
    for (int uid : {330, 331, 333, 335, 336, 337, 338, 340, 341, 347, 348, 359, 407, 408}) sound->LoadSound(uid);
    sound->LoadEventSounds(41);
    for (int uid : {575, 576, 587}) sound->LoadSound(uid);
}

void GS_MenuMain_Load::Render() {
    LoadingScreen::Draw(0, !m_bWaitingForTouch);
    if (!m_bWaitingForTouch) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    driver->beginScene2D();
    Game* game = Game::GetInstance();
    SpriteManager* sprites = game ? game->GetSpriteManager() : nullptr;
    auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite("Sprites/menu_font_medium.bsprite")) : nullptr;
    Application* app = Application::GetInstance();
    if (font && app) {
        font->SetColor(zorvex::video::SColor(255, 255, 255, 255));
        TextManager* texts = GetTextManager();
        const char* text = texts ? texts->GetString(kTitleTextId) : nullptr;
        font->DrawString(text ? text : "", app->GetVirtualWidth() / 2,
                         static_cast<int>(0.95f * static_cast<float>(app->GetVirtualHeight())), 17,
                         TitleOpacity(m_nElapsed), 0, 0x10000, nullptr);
    }
    // Reached with or without a font, so that the scene begun above is ended in either case.
    driver->endScene2D();
}

void GS_MenuMain_Load::OnTouch(int type, int, int, int) {
    if (type != 2 || !m_bWaitingForTouch) return;
    if (SoundManager* sound = SoundManager::Peek()) {
        const zorvex::core::vector3df origin(0.0f, 0.0f, 0.0f);
        sound->PlaySound(kTitleSound, &origin, 0.0f, 1.0f, 10.0f);
    }
    // The flag is cleared at the first release, so a second one before the screen changes is
    // ignored. SetTitlePassed makes later visits go to the menu without the title.
    m_bWaitingForTouch = false;
    Game* game = Game::GetInstance();
    if (!game) return;
    game->SetTitlePassed(true);
    game->ChangeScreen(screenid::kMenuMain, false);
}

void GS_MenuMain_Load::Exit(bool leaving) {
    if (SoundManager* sound = SoundManager::Peek()) ForLoadingBuses([sound](int bus) { sound->RestoreGroupGain(bus); });
    LoadingScreen::Stop();
    LoadingScreen::Unload();
    // Comes after the splash is unloaded, so that whatever only the splash still held can count as
    // unused.
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
    // The loading's own blocks (read archives, decoded pictures) were freed
    // into the holes the unloaded scene left: their pages go back too.
    ReleaseFreeHeapPages();
    GameState::Exit(leaving);
}
