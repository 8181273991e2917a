#include "application/services/MenuPlaceholders.h"

std::uint8_t MultiplayerReturnFlag = 0;
std::uint8_t OpenMenusWithoutTransition = 0;

// ---- menu widgets ----

int KeyCharToTextId(int key) {
    // The letters lie in the string table row by row, as on a keyboard.
    static const char kRows[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    for (int i = 0; kRows[i]; ++i)
        if (key == kRows[i]) return 0x401A0 + i;
    return 0x401F2;
}

// ---- m93: InGameMenuScreens ----

int GamepadInputToInGameIconFrame(int input) {
    (void)input;
    return 62;
}
