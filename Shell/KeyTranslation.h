#pragma once
// Keyboard translation: physical keys (USB HID scancodes, as the platform
// reports them) map to the desktop's virtual key codes through a fixed table,
// and a virtual key code with its character maps to the engine's key code K
// and character C that the game's key bindings use.
#include <cstdint>
#include <optional>

namespace desktop {

// The virtual key code of a scancode; -1 for keys without one.
int VirtualKeyFromScancode(int scancode);

struct KeyInputContext {
    bool french = false;        // the keyboard layout is French
    bool shift = false;         // Shift held
    int screenId = -1;          // the game's current screen id
    bool applicationExists = true;
};

struct TranslatedKey {
    int key = 0;        // K
    int character = 0;  // C
};

// The engine key and character for a virtual key code and the character the
// layout gives it (Unicode, 0 when the key gives none). A press and its
// release always translate to the same key. Nothing for a key without a
// character that no rule names (modifiers alone, dead keys).
std::optional<TranslatedKey> TranslateKey(int virtualKey, std::uint32_t character, const KeyInputContext& context);

// The character the platform's key gives, in the form the translation takes:
// Backspace gives 127, the keypad its own characters, Shift upper-cases
// letters.
std::uint32_t KeyCharacterForEvent(int scancode, std::uint32_t layoutCharacter, bool shift);

} // namespace desktop
