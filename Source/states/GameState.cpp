/*
 * Gives the game's states their common life cycle: the current screen row names a scene and a
 * handler, and Refresh brings both into place. Update then runs the handler between the scene's
 * two update steps, followed by animation, rewind recording and menus, and Render and the input
 * methods pass on to the same parts. The name of the loaded scene is shared between states, so a
 * scene survives a change of screen when the next row asks for the same one. The connection checks
 * at the end lead to error screens.
 */
#include "menuscreens/FrontEndMenuScreens.h"
#include "states/GameState.h"

#include <cstdio>
#include <cstring>

#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "menus/MenuScrollText.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/GameStateHandler.h"
#include "world/GameScene.h"
#include "world/RewindManager.h"
#include "zorvex/IEventReceiver.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

// The states whose menus are not run by the base (the race draws its own HUD,
// the pairing screen its own page).
bool MenusRunFor(const GameState* state) {
    return !state || !(state->IsNamed("GS_Race") || state->IsNamed("GS_Tutorial") ||
                       state->IsNamed("GS_MPLocalBTPair"));
}

bool IsRaceOrTutorial(const GameState* state) {
    return state && (state->IsNamed("GS_Race") || state->IsNamed("GS_Tutorial"));
}

// Menu decisions go by the game's current state, which need not be the object whose method is
// running.
GameState* CurrentState() {
    Game* game = Game::GetInstance();
    return game ? game->GetCurrentState() : nullptr;
}

const ScreenInfo* CurrentRow() { return GetCurrentScreenRow(); }

const char* RowSceneName() {
    // A missing row or a null name becomes kNoSceneName, so the strcmp calls further down never
    // get a null pointer.
    const ScreenInfo* row = CurrentRow();
    return row && row->sceneName ? row->sceneName : kNoSceneName;
}

// Key bits that a refresh replays, paired with the key-binding actions that
// raise them.
constexpr std::uint32_t kReplayedBits[6] = {keybits::kAccelerate,  keybits::kSteerLeft,  keybits::kSteerRight,
                                            keybits::kAccelerate2, keybits::kSteerLeft2, keybits::kSteerRight2};
// Entry i belongs to entry i of kReplayedBits: steer left, for example, pairs with action 2.
// Change the order of both or neither.
constexpr int kReplayedActions[6] = {0, 2, 3, 12, 14, 15};

// The message page's text and the page itself, shown before an error screen.
void ShowMenuMessage(int textId, bool replacePage) {
    Game* game = Game::GetInstance();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    if (!menus) return;
    if (FrontEndMenuScreens* screens = menus->GetScreenContainer())
        if (screens->m_messageBoxText) screens->m_messageBoxText->SetStringId(textId);
    // The text is set before the page comes up. Without a menu manager nothing is shown, but the
    // callers still move to their error screen.
    menus->ProcessCommands();
    if (replacePage)
        menus->ChangeScreen(38);
    else
        menus->GotoScreen(38);
}

} // namespace

zorvex::video::SColor PerformanceOverlayColour(std::uint32_t primitives, std::uint32_t drawCalls) {
    // A draw call weighs as much as 200 primitives: 8000 primitives in 50 calls give 8000 + 10000
    // = 18000, which is magenta. Red starts at 20000. The sum is 64 bits wide so large counts
    // cannot wrap round to green.
    const std::uint64_t load = static_cast<std::uint64_t>(primitives) + 200ull * drawCalls;
    if (load > 19999) return zorvex::video::SColor(255, 255, 0, 0);
    if (load > 11999) return zorvex::video::SColor(255, 255, 0, 255);
    return zorvex::video::SColor(255, 0, 255, 0);
}

bool GameState::IsNamed(const char* name) const { return name && std::strcmp(GetName(), name) == 0; }

void GameState::Enter() {
    // Exit stops the handler but keeps the pointer. Clearing it here makes Refresh treat even the
    // same handler as new and start it, without stopping it a second time.
    m_pHandler = nullptr;
    m_bFirstUpdate = true;
    m_nRefreshFlags = 0;
    Refresh(false);
}

void GameState::Refresh(bool returning) {
    (void)returning;
    GameStateHandler* previous = m_pHandler;
    GameStateHandler* next = GetScreenHandler(CurrentRow());
    const bool changed = next != previous;
    if (changed) {
        // The old handler stops while the scene it worked on is still loaded; the scene may be
        // replaced just below.
        if (previous) previous->Stop();
        m_pHandler = next;
    }
    if (NeedsScene()) {
        EnsureScene();
        // Init runs with the scene already loaded, and only for a row that has one. Start follows
        // at the very end with or without a scene. A handler that stays the same gets neither
        // call.
        if (changed && m_pHandler) m_pHandler->Init();
        Game* game = Game::GetInstance();
        if (GameScene* scene = game ? game->GetScene() : nullptr) scene->Refresh();
    } else {
        ReleaseScene();
    }
    if (changed && m_pHandler) m_pHandler->Start();
}

