/*
 * Translates key events into the game's key masks and passes window events on to the game. Events
 * enter at InputRouter::onEvent, which follows the left mouse button and leaves gamepad mode on
 * the first key. HandleKey then filters the key and lets KeyTable set the masks for what gets
 * through; its answer decides between forwarding the event and merely recording it. The table
 * starts with built-in keys and takes the profile's when RefreshKeyTable runs.
 */
#include "KeyInput.h"

#include "Gamepad.h"

#include <cstdio>
#include <cstring>

#include "Network/NetworkSettings.h"
#include "Network/OnlineServices.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/RaceType.h"
#include "application/StateManager.h"
#include "online/Matching.h"
#include "input/KeyStateReceiver.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "world/RewindManager.h"

namespace desktop {

// Refresh, Apply and HandleKey address rows by position, so a row must not move. Several rows
// share a key code: 68 stands in rows 12, 14 and 16.
KeyTable::KeyTable()
    : m_entries{{0x1, 38},        {0x2, 40},        {0x4, 37},        {0x8, 39},        {0x10, 70},
                {0x20, 34},       {0x40, 81},       {0x800, 87},      {0x1000, 83},     {0x200, 32},
                {0x400, 86},      {0x2000, 65},     {0x4000, 68},     {0x80, 9},        {0x100, 68},
                {0x8000, 65},     {0x10000, 68},    {0x20000, 87},    {0x40000, 83},    {0x80000, 37},
                {0x100000, 39},   {0x200000, 66},   {0x400000, 13},   {0x800000, 27},   {0x1000000, 9},
                {0x2000000, 16},  {0x4000000, 17},  {0x8000000, 38},  {0x10000000, 40}, {0x20000000, 37},
                {0x40000000, 39}, {0x80000000, 79}} {}

// A binding number is not a row number: binding 4 goes to row 10, whose mask is 0x400. The masks
// reached this way must match kKeyBindingMasks in Gamepad.cpp, or SwitchToKeyboard would press the
// wrong keys.
void KeyTable::Refresh(const PlayerProfile& profile, bool french) {
    for (int i = 0; i < 4; ++i) m_entries[i].key = profile.GetKeyBinding(i);
    m_entries[4].key = profile.GetKeyBinding(10);
    m_entries[5].key = profile.GetKeyBinding(11);
    m_entries[10].key = profile.GetKeyBinding(4);
    m_entries[9].key = profile.GetKeyBinding(5);
    m_entries[6].key = profile.GetKeyBinding(9);
    m_entries[21].key = profile.GetKeyBinding(6);
    m_entries[19].key = profile.GetKeyBinding(7);
    m_entries[20].key = profile.GetKeyBinding(8);
    // AZERTY has Z and Q where QWERTY has W and A, so the same physical keys work.
    m_entries[7].key = m_entries[17].key = french ? 'Z' : 'W';
    m_entries[8].key = 'S';
    m_entries[11].key = french ? 'Q' : 'A';
    m_entries[12].key = 'D';
}

// The loop stops at the first row with the key; the checks after it serve keys that stand in
// several rows. With the built-in keys, 37 sets 0x4 in the loop, then 0x80000 through row 19 and
// 0x20000000 through row 29.
void KeyTable::Apply(KeyStateReceiver& keys, int key, bool pressed) const {
    const int down = pressed ? 1 : 0;
    for (const KeyTableEntry& entry : m_entries) {
        if (entry.key == key) {
            keys.SetKeyState(down, entry.mask, 0);
            break;
        }
    }
    if (key == m_entries[19].key) keys.SetKeyState(down, 0x80000, 0);
    if (key == m_entries[20].key) keys.SetKeyState(down, 0x100000, 0);
    if (key == m_entries[4].key) keys.SetKeyState(down, 0x10, 0);
    if (key == m_entries[5].key) keys.SetKeyState(down, 0x20, 0);
    if (key == m_entries[17].key) keys.SetKeyState(down, 0x10, 0);
    if (key == m_entries[18].key) keys.SetKeyState(down, 0x20, 0);
    for (int i = 27; i <= 30; ++i)
        if (key == m_entries[i].key) keys.SetKeyState(down, m_entries[i].mask, 0);
}

void TestLogin() {
    // The first word of the test user file names the invitation's user; the
    // account comes from the settings, never from the program.
    char buffer[32] = {};
    // If the file opens, the saved credentials stay as they are; otherwise they come from the
    // settings and the name stays empty. AcceptInvitation is called either way when a game exists.
    if (std::FILE* file = std::fopen("../test_user.txt", "r")) {
        if (std::fscanf(file, "%31s", buffer) != 1) buffer[0] = '\0';
        std::fclose(file);
    } else if (OnlineServices* online = GetOnlineServices()) {
        const NetworkSettings& settings = GetNetworkSettings();
        constexpr std::size_t kField = OnlineServices::kCredentialFieldBytes;
        std::memset(online->m_savedUserName, 0, kField);
        std::memset(online->m_savedPassword, 0, kField);
        std::strncpy(online->m_savedUserName, settings.testLoginUser.c_str(), kField);
        std::strncpy(online->m_savedPassword, settings.testLoginPassword.c_str(), kField);
    }
    if (Game* game = Game::GetInstance()) game->AcceptInvitation(2, buffer);
}

bool IsRaceRewinding() {
    const RewindManager* rewind = RewindManager::Peek();
    return rewind && rewind->IsRewinding();
}

void InputRouter::RefreshKeyTable() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    // With no save manager the table keeps its current keys, and a missing layout callback counts
    // as not French.
    if (saves) table.Refresh(saves->GetProfile(), isFrenchLayout && isFrenchLayout());
}

