/*
 * Runs the pause menu of a race: its questions, the sound sliders and the pages that rebind keys
 * and gamepad inputs. Enter holds the race and its sounds, and Exit releases them and saves
 * changed settings. Update first runs the game beneath, then handles the back input, then polls
 * the widgets, which open pages, ask questions or change a binding. A rebinding begins by marking
 * a row as waiting, takes an input and ends by settling conflicts in the profile. In a multiplayer
 * game the race state keeps being updated and drawn under the menu.
 */
#include "states/InGameMenuState.h"

#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "application/Application.h"
#include "application/RaceType.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "states/MenuMainState.h"
#include "application/ShellCalls.h"
#include "input/Gamepad.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "input/KeyStateReceiver.h"
#include "menus/MenuButton.h"
#include "menuscreens/InGameMenuScreens.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "platform/Platform.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/CustomEffectsBatch.h"
#include "render/RaceSceneManager.h"
#include "render/SkyboxSceneNode.h"
#include "sound/SoundManager.h"
#include "states/CrashHandler.h"
#include "states/GameStateHandler.h"
#include "states/KeyNames.h"
#include "states/RaceStates.h"
#include "states/States.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "world/GameScene.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackScene.h"

namespace {

constexpr int kNoText = 0x10063;
constexpr int kYesText = 0x10062;
constexpr int kInfoCloseText = 0xA0004;
constexpr int kReturnKey = 13;
constexpr int kRowNormal = 18;
constexpr int kRowHighlighted = 17;
constexpr int kWaitingIcon = 61;
// The group masks of sliders 1 to 3; the second is heard at most at 0.85.
constexpr std::uint32_t kSliderMasks[4] = {0, 0x2, 0x20008, 0x5FFF4};
constexpr float kMusicCeiling = 0.85f;

// Indexed by action, not by row. Entries 12 to 15 are the fixed secondary keys W, S, A and D,
// which no row rebinds. The repeated codes are the pairs MayShareKey allows: actions 0 and 10 both
// hold 38, actions 2 and 7 both hold 37.
constexpr int kDefaultKeys[PlayerProfile::kKeyBindings] = {38, 40, 37, 39, 86, 32, 66, 37,
                                                           39, 67, 38, 40, 87, 83, 65, 68};
// Also indexed by action. Input 5 appears for actions 10 and 12 and input 4 for 9 and 13, the two
// pairs that MayShareInput accepts; a new default that repeats an input needs a pair there too.
constexpr int kDefaultPadInputs[PlayerProfile::kGamepadBindings] = {1, 2, 16, 12, 20, 21, 25, 0, 24, 4, 5, 3, 5, 4};

InGameMenuScreens* Screens() {
    Game* game = Game::GetInstance();
    MenuManager* menus = game ? game->GetMenuManager() : nullptr;
    return menus ? menus->GetInGameScreens() : nullptr;
}

MenuManager* Menus() {
    Game* game = Game::GetInstance();
    return game ? game->GetMenuManager() : nullptr;
}

PlayerProfile* Profile() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}

void GoToPage(int page) {
    if (MenuManager* menus = Menus()) menus->GotoScreen(page);
}

bool Activated(const MenuButton* button) { return button && button->WasActivated(); }

void Show(MenuItem* item, bool on) {
    if (!item) return;
    item->SetVisible(on);
    item->SetEnabled(on);
}

// The action shown after "/" on a keyboard row.
int PairedAction(int action) {
    // Actions 0 and 10 may sit on the same key, so both show the secondary key of action 12; 1 and
    // 11 share 13 in the same way. A result of -1 means the row shows one key.
    switch (action) {
    case 2: return 14;
    case 3: return 15;
    case 0:
    case 10: return 12;
    case 1:
    case 11: return 13;
    default: return -1;
    }
}

std::string KeyName(int key) {
    TextManager* texts = GetTextManager();
    const char* name = texts ? texts->GetString(KeyCharToTextId(key)) : nullptr;
    return name ? name : "";
}

} // namespace