void GameState::EnsureScene() {
    // A loaded scene with the right name is kept, which makes this cheap to call again, as Resume
    // does.
    if (!NeedsScene() || !SceneNeedsLoad()) return;
    ReleaseScene();
    if (Game* game = Game::GetInstance()) game->LoadScene();
    OnSceneCreated();
}

void GameState::ReleaseScene() {
    // Makes a repeated call harmless: the unload steps run only while a scene is loaded.
    if (!IsSceneLoaded()) return;
    Game* game = Game::GetInstance();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    if (menus) {
        if (FrontEndMenuScreens* screens = menus->GetScreenContainer()) screens->ReleaseSlotModels();
    }
    // The hook runs before UnloadScene, so an override can still reach the scene's objects.
    OnSceneUnload();
    if (game) game->UnloadScene();
}

void GameState::Exit(bool leaving) {
    if (m_pHandler) m_pHandler->Stop();
    // The scene goes here only if the current row asks for a different one. When the row wants no
    // scene, it stays until the next Refresh releases it.
    if (leaving && NeedsScene() && SceneNeedsLoad()) ReleaseScene();
}

void GameState::Pause() {
    if (m_pHandler) m_pHandler->Pause();
}

void GameState::Resume() {
    // A state that ran in the meantime may have replaced the scene, so it is brought back before
    // the handler resumes.
    EnsureScene();
    if (m_pHandler) m_pHandler->Resume();
}

void GameState::Update(int dtMs) {
    if (m_bFirstUpdate) {
        m_bFirstUpdate = false;
        // However long the first frame after Enter took, say 800 ms, the handler and the scene see
        // a step of 1 ms.
        dtMs = 1;
    }
    Game* game = Game::GetInstance();
    if (m_nRefreshFlags & 1u) {
        // Cleared before the refresh, so a request raised during it is kept for the next update.
        m_nRefreshFlags &= ~1u;
        bool held[6] = {};
        // The keys are sampled before Refresh, which may swap the handler and the scene, and are
        // posted afterwards through the player's bindings. A key that was not held is posted as
        // released, so the receivers end up with the true state of the six controls.
        for (int i = 0; i < 6; ++i)
            held[i] = game && game->CheckKeyState(KeyStateReceiver::kHeld, static_cast<std::int32_t>(kReplayedBits[i]), 0);
        Refresh(false);
        Application* app = Application::GetInstance();
        SaveManager* saves = game ? game->GetSaveManager() : nullptr;
        if (app && saves) {
            const PlayerProfile& profile = saves->GetProfile();
            for (int i = 0; i < 6; ++i) {
                zorvex::SEvent event{};
                event.EventType = zorvex::EET_KEY_INPUT_EVENT;
                event.KeyInput.Char = 0;
                event.KeyInput.Key = static_cast<decltype(event.KeyInput.Key)>(profile.GetKeyBinding(kReplayedActions[i]));
                event.KeyInput.PressedDown = held[i];
                app->PostEvent(event);
            }
        }
    }

    GameState* current = CurrentState();
    const bool raceOrTutorial = IsRaceOrTutorial(current);
    RewindManager* rewind = RewindManager::Peek();
    // During a rewind in the race or tutorial only the handler advances. Scene, animation and
    // recorder stand still, so normal simulation does not work against the playback.
    if (rewind && rewind->IsRewinding() && raceOrTutorial) {
        if (m_pHandler) m_pHandler->Update(dtMs);
    } else {
        const bool needsScene = NeedsScene();
        GameScene* scene = game ? game->GetScene() : nullptr;
        if (needsScene && scene) scene->PreUpdate(dtMs);
        if (m_pHandler) m_pHandler->Update(dtMs);
        // Fetched again because the handler's update may have changed the scene; the earlier
        // pointer could be stale.
        scene = game ? game->GetScene() : nullptr;
        if (needsScene && scene) scene->Update(dtMs);
        // A frozen scene, as under the connection-lost notice, is not animated. With no scene at
        // all the manager still runs.
        if (!(scene && scene->IsFrozen())) {
            // The device's scene manager is the engine's CSceneManager.
            auto* manager = game ? static_cast<zorvex::scene::CSceneManager*>(game->GetSceneManager()) : nullptr;
            if (manager) manager->animate(static_cast<float>(dtMs), false);
        }
        // Called after the scene and its animation have moved on for this frame.
        if (raceOrTutorial && rewind) rewind->Update(dtMs);
    }

    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    if (menus && !raceOrTutorial && MenusRunFor(current)) menus->Update(dtMs, true);
}