bool InputRouter::HandleKey(const zorvex::SEvent& event) {
    const int key = event.KeyInput.Key;
    const bool pressed = event.KeyInput.PressedDown;
    const int screen = GetCurrentStateId();
    if (m_mouseHeld && screen != screenid::kRaceDrive && key == 27 && pressed) return false;
    Game* game = Game::GetInstance();
    if (!game) return false;
    if (screen == screenid::kResetCountdown && game->GetRaceType() == ERACETYPE_DRAG) return false;
    // Only presses are stopped, so a key held from before still gets its release. The test covers
    // the keys of rows 0 and 1 as well as the fixed letters.
    if (pressed && ((isRewinding && isRewinding()) || screen == screenid::kInGameMenu)) {
        const bool french = isFrenchLayout && isFrenchLayout();
        if (key == 'S' || key == (french ? 'Z' : 'W') || key == table[0].key || key == table[1].key) return false;
    }
    // Debug keys of the player's build: 'x' pauses, 'z' resumes, 'w' logs in
    // the test account.
    if (key == 120) {
        if (Application* app = Application::GetInstance()) app->Pause();
        return false;
    }
    if (key == 122) {
        if (Application* app = Application::GetInstance()) app->Resume();
        // A resumed game may go straight back to its multiplayer session.
        GetMatchingInstance();
    }
    if (key == 119) TestLogin();
    table.Apply(*game, key, pressed);
    if (key == 105 && pressed) {
        // Switches between silence and full volume: from 0.4 one press gives 0, the next 1.0.
        if (SoundManager* sound = game->GetSoundManager())
            sound->SetMasterVolume(sound->GetMasterVolume() != 0.0f ? 0.0f : 1.0f);
    }
    return true;
}

bool InputRouter::onEvent(const zorvex::SEvent& event) {
    // Tracked ahead of the routing because HandleKey reads m_mouseHeld; the mouse event is still
    // forwarded below.
    if (event.EventType == zorvex::EET_MOUSE_INPUT_EVENT) {
        if (event.MouseInput.Event == zorvex::EMIE_LMOUSE_PRESSED_DOWN) m_mouseHeld = true;
        if (event.MouseInput.Event == zorvex::EMIE_LMOUSE_LEFT_UP) m_mouseHeld = false;
    }
    Application* app = Application::GetInstance();
    // When set, next takes the application's place for forwarded events, but RecordKey below still
    // goes to the application.
    zorvex::IEventReceiver* target = next ? next : app;
    if (event.EventType == zorvex::EET_KEY_INPUT_EVENT) {
        // The first key after gamepad play: keyboard mode, and the bound keys
        // re-synchronised before this key is handled.
        if (gamepad && !gamepad->IsKeyboardMode()) {
            gamepad->Reset();
            gamepad->SwitchToKeyboard();
        }
        // A key the filters stop still records its release, but reaches
        // neither the key table nor the camera.
        if (HandleKey(event)) {
            if (target) target->onEvent(event);
        } else if (app) {
            app->RecordKey(event);
        }
        return true;
    }
    if (target) target->onEvent(event);
    return true;
}

} // namespace desktop