bool GS_IGM::MayShareKey(int a, int b) {
    // Sorting the two first makes the answer independent of their order: (10, 0) is tested as (0,
    // 10) and accepted.
    if (a > b) std::swap(a, b);
    return (a == 0 && b == 10) || (a == 1 && b == 11) || (a == 2 && b == 7) || (a == 3 && b == 8);
}

bool GS_IGM::MayShareInput(int a, int b) {
    if (a > b) std::swap(a, b);
    return (a == 10 && b == 12) || (a == 9 && b == 13);
}

// Widgets are found by row and bindings by action, and these tables are the bridge: row 7 of the
// keyboard page edits action 9. Reordering rows means changing the table, not the profile's action
// numbers.
const int GS_IGM::kKeyRowActions[kKeyRows] = {2, 3, 0, 1, 4, 5, 6, 9, 7, 8, 10, 11};
const int GS_IGM::kPadRowActions[kPadRows] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 11, 9, 10, 12, 13};

// Confirm calls this for a restart, a quit and an exit alike, so that no slow motion or running
// rewind outlasts the race it belongs to.
void ResetRaceWorld() {
    StopSlowMotion();
    if (RewindManager* rewind = RewindManager::Peek()) rewind->EndRewind();
    // The skid marks and other trails of the race end with it.
    if (RaceSceneManager* scenes = GetRaceSceneManager())
        if (CustomEffectsBatchManager* effects = scenes->GetCustomEffects()) effects->ResetTrails();
}

void LeaveMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    if (!mp) return;
    // The online flag selects this branch, so it is cleared after the lobby has been left. A
    // second call finds it false and merely clears the local modes and the return flag again.
    if (mp->m_bOnlineMode) {
        OnlineServices* online = GetOnlineServices();
        if (CLobbySkin* lobby = online ? online->m_lobbySkin : nullptr) {
            lobby->SetLobbyState(18, 3);
            lobby->LeaveLobby();
        }
        mp->m_bOnlineMode = false;
        mp->m_bReturnToLobby = false;
    }
    mp->m_bLocalMode = mp->m_bWifiMode = mp->m_bBluetoothMode = false;
    MultiplayerReturnFlag = 0;
}

void GS_IGM::Enter() {
    GameState::Enter();
    Game* game = Game::GetInstance();
    if (!game) return;
    const bool multiplayer = InMultiplayerGame();
    // A multiplayer race goes on while one player has the menu open, so its scene must not stop.
    if (GameScene* scene = game->GetScene(); scene && !multiplayer) scene->SetFrozen(true);
    if (SoundManager* sound = game->GetSoundManager()) {
        // Exit restores the same range, 3 to 17; a group added here but not there would stay
        // silent after the menu closes.
        for (int group = 3; group <= 17; ++group) sound->SetGroupGain(group, 0.0f);
        sound->PauseAllSounds(0.0f);
        // Comes after PauseAllSounds, or the opening sound would be paused with the others.
        sound->PlaySound2D(339, 0.0f);
    }
    if (InGameMenuScreens* screens = Screens()) {
        // The question page is shared with the info dialog, which gives the no button a closing
        // label and hides the yes button, so both start from their usual look.
        if (screens->m_questionNo) screens->m_questionNo->SetTextId(kNoText);
        if (screens->m_questionYes) {
            screens->m_questionYes->SetTextId(kYesText);
            Show(screens->m_questionYes, true);
        }
        if (multiplayer) Show(screens->m_pauseRestart, false);
        Show(screens->m_pauseExtra, false);
        if (multiplayer && (game->GetRaceType() == ERACETYPE_LAST_MAN || game->GetRaceType() == ERACETYPE_RABBIT))
            Show(screens->m_pauseMultiplayerInfo, true);
    }
    // A display-orientation change may apply while the menu is open.
    game->SetOrientationLockFlag(false);
    m_bSettingsChanged = false;
    m_bInfoDialogOpen = false;
    if (RewindManager* rewind = RewindManager::Peek()) {
        // Remembered for Exit, which puts back this value instead of false: a rewind that was
        // already frozen before the menu opened stays frozen after it.
        m_bSavedFrozen = rewind->IsFrozen();
        rewind->SetFrozen(true);
    }
    Application* app = Application::GetInstance();
    if (Gamepad* pad = app ? app->GetGamepad() : nullptr) pad->Reset();
}

