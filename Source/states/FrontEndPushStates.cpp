/*
 * Runs the about page, the controls menu and the connection-lost notice, which extend the base
 * state's Enter, Update and Exit with their own pages and buttons. The controls menu also watches
 * the online lobby through WatchClosedLobby, which takes over the frame while its message is up.
 * The notice freezes the scene and pauses the sounds on Enter and undoes both on Exit, while its
 * Update ends the multiplayer session once the player confirms.
 */
#include "states/FrontEndPushStates.h"

#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "menus/MenuScrollText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "states/FrontEndAccess.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "world/GameScene.h"
#include "world/SlowMotion.h"
#include "zorvex/video/IVideoDriver.h"

using namespace frontend;

namespace {

constexpr int kBackSound = 330;
constexpr int kPauseSound = 339;
constexpr int kKorean = 9;
constexpr int kLobbyClosed = 3;
constexpr int kLobbyClosedMessage = 0x5004A;
constexpr int kMessageBoxPage = 38;

CLobbySkin* Lobby() {
    OnlineServices* online = GetOnlineServices();
    return online ? online->m_lobbySkin : nullptr;
}

void ChangeScreen(int screen) {
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screen, false);
}

void FreezeScene(bool frozen) {
    Game* game = Game::GetInstance();
    if (GameScene* scene = game ? game->GetScene() : nullptr) scene->SetFrozen(frozen);
}

} // namespace

// ---- about ----

void GS_About::Enter() {
    GameState::Enter();
    if (FrontEndMenuScreens* screens = FrontScreens())
        if (screens->m_aboutCredits) screens->m_aboutCredits->Init();
    // Null unless the Korean sprite is loaded below; Render draws the table only when this is set,
    // so other languages show just the credits text.
    m_pKoreanTable = nullptr;
    TextManager* texts = GetTextManager();
    SpriteManager* sprites = SpriteManager::Peek();
    if (texts && sprites && texts->GetLanguage() == kKorean) {
        sprites->LoadSprite(kKoreanTable, kKoreanTableTexture, false);
        m_pKoreanTable = sprites->FindSprite(kKoreanTable);
    }
}

void GS_About::Update(int dtMs) {
    GameState::Update(dtMs);
    const bool back = BackReleased();
    if (back) PlaySound(kBackSound);
    FrontEndMenuScreens* screens = FrontScreens();
    if (back || (screens && Clicked(screens->m_aboutBack))) {
        GotoPage(-1);
        ChangeState(screenid::kMenuMainBack);
    }
}

void GS_About::Render() {
    GameState::Render();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    Application* app = Application::GetInstance();
    if (!m_pKoreanTable || !driver || !app) return;
    driver->beginScene2D();
    m_pKoreanTable->PaintFrame(0, app->GetVirtualWidth(), 0, 0, 0, 0, 255);
    driver->endScene2D();
}

void GS_About::Exit(bool leaving) {
    // Unloaded by name: the sprite manager ignores a name it never loaded.
    if (SpriteManager* sprites = SpriteManager::Peek()) sprites->UnloadSprite(kKoreanTable);
    // The sprite was unloaded above, so the pointer must not outlive it.
    m_pKoreanTable = nullptr;
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
    GameState::Exit(leaving);
}

// ---- controls menu ----

void GS_Controls::Enter() {
    GameState::Enter();
    m_bOnlineErrorShown = false;
}

bool WatchClosedLobby(bool& shown, bool dismiss, bool resetCounter) {
    MpManager* mp = MpManager::GetInstance();
    // Outside online play nothing is watched and the caller carries on with its frame.
    if (!mp || !mp->m_bOnlineMode) return false;
    GameState::CheckOnlineConnection();
    CLobbySkin* lobby = Lobby();
    MenuManager* menus = Menus();
    FrontEndMenuScreens* screens = FrontScreens();
    // `shown` acts as a latch: the lobby may go on reporting itself closed, but the message is set
    // up once. The caller owns the flag and must clear it on entering, as GS_Controls::Enter does.
    if (!shown && lobby && lobby->GetLobbyState() == kLobbyClosed) {
        if (screens && screens->m_messageBoxText) screens->m_messageBoxText->SetStringId(kLobbyClosedMessage);
        if (menus) {
            menus->ProcessCommands();
            menus->ChangeScreen(kMessageBoxPage);
        }
        shown = true;
    }
    if (!shown) return false;
    // Reached in the same call that raises the message, so a `dismiss` passed in that frame
    // already closes it.
    if ((screens && Clicked(screens->m_messageBoxBack)) || dismiss) {
        if (resetCounter)
            if (Application* app = Application::GetInstance()) app->ResetElapsedCounter();
        g_invitation.state = 0;
        mp->m_bReturnToLobby = false;
        // The room's mode as it was before the lobby is left.
        const bool created = lobby && lobby->GetRoomMode() == kRoomCreated;
        if (lobby) {
            lobby->SetLobbyState(kLobbyLeaving, kLobbyIdle);
            lobby->LeaveLobby();
        }
        if (menus) {
            // Two steps back: one for the message page, one for the page that was under it.
            menus->GoBack();
            menus->GoBack();
        }
        ChangeState(created ? screenid::kCreateDetails : screenid::kOnlineSelectCondition);
    }
    return true;
}

