#pragma once
// Stand-ins for the menu widgets not built yet, and the game
// flow's bytes the menu manager reads when it starts. The menu framework
// itself is real (menus/).
#include <cstdint>

#include "menus/MenuItem.h"

// Set when a multiplayer race returns to the multiplayer menus.
extern std::uint8_t MultiplayerReturnFlag;
// The menus open their start page without a transition while set.
extern std::uint8_t OpenMenusWithoutTransition;

// ---- menu widgets ----
// The text id of a key's on-screen name: the letters; every other key gives
// the text of a key without a name.
int KeyCharToTextId(int key);

// ---- m93: InGameMenuScreens ----
// The in-game controls sprite's frame of a gamepad input: the frame of an
// input without a picture.
int GamepadInputToInGameIconFrame(int input);