void GameState::Render() {
    if (m_pHandler) m_pHandler->Render();
    Game* game = Game::GetInstance();
    if (!game) return;
    MenuManager* menus = game->GetMenuManager();
    // The menus draw over what the handler drew, and the performance text goes on top of both.
    if (menus && MenusRunFor(CurrentState())) menus->Render();
    if (!game->IsPerformanceOverlayOn()) return;
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (!driver) return;
    const int fps = driver->getFramesPerSecond();
    const std::uint32_t drawCalls = driver->getDrawCallCount();
    const std::uint32_t primitives = driver->getPrimitiveCountDrawn(0);
    char text[128];
    std::snprintf(text, sizeof(text), "F:%d |DC:%d |T:%d |TR: %s", fps, static_cast<int>(drawCalls),
                  static_cast<int>(primitives), "");
    driver->beginScene2D();
    SpriteManager* sprites = game->GetSpriteManager();
    auto* font = sprites ? dynamic_cast<SpriteFont*>(sprites->GetSprite("Sprites/menu_font_sm.bsprite")) : nullptr;
    // A missing font drops the text, but beginScene2D still gets its matching endScene2D.
    if (font) {
        font->SetColor(PerformanceOverlayColour(primitives, drawCalls));
        font->DrawString(text, g_screenWidth / 5, 0, 0, 255, 0, 0x10000, nullptr);
    }
    driver->endScene2D();
}

bool GameState::OnQueuedEvent(const zorvex::SEvent& event) {
    (void)event;
    return false;
}

void GameState::OnSceneCreated() {
    // Without a resource-file manager no .bdae file is loaded.
    if (zorvex::collada::CResFileManager* files = zorvex::collada::CResFileManager::getInstance())
        files->unloadUnused();
}

void GameState::OnRaceEnd(bool transition) {
    // Only one side is told: the scene when `transition` is set, otherwise the handler. The finish
    // ceremony's change to the debriefing comes by the second way.
    if (transition) {
        Game* game = Game::GetInstance();
        if (GameScene* scene = game ? game->GetScene() : nullptr) scene->OnRaceEnd();
    } else if (m_pHandler) {
        m_pHandler->OnRaceEnd();
    }
}

const char* GameState::GetSceneName() const { return RowSceneName(); }

const char* GameState::GetVideoName() const {
    const ScreenInfo* row = CurrentRow();
    return row ? row->videoName : nullptr;
}

bool GameState::NeedsScene() const { return std::strcmp(RowSceneName(), kNoSceneName) != 0; }

bool GameState::SceneNeedsLoad() const { return std::strcmp(RowSceneName(), LoadedSceneName) != 0; }

void GameState::OnTouch(int type, int x, int y, int id) {
    Game* game = Game::GetInstance();
    // A touch is not used up by the first taker: scene, handler and menus get it in this order.
    if (IsSceneLoaded()) {
        if (GameScene* scene = game ? game->GetScene() : nullptr) scene->OnTouch(type, x, y, id);
    }
    if (m_pHandler) m_pHandler->OnTouch(type, x, y, id);
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    if (menus && MenusRunFor(CurrentState())) menus->OnTouch(type, x, y, id);
}

void GameState::OnKey(int type, int player) {
    Game* game = Game::GetInstance();
    // The released mask must equal the rewind bit exactly, so letting go of another key in the
    // same frame does not start a rewind.
    if (game && GetCurrentStateId() == screenid::kRaceDrive && type == 2 &&
        game->GetKeyMask(KeyStateReceiver::kReleased, 0) == keybits::kRewind) {
        CameraManager* camera = game->GetCameraManager();
        RewindManager* rewind = RewindManager::Peek();
        GameState* current = game->GetCurrentState();
        // A camera of kind 1 blocks the rewind; a missing camera manager does not.
        if (!(camera && camera->GetKind() == 1) && rewind && rewind->IsRecordingAvailable() && current &&
            !current->IsRewindBlocked())
            game->ChangeScreen(screenid::kRewind, false);
    }
    // The handler gets the key even when it has just started a rewind.
    if (m_pHandler) m_pHandler->OnKey(type, player);
}

void GameState::CheckWifiConnection() {
    // Anything but a direct Wi-Fi connection counts as lost, which clears both local flags before
    // the error screen opens.
    if (Reachability::sharedReachability().localWiFiConnectionStatus() == Reachability::kReachableDirectly) return;
    if (MpManager* mp = MpManager::GetInstance()) {
        mp->m_bLocalMode = false;
        mp->m_bWifiMode = false;
    }
    ShowMenuMessage(0x5005b, true);
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kLocalError, false);
}

void GameState::CheckOnlineConnection() {
    OnlineServices* online = GetOnlineServices();
    CLobbySkin* lobby = online ? online->m_lobbySkin : nullptr;
    // Without a lobby the code is 0, so only the network test below can report an error.
    int code = lobby ? lobby->GetLastError() : 0;
    if (Reachability::sharedReachability().localWiFiConnectionStatus() != Reachability::kReachableDirectly)
        code = -2;
    // Other lobby errors are passed over here and leave online mode on.
    if (code != 40 && code != 41 && code != 50 && code != 0x4050 && code != -2) return;
    if (MpManager* mp = MpManager::GetInstance()) mp->m_bOnlineMode = false;
    ShowMenuMessage(code == 0x4050 ? 0x50043 : 0x50049, false);
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screenid::kOnlineError, false);
}
