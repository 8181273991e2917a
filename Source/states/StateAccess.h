#pragma once
// Short ways from a state to what it reads every frame: the game, its menu
// manager and the two screen containers, the online lobby, the profile and
// the back key. Each answers null (or false) while the object is missing.
class CLobbySkin;
class FrontEndMenuScreens;
class Game;
class InGameMenuScreens;
class MenuManager;
class MenuSprite;
class PlayerProfile;

namespace stateaccess {

Game* TheGame();
MenuManager* Menus();
FrontEndMenuScreens* FrontScreens();
InGameMenuScreens* InGamePages();
CLobbySkin* Lobby();
PlayerProfile* Profile();
// The back key (the pause key's bit) was released this frame by player 0.
bool BackReleased();
// The back sound (330, 2D).
void PlayBackSound();
bool Clicked(const MenuSprite* sprite);

} // namespace stateaccess