void GS_IGM::Exit(bool leaving) {
    Game* game = Game::GetInstance();
    if (GameScene* scene = game ? game->GetScene() : nullptr) scene->SetFrozen(false);
    GameState::Exit(leaving);
    if (!game) return;
    if (SoundManager* sound = game->GetSoundManager()) {
        for (int group = 3; group <= 17; ++group) sound->RestoreGroupGain(group);
        sound->ResumeAllSounds(0.0f);
    }
    if (!IsMenuOverrideSet()) game->SetOrientationLockFlag(true);
    // Catches slider changes when the menu closes without the sound page's own back button; with
    // nothing changed it does no work.
    SaveIfChanged();
    if (RewindManager* rewind = RewindManager::Peek()) rewind->SetFrozen(m_bSavedFrozen);
}

void GS_IGM::Render() {
    if (InMultiplayerGame()) GetRaceState()->Render();
    else GameState::Render();
}

void GS_IGM::Update(int dtMs) {
    Game* game = Game::GetInstance();
    Application* app = Application::GetInstance();
    if (!game) return;
    if (app && app->IsFrameClockHeld()) app->ReleaseFrameClock();
    // In a multiplayer game the race goes on under the menu.
    if (InMultiplayerGame()) GetRaceState()->Update(dtMs);
    else GameState::Update(dtMs);
    // Read once, so the sound and the decisions below all act on the same release.
    const bool back = (game->GetKeyMask(KeyStateReceiver::kReleased, 0) & keybits::kPause) != 0;
    if (back)
        if (SoundManager* sound = game->GetSoundManager()) sound->PlaySound2D(330, 0.0f);
    // Tested before the two cancels below clear their flags. In the other order one release would
    // cancel a waiting binding and leave the page as well.
    if (back && !m_bCapturingKey && !m_bCapturingButton && !m_bInfoDialogOpen) Back();
    // The back input while a binding waits cancels the wait only.
    if (back && m_bCapturingKey && !m_bInfoDialogOpen) {
        // Rewrites the rows from the profile and puts the buttons in state 1, so the waiting row
        // shows its old key again.
        RefreshKeyboardPage();
        m_bCapturingKey = false;
    }
    if (back && m_bCapturingButton) {
        RefreshGamepadPage();
        m_bCapturingButton = false;
    }
    if (m_bInfoDialogOpen) {
        InGameMenuScreens* screens = Screens();
        // The return that follows keeps UpdateWidgets from handling the same press of the no
        // button a second time.
        if (back || (screens && Activated(screens->m_questionNo))) CloseInfoDialog();
        return;
    }
    UpdateWidgets();
}

void GS_IGM::Back() {
    // Only the row images: the labels keep what the last binding showed.
    if (InGameMenuScreens* screens = Screens()) {
        for (MenuPicture* image : screens->m_keysCap)
            if (image) image->SetFrame(kRowNormal);
        for (MenuPicture* image : screens->m_padCap)
            if (image) image->SetFrame(kRowNormal);
    }
    MenuManager* menus = Menus();
    // Without a previous page this is the menu's first page, so going back means returning to the
    // race.
    if (!menus || menus->GetPreviousPageId() == -1) {
        Resume(false);
        return;
    }
    // Saved before the page changes, as the back input can leave the sound page without touching
    // its back button.
    SaveIfChanged();
    menus->GoBack();
}