// With `dismiss` false the back key does not close the message here; only its button does.
bool GS_Controls::WatchLobby() { return WatchClosedLobby(m_bOnlineErrorShown, false, false); }

void GS_Controls::Back() {
    // Starts the back key's wait anew, so another press counts only after more than kBackDelayMs.
    if (Application* app = Application::GetInstance()) app->ResetElapsedCounter();
    MenuManager* menus = Menus();
    // The way back depends on the page the menu was opened from. Without a menu manager the value
    // is -1 and the default case does nothing, so the cases below may use `menus` unchecked.
    switch (menus ? menus->GetPreviousPageId() : -1) {
    case 11:
        GotoPage(-1);
        ChangeState(screenid::kMenuMainBack);
        break;
    case 12:
    case 13:
    // 15 and 16 are the keyboard and gamepad pages that Update opens; with one of them as the
    // previous page, Back leads to the options as it does for 12 and 13.
    case 15:
    case 16:
        GotoPage(11);
        ChangeScreen(screenid::kOptions);
        break;
    case 32:
        menus->GoBack();
        ChangeState(screenid::kOnlineLobbyRoom);
        break;
    case 43:
        menus->GoBack();
        ChangeState(screenid::kLocalGameRoom);
        break;
    default:
        break;
    }
}

void GS_Controls::Update(int dtMs) {
    GameState::Update(dtMs);
    Application* app = Application::GetInstance();
    if (app) app->AddElapsed(dtMs);
    // While the message is up the buttons and the back key of this page are not looked at.
    if (WatchLobby()) return;
    const bool back = BackReleased();
    if (back) PlaySound(kBackSound);
    FrontEndMenuScreens* screens = FrontScreens();
    // The on-screen button works at once, while the back key needs a counter above 500 ms. With no
    // screens the key alone still works.
    if ((screens && Clicked(screens->m_controlsBack)) ||
        (back && app && app->GetElapsedCounter() > kBackDelayMs))
        Back();
    if (!screens) return;
    if (Activated(screens->m_controlsKeyboard)) {
        GotoPage(15);
        ChangeScreen(screenid::kControlsKeyboard);
    }
    if (Activated(screens->m_controlsGamepad)) {
        GotoPage(16);
        ChangeScreen(screenid::kControlsGamepad);
    }
}

// ---- connection lost ----

void GS_ConnectionLost::Enter() {
    GameState::Enter();
    // Comes after the base Enter, which may load or release the scene, so that the flag lands on
    // the scene in place.
    FreezeScene(true);
    if (SoundManager* sound = SoundManager::Peek()) {
        // Pausing first keeps the notice's own sound, started next, out of the pause.
        sound->PauseAllSounds(0.0f);
        sound->PlaySound2D(kPauseSound, 0.0f);
    }
    MpManager* mp = MpManager::GetInstance();
    // A local game has no lobby to leave; its connection is closed in Update.
    if (!mp || !mp->m_bOnlineMode) return;
    if (CLobbySkin* lobby = Lobby()) {
        lobby->SetLobbyState(kLobbyLeaving, kLobbyIdle);
        lobby->LeaveLobby();
    }
    mp->m_bOnlineMode = false;
    mp->m_bReturnToLobby = false;
}

void GS_ConnectionLost::Update(int dtMs) {
    GameState::Update(dtMs);
    const bool back = BackReleased();
    if (back) PlaySound(kBackSound);
    InGameMenuScreens* screens = InGameScreens();
    // Either the back key or the OK button confirms; until then the notice stays up and the
    // connection is left as it is.
    if (!back && !(screens && Activated(screens->m_messageOk))) return;
    GotoPage(-1);
    StopSlowMotion();
    if (Game* game = Game::GetInstance()) game->ReturnToScreen(screenid::kMenuMainLoad);
    if (MpManager* mp = MpManager::GetInstance()) mp->MP_Disconnect();
}

void GS_ConnectionLost::Exit(bool leaving) {
    // The scene is released from its freeze before the base Exit, which may unload it.
    FreezeScene(false);
    GameState::Exit(leaving);
    if (SoundManager* sound = SoundManager::Peek()) sound->ResumeAllSounds(0.0f);
}
