#pragma once
// Small accessors the front-end states share: the game's menus, their
// screen containers, the profile, and the common page and screen moves.
#include "application/Game.h"
#include "application/StateManager.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GameStateHandler.h"

class FrontEndMenuScreens;
class InGameMenuScreens;

namespace frontend {

inline MenuManager* Menus() {
    Game* game = Game::GetInstance();
    return game ? game->GetMenuManager() : nullptr;
}
inline FrontEndMenuScreens* FrontScreens() {
    MenuManager* menus = Menus();
    return menus ? menus->GetScreenContainer() : nullptr;
}
inline InGameMenuScreens* InGameScreens() {
    MenuManager* menus = Menus();
    return menus ? menus->GetInGameScreens() : nullptr;
}
inline PlayerProfile* Profile() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}
inline void SaveProfile() {
    Game* game = Game::GetInstance();
    if (SaveManager* saves = game ? game->GetSaveManager() : nullptr) saves->Save();
}
// Queues a page (-1: back one page).
inline void GotoPage(int page) {
    if (MenuManager* menus = Menus()) menus->GotoScreen(page);
}
// Asks the state manager for the state of a screen.
inline void ChangeState(int screen) {
    Game* game = Game::GetInstance();
    if (StateManager* states = game ? game->GetStateManager() : nullptr) states->ChangeState(screen);
}
inline void PlaySound(int uid) {
    if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(uid, 0.0f);
}
// The back key (Escape, or the controller's back button) released this frame.
inline bool BackReleased() {
    Game* game = Game::GetInstance();
    return game && game->CheckKeyState(KeyStateReceiver::kReleased, static_cast<std::int32_t>(keybits::kPause), 0);
}
inline bool Activated(const MenuButton* button) { return button && button->WasActivated(); }
inline bool Clicked(const MenuSprite* sprite) { return sprite && sprite->WasClicked(); }

} // namespace frontend