int PauseMenuReturnScreen() {
    // The crash that the menu interrupted ended meanwhile: back to driving,
    // whoever closes the menu; the crash screen would play the crash over
    // again.
    Game* game = Game::GetInstance();
    const CrashHandler* crash = GetCrashHandler();
    if (game && InMultiplayerGame() && game->GetRaceSetupValue(Game::kPreviousScreenSlot) == 53 && crash &&
        !crash->IsCrashActive())
        return screenid::kRaceDrive;
    return screenid::kNone;
}

void GS_IGM::Resume(bool fromButton) {
    Game* game = Game::GetInstance();
    if (!game) return;
    // The back input had its sound in Update already, so this one is for the button. The camera
    // call below is the reverse: it belongs to the back input and follows the screen change.
    if (fromButton)
        if (SoundManager* sound = game->GetSoundManager()) {
            const zorvex::core::vector3df origin;
            sound->PlaySound(342, &origin, 0.0f, 1.0f, 10.0f);
        }
    game->ReturnToScreen(PauseMenuReturnScreen());
    if (!fromButton)
        if (CameraManager* camera = game->GetCameraManager()) camera->SetCamera(3, false);
}

void GS_IGM::AskQuestion(int questionId) {
    InGameMenuScreens* screens = Screens();
    if (questionId != kExitQuestion && screens) {
        if (screens->m_questionNo) screens->m_questionNo->SetTextId(kNoText);
        if (screens->m_questionYes) screens->m_questionYes->SetTextId(kYesText);
    }
    GoToPage(8);
    // Confirm switches on this id when the yes button is activated in a later frame, so it has to
    // match the text on the page.
    m_nQuestion = questionId;
    if (screens && screens->m_questionText) screens->m_questionText->SetStringId(questionId);
}

void GS_IGM::OpenInfoDialog() {
    Game* game = Game::GetInstance();
    InGameMenuScreens* screens = Screens();
    // Borrows the question page as a plain notice: the no button becomes the closing button and
    // the yes button disappears, so Confirm can't be reached from it.
    if (screens && screens->m_questionNo) screens->m_questionNo->SetTextId(kInfoCloseText);
    if (screens) Show(screens->m_questionYes, false);
    GoToPage(8);
    const int type = game ? game->GetRaceType() : -1;
    if (type == ERACETYPE_LAST_MAN || type == ERACETYPE_RABBIT) {
        m_nQuestion = type == ERACETYPE_LAST_MAN ? 0xC001D : 0xC001E;
        if (screens && screens->m_questionText) screens->m_questionText->SetStringId(m_nQuestion);
    }
    // From now on Update handles nothing but closing the dialog, until CloseInfoDialog clears
    // this.
    m_bInfoDialogOpen = true;
}

void GS_IGM::CloseInfoDialog() {
    GoToPage(-1);
    m_bInfoDialogOpen = false;
    // AskQuestion sets the yes button's label but not its visibility, so it must come back here
    // for the next question.
    if (InGameMenuScreens* screens = Screens()) Show(screens->m_questionYes, true);
}

void GS_IGM::Confirm() {
    Game* game = Game::GetInstance();
    if (!game) return;
    switch (m_nQuestion) {
    case kRestartQuestion:
    case kTutorialRestartQuestion:
        // The question page closes first; the world is then reset before the screen change starts
        // the race again.
        GoToPage(-1);
        ResetRaceWorld();
        // A scene of another type has no skybox to restore, and the cast then skips this step.
        if (auto* track = dynamic_cast<TrackScene*>(game->GetScene()))
            if (zorvex::scene::ISceneNode* sky = track->GetSkybox()) {
                sky->setVisible(true);
                // Parts of the sky a level script hid come back too.
                if (auto* skybox = dynamic_cast<SkyboxSceneNode*>(sky)) skybox->ShowAll();
            }
        if (Hud* hud = Hud::Peek()) hud->SetAlarm(false);
        if (game->IsTutorialActive()) {
            // The tutorial state is put back to its beginning before its screen is asked for; an
            // ordinary race starts over at its start camera.
            GetTutorialState()->Restart();
            game->ReturnToScreen(screenid::kTutorial);
        } else {
            game->ReturnToScreen(screenid::kRaceStartCamera);
        }
        break;
    case kQuitQuestion:
        ResetRaceWorld();
        // Asked for while the multiplayer flags are still set; LeaveMultiplayerGame clears them
        // afterwards.
        game->ReturnToScreen(screenid::kMenuMainLoad);
        if (InMultiplayerGame()) LeaveMultiplayerGame();
        ChapterClosedFlag = 0;
        break;
    case kExitQuestion:
        ResetRaceWorld();
        if (InMultiplayerGame()) LeaveMultiplayerGame();
        // Doesn't depend on m_bSettingsChanged: the profile is saved in any case before the
        // request to quit.
        if (SaveManager* saves = game->GetSaveManager()) saves->Save();
        shell::RequestQuit();
        break;
    default:
        break;
    }
}

