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

// ---- i98 ----
// Set when a story chapter closed; the pause menu's quit clears it.
extern std::uint8_t ChapterClosedFlag;
