#pragma once
// The running game's menu manager, front-end screens and profile, as the
// front-end states reach them; null while the game or its parts are missing.
#include "application/Game.h"
#include "menus/MenuManager.h"
#include "profile/SaveManager.h"

class FrontEndMenuScreens;
class PlayerProfile;

namespace frontend {

inline Game* TheGame() { return Game::GetInstance(); }
inline MenuManager* Menus() {
    Game* game = TheGame();
    return game ? game->GetMenuManager() : nullptr;
}
inline FrontEndMenuScreens* Screens() {
    MenuManager* menus = Menus();
    return menus ? menus->GetScreenContainer() : nullptr;
}
inline PlayerProfile* Profile() {
    Game* game = TheGame();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}
inline void SaveProfile() {
    Game* game = TheGame();
    if (SaveManager* saves = game ? game->GetSaveManager() : nullptr) saves->Save();
}

} // namespace frontend
