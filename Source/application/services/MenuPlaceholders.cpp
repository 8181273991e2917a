#include "application/services/MenuPlaceholders.h"

std::uint8_t MultiplayerReturnFlag = 0;
std::uint8_t OpenMenusWithoutTransition = 0;
// i98
std::uint8_t ChapterClosedFlag = 0;


