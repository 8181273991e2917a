/*
 * Walks from the Game and OnlineServices accessors to the objects the states need, testing each
 * link on the way so that callers test just the final result. No pointer is cached here, so every
 * call follows the current objects.
 */
#include "states/StateAccess.h"

#include "Network/OnlineServices.h"
#include "application/Game.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GameStateHandler.h"

namespace stateaccess {

Game* TheGame() { return Game::GetInstance(); }

MenuManager* Menus() {
    Game* game = TheGame();
    return game ? game->GetMenuManager() : nullptr;
}

FrontEndMenuScreens* FrontScreens() {
    MenuManager* menus = Menus();
    return menus ? menus->GetScreenContainer() : nullptr;
}

InGameMenuScreens* InGamePages() {
    MenuManager* menus = Menus();
    return menus ? menus->GetInGameScreens() : nullptr;
}

CLobbySkin* Lobby() {
    OnlineServices* online = GetOnlineServices();
    return online ? online->m_lobbySkin : nullptr;
}

// Hands out the address of the profile that SaveManager returns by reference; the caller does not
// own it and must not delete it.
PlayerProfile* Profile() {
    Game* game = TheGame();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}

bool BackReleased() {
    Game* game = TheGame();
    return game && game->CheckKeyState(KeyStateReceiver::kReleased, static_cast<std::int32_t>(keybits::kPause), 0);
}

void PlayBackSound() {
    if (SoundManager* sound = SoundManager::Peek()) sound->PlaySound2D(330, 0.0f);
}

bool Clicked(const MenuSprite* sprite) { return sprite && sprite->WasClicked(); }

} // namespace stateaccess