// The inverse of SetSliderVolume, on a scale of 0 to 100; without a sound manager, or for a slider
// outside 0 to 3, the value is 0.
float GS_IGM::SliderValue(int slider) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound || slider < 0 || slider > 3) return 0.0f;
    if (slider == 0) return sound->GetMasterVolume() * 100.0f;
    const float base = sound->GetGroupBaseVolume(kSliderMasks[slider]);
    // The ceiling counts as a full slider: a stored 0.425 reads as 50, and 0.85 or more reads as
    // 100.
    if (slider == 2) return base < kMusicCeiling ? base / kMusicCeiling * 100.0f : 100.0f;
    return base * 100.0f;
}

void GS_IGM::SetSliderVolume(int slider, float value) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound || slider < 0 || slider > 3) return;
    float volume = value / 100.0f;
    if (slider == 0) {
        sound->SetMasterVolume(volume);
    } else {
        // Slider 2 at 50 becomes 0.5 times 0.85, so 0.425, which SliderValue turns back into 50.
        if (slider == 2) volume *= kMusicCeiling;
        sound->SetGroupVolume(kSliderMasks[slider], volume);
        // SliderValue reads the base volume, so setting just the current one would make the slider
        // jump back when the page is next opened.
        sound->SetGroupBaseVolume(kSliderMasks[slider], volume);
    }
}

void GS_IGM::ApplySlider(int slider, float value) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound || slider < 0 || slider > 3) return;
    SetSliderVolume(slider, value);
    // Set here and not in SetSliderVolume, which can therefore apply a volume without causing a
    // save.
    m_bSettingsChanged = true;
}

void GS_IGM::SaveIfChanged() {
    if (!m_bSettingsChanged) return;
    Game* game = Game::GetInstance();
    if (SaveManager* saves = game ? game->GetSaveManager() : nullptr) saves->Save();
    // Cleared after the save so that a page's back button and Exit don't both write the same
    // change.
    m_bSettingsChanged = false;
}

