#pragma once
// What the front-end states share besides the state accessors: saving the
// profile, the common page and screen moves, sounds and button presses.
#include "application/Game.h"
#include "application/StateManager.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GameStateHandler.h"
#include "states/StateAccess.h"

namespace frontend {

using stateaccess::BackReleased;
using stateaccess::Clicked;
using stateaccess::FrontScreens;
using stateaccess::Menus;
using stateaccess::Profile;
inline InGameMenuScreens* InGameScreens() { return stateaccess::InGamePages(); }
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
inline bool Activated(const MenuButton* button) { return button && button->WasActivated(); }

} // namespace frontend