// The buttons of all pages are polled without asking which page is open; a press is recognised by
// the widget's own activation.
void GS_IGM::UpdateWidgets() {
    InGameMenuScreens* screens = Screens();
    Game* game = Game::GetInstance();
    if (!screens || !game) return;
    if (Activated(screens->m_pauseResume)) Resume(true);
    if (Activated(screens->m_pauseRestart))
        AskQuestion(game->IsTutorialActive() ? kTutorialRestartQuestion : kRestartQuestion);
    if (Activated(screens->m_pauseQuit)) AskQuestion(kQuitQuestion);
    if (Activated(screens->m_pauseMultiplayerInfo)) OpenInfoDialog();
    if (Activated(screens->m_pauseOptions)) GoToPage(2);
    if (Activated(screens->m_pauseExit)) AskQuestion(kExitQuestion);
    if (Activated(screens->m_optionsBack)) GoToPage(-1);
    if (Activated(screens->m_optionsSound)) {
        GoToPage(3);
        MenuSlider* sliders[4] = {screens->m_soundMaster, screens->m_soundVolumeA, screens->m_soundVolumeB,
                                  screens->m_soundVolumeC};
        for (int i = 0; i < 4; ++i)
            if (sliders[i]) sliders[i]->SetValue(SliderValue(i));
        // Starts fresh with the page: filling the sliders from the sound manager is no change by
        // the player, and ApplySlider sets the flag again when one is moved.
        m_bSettingsChanged = false;
    }
    if (Activated(screens->m_optionsKeyboard)) {
        GoToPage(4);
        m_bSettingsChanged = false;
    }
    if (Activated(screens->m_optionsGamepad)) {
        GoToPage(5);
        m_bSettingsChanged = false;
    }
    UpdateKeyboardPage();
    UpdateGamepadPage();
    // The position in this array is the slider number that ApplySlider and kSliderMasks use, so
    // the order must stay master, A, B, C.
    MenuSlider* sliders[4] = {screens->m_soundMaster, screens->m_soundVolumeA, screens->m_soundVolumeB,
                              screens->m_soundVolumeC};
    for (int i = 0; i < 4; ++i)
        if (sliders[i] && sliders[i]->WasChanged()) ApplySlider(i, sliders[i]->GetValue());
    if (Activated(screens->m_soundBack)) {
        GoToPage(-1);
        SaveIfChanged();
    }
    if (Activated(screens->m_questionNo)) GoToPage(-1);
    if (Activated(screens->m_questionYes)) Confirm();
}

// ---- the controls pages ----

std::string GS_IGM::KeyRowText(const PlayerProfile& profile, int row) {
    // Row 2 is action 0, so with the default keys the text is the name of key 38, a slash and the
    // name of key 87, the key of action 12.
    const int action = kKeyRowActions[row];
    std::string text = KeyName(profile.GetKeyBinding(action));
    const int paired = PairedAction(action);
    if (paired >= 0) text += "/" + KeyName(profile.GetKeyBinding(paired));
    return text;
}

int GS_IGM::PadRowFrame(const PlayerProfile& profile, int row) {
    return GamepadInputToInGameIconFrame(profile.GetGamepadBinding(kPadRowActions[row]));
}

bool GS_IGM::ResolveKeyConflict(PlayerProfile& profile, int action) {
    // Expects the new key to be in the profile already. The copy keeps its value for the
    // comparisons below even after the binding itself is cleared.
    const int key = profile.GetKeyBinding(action);
    // Return cannot be bound; whoever else holds it still loses it.
    if (key == kReturnKey) profile.SetKeyBinding(action, -1);
    // The fixed secondary keys cannot be taken.
    for (int fixed = 12; fixed <= 15; ++fixed)
        if (fixed != action && profile.GetKeyBinding(fixed) == key) {
            // A refused key leaves -1 on the action and false as the result, and no other binding
            // is touched. Giving action 4 the key 87 ends here, because action 12 holds it.
            profile.SetKeyBinding(action, -1);
            return false;
        }
    // The newest binding wins: if action 4 takes 67, action 9 loses it and gets -2. If action 0
    // takes the key of action 10, both keep it, as that pair may share.
    for (int other = 0; other < PlayerProfile::kKeyBindings; ++other)
        if (other != action && profile.GetKeyBinding(other) == key && !MayShareKey(action, other))
            profile.SetKeyBinding(other, -2);
    return true;
}

void GS_IGM::ResolveGamepadConflict(PlayerProfile& profile, int action) {
    // No input is refused here, unlike on the keyboard. With the defaults, action 10 taking input
    // 4 clears actions 9 and 13, while action 12 taking input 5 leaves action 10 alone.
    const int input = profile.GetGamepadBinding(action);
    for (int other = 0; other < PlayerProfile::kGamepadBindings; ++other)
        if (other != action && profile.GetGamepadBinding(other) == input && !MayShareInput(action, other))
            profile.SetGamepadBinding(other, -1);
}

void GS_IGM::ResetKeyBindings(PlayerProfile& profile, bool frenchLayout) {
    for (int action = 0; action < PlayerProfile::kKeyBindings; ++action)
        profile.SetKeyBinding(action, kDefaultKeys[action]);
    // On a French keyboard Z and Q lie where W and A lie on a QWERTY one, so the four secondary
    // keys keep their shape; S and D stay as they are.
    if (frenchLayout) {
        profile.SetKeyBinding(12, 'Z');
        profile.SetKeyBinding(14, 'Q');
    }
}

void GS_IGM::ResetGamepadBindings(PlayerProfile& profile) {
    for (int action = 0; action < PlayerProfile::kGamepadBindings; ++action)
        profile.SetGamepadBinding(action, kDefaultPadInputs[action]);
}

void GS_IGM::RefreshKeyboardPage() {
    InGameMenuScreens* screens = Screens();
    PlayerProfile* profile = Profile();
    if (!screens) return;
    for (int row = 0; row < kKeyRows; ++row) {
        if (MenuPicture* image = screens->m_keysCap[row]) image->SetFrame(kRowNormal);
        MenuButton* button = screens->m_keysBinding[row];
        // Without a profile there is no key to name, but the row image above has still lost its
        // highlight.
        if (!button || !profile) continue;
        button->SetString(KeyRowText(*profile, row).c_str());
        // State 1 is the resting state, so a refresh also ends the wait of a row in state 4.
        button->EnterState(1, true);
    }
}

void GS_IGM::RefreshGamepadPage() {
    InGameMenuScreens* screens = Screens();
    PlayerProfile* profile = Profile();
    if (!screens) return;
    for (int row = 0; row < kPadRows; ++row) {
        if (MenuPicture* image = screens->m_padCap[row]) image->SetFrame(kRowNormal);
        if (MenuPicture* icon = screens->m_padBinding[row]; icon && profile) icon->SetFrame(PadRowFrame(*profile, row));
        // Puts the row's widget back to rest, which is why BeginButtonCapture refreshes before it
        // sets a row waiting and not after.
        if (MenuSprite* capture = screens->m_padRebind[row]) capture->SetState(1);
    }
}

void GS_IGM::ResetKeyboardPage() {
    if (PlayerProfile* profile = Profile()) ResetKeyBindings(*profile, platform::KeyboardLayoutIsFrench());
    RefreshKeyboardPage();
    m_bCapturingKey = false;
}

void GS_IGM::ResetGamepadPage() {
    if (PlayerProfile* profile = Profile()) ResetGamepadBindings(*profile);
    RefreshGamepadPage();
    m_bCapturingButton = false;
    Game* game = Game::GetInstance();
    // The default inputs are saved at once, without going through m_bSettingsChanged.
    if (SaveManager* saves = game ? game->GetSaveManager() : nullptr) saves->Save();
}

void GS_IGM::BeginKeyCapture(int row) {
    InGameMenuScreens* screens = Screens();
    // Returns a row that is still waiting to rest first, so that two rows can't wait for a key
    // together.
    RefreshKeyboardPage();
    if (screens && screens->m_keysCap[row]) screens->m_keysCap[row]->SetFrame(kRowHighlighted);
    m_bCapturingKey = true;
    if (MenuButton* button = screens ? screens->m_keysBinding[row] : nullptr) {
        // The button learns its action before it enters state 4, the waiting state that
        // UpdateKeyboardPage looks for.
        button->m_keyAction = kKeyRowActions[row];
        button->EnterState(4, true);
    }
}

void GS_IGM::EndKeyCapture(int row) {
    InGameMenuScreens* screens = Screens();
    if (screens)
        for (MenuPicture* image : screens->m_keysCap)
            if (image) image->SetFrame(kRowNormal);
    m_bCapturingKey = false;
    MenuButton* button = screens ? screens->m_keysBinding[row] : nullptr;
    if (button) button->EnterState(1, true);
    PlayerProfile* profile = Profile();
    if (!profile) return;
    // The key taken is read from the profile under this row's action. On success other rows may
    // have lost their key, so the whole page is rewritten.
    if (ResolveKeyConflict(*profile, kKeyRowActions[row])) {
        RefreshKeyboardPage();
        return;
    }
    // A key of the fixed secondary actions: only this row changes, to the
    // unbound key's name.
    if (button) button->SetString(KeyName(-1).c_str());
}

void GS_IGM::BeginButtonCapture(int row) {
    InGameMenuScreens* screens = Screens();
    RefreshGamepadPage();
    if (!screens) return;
    if (MenuPicture* image = screens->m_padCap[row]) image->SetFrame(kRowHighlighted);
    // Must follow the refresh, which would replace the waiting icon with that of the current
    // input.
    if (MenuPicture* icon = screens->m_padBinding[row]) icon->SetFrame(kWaitingIcon);
    m_bCapturingButton = true;
    if (MenuSprite* capture = screens->m_padRebind[row]) {
        capture->m_boundAction = kPadRowActions[row];
        // State 5 waits for an input and state 6 has taken one; UpdateGamepadPage moves the row
        // through them.
        capture->SetState(5);
    }
}

void GS_IGM::EndButtonCapture(int row) {
    RefreshGamepadPage();
    m_bCapturingButton = false;
    InGameMenuScreens* screens = Screens();
    if (MenuSprite* capture = screens ? screens->m_padRebind[row] : nullptr) capture->SetState(2);
    if (PlayerProfile* profile = Profile()) ResolveGamepadConflict(*profile, kPadRowActions[row]);
    // Shows the rows that lost their input in the conflict step, and moves this row's widget from
    // state 2 back to rest.
    RefreshGamepadPage();
}

void GS_IGM::UpdateKeyboardPage() {
    InGameMenuScreens* screens = Screens();
    Application* app = Application::GetInstance();
    if (!screens) return;
    for (int row = 0; row < kKeyRows; ++row) {
        MenuButton* button = screens->m_keysBinding[row];
        if (!button) continue;
        // The steps follow each other in one frame: a key taken is settled
        // at once, before the button's own update can move it on.
        if (button->WasActivated()) BeginKeyCapture(row);
        // Until the application's flag is set the row stays in state 4 from frame to frame, and
        // the back input can still cancel it.
        if (button->GetState() == 4 && app && app->GetFlag()) {
            button->m_keyAction = kKeyRowActions[row];
            button->EnterState(5, true);
        }
        if (button->GetState() == 5) EndKeyCapture(row);
    }
    if (screens->m_keysDefaults && screens->m_keysDefaults->WasClicked()) ResetKeyboardPage();
    if (Activated(screens->m_keysBack)) {
        RefreshKeyboardPage();
        GoToPage(-1);
        SaveIfChanged();
    }
}

void GS_IGM::UpdateGamepadPage() {
    InGameMenuScreens* screens = Screens();
    Application* app = Application::GetInstance();
    Gamepad* pad = app ? app->GetGamepad() : nullptr;
    if (!screens) return;
    for (int row = 0; row < kPadRows; ++row) {
        MenuSprite* capture = screens->m_padRebind[row];
        if (!capture) continue;
        // As on the keyboard page, one frame: the widget leaves its capture
        // state on its next update, so the press it took is settled now.
        if (capture->WasClicked()) BeginButtonCapture(row);
        // Without a gamepad, or with no button pressed, the row keeps waiting in state 5; the back
        // input then restores its old icon.
        if (capture->GetState() == 5 && pad && pad->IsButtonPressed()) {
            capture->m_boundAction = kPadRowActions[row];
            capture->SetState(6);
        }
        // Tested after the step above, so a row that has just reached state 6 is settled in this
        // same pass and its conflicts are cleared before the next row is looked at.
        if (capture->GetState() == 6 && pad && pad->IsButtonPressed()) EndButtonCapture(row);
    }
    if (screens->m_padDefaults && screens->m_padDefaults->WasClicked()) ResetGamepadPage();
    if (Activated(screens->m_padBack)) {
        RefreshGamepadPage();
        GoToPage(-1);
    }
}
