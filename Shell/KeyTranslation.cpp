#include "KeyTranslation.h"

#include <cctype>
#include <string>

#include "application/ScreenIds.h"
#include "platform/Platform.h"

namespace desktop {

namespace {

// USB HID usage id -> virtual key code.
struct ScancodeRow {
    int scancode;
    int virtualKey;
};
constexpr ScancodeRow kScancodes[] = {
    // Letters A..Z (usages 4..29).
    {4, 0}, {5, 11}, {6, 8}, {7, 2}, {8, 14}, {9, 3}, {10, 5}, {11, 4}, {12, 34}, {13, 38}, {14, 40}, {15, 37},
    {16, 46}, {17, 45}, {18, 31}, {19, 35}, {20, 12}, {21, 15}, {22, 1}, {23, 17}, {24, 32}, {25, 9}, {26, 13},
    {27, 7}, {28, 16}, {29, 6},
    // Number row 1..9, 0.
    {30, 18}, {31, 19}, {32, 20}, {33, 21}, {34, 23}, {35, 22}, {36, 26}, {37, 28}, {38, 25}, {39, 29},
    // Return, Escape, Backspace, Tab, Space.
    {40, 36}, {41, 53}, {42, 51}, {43, 48}, {44, 49},
    // - = [ ] \ (non-US #) ; ' ` , . /
    {45, 27}, {46, 24}, {47, 33}, {48, 30}, {49, 42}, {50, 42}, {51, 41}, {52, 39}, {53, 50}, {54, 43}, {55, 47},
    {56, 44},
    // Caps Lock, F1..F12.
    {57, 57}, {58, 122}, {59, 120}, {60, 99}, {61, 118}, {62, 96}, {63, 97}, {64, 98}, {65, 100}, {66, 101},
    {67, 109}, {68, 103}, {69, 111},
    // Insert, Home, Page Up, Delete, End, Page Down, arrows right, left, down, up.
    {73, 114}, {74, 115}, {75, 116}, {76, 117}, {77, 119}, {78, 121}, {79, 124}, {80, 123}, {81, 125}, {82, 126},
    // Keypad / * - + Enter 1..9 0 . =
    {84, 75}, {85, 67}, {86, 78}, {87, 69}, {88, 76}, {89, 83}, {90, 84}, {91, 85}, {92, 86}, {93, 87}, {94, 88},
    {95, 89}, {96, 91}, {97, 92}, {98, 82}, {99, 65}, {103, 81},
    // The key left of Z on ISO keyboards.
    {100, 10},
    // Control, Shift, Alt, Super (left then right).
    {224, 59}, {225, 56}, {226, 58}, {227, 55}, {228, 62}, {229, 60}, {230, 61}, {231, 54},
};

struct FixedRow {
    int virtualKey;
    int key;
    int character;
};
// Keys with one translation on every layout. (Code 27 depends on Shift and is
// handled apart.)
constexpr FixedRow kFixed[] = {
    {41, 77, 'm'},  {33, 219, '['}, {30, 221, ']'}, {42, 220, '\\'}, {44, 191, '/'}, {24, 187, '+'},
    {43, 188, ','}, {39, 222, '\''}, {122, 112, 0}, {120, 113, 0},  {99, 114, 0},   {123, 37, 0},
    {124, 39, 0},   {126, 38, 0},   {125, 40, 0},   {114, 45, 0},    {117, 46, 0},   {115, 36, 0},
    {119, 35, 0},   {116, 33, 0},   {121, 34, 0},
};

int NumberRowDigit(int virtualKey) {
    switch (virtualKey) {
    case 18: return '1';
    case 19: return '2';
    case 20: return '3';
    case 21: return '4';
    case 23: return '5';
    case 22: return '6';
    case 26: return '7';
    case 28: return '8';
    case 25: return '9';
    case 29: return '0';
    default: return 0;
    }
}

const FixedRow* FindFixed(int virtualKey) {
    for (const FixedRow& row : kFixed)
        if (row.virtualKey == virtualKey) return &row;
    return nullptr;
}

// First byte of a character in code page 1252; 0 when it has none.
int Cp1252Byte(std::uint32_t ch) {
    if (ch == 0) return 0;
    if (ch < 0x80) return static_cast<int>(ch);
    std::string utf8;
    if (ch < 0x800) {
        utf8 += static_cast<char>(0xC0 | (ch >> 6));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (ch >> 12));
        utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        return 0;
    }
    const std::string cp = platform::Utf8ToCp1252(utf8);
    if (cp.empty() || cp[0] == '?') return 0;
    return static_cast<unsigned char>(cp[0]);
}

} // namespace

int VirtualKeyFromScancode(int scancode) {
    for (const ScancodeRow& row : kScancodes)
        if (row.scancode == scancode) return row.virtualKey;
    return -1;
}

std::uint32_t KeyCharacterForEvent(int scancode, std::uint32_t layoutCharacter, bool shift) {
    if (scancode == 42) return 127;  // Backspace gives DEL, as on the desktop keyboard
    // The keypad's keys give their own characters (Enter gives ETX), as on
    // the desktop keyboard, whatever Num Lock says; the platform names them
    // by key only.
    if (scancode >= 84 && scancode <= 99) return static_cast<unsigned char>("/*-+\x03" "1234567890."[scancode - 84]);
    if (scancode == 103) return '=';
    if (shift && layoutCharacter < 0x80 && std::isalpha(static_cast<int>(layoutCharacter)))
        return static_cast<std::uint32_t>(std::toupper(static_cast<int>(layoutCharacter)));
    return layoutCharacter;
}

std::optional<TranslatedKey> TranslateKey(int virtualKey, std::uint32_t character, const KeyInputContext& context) {
    // Keys the table names count as having characters (function and
    // navigation keys give private-use characters on the desktop).
    const FixedRow* fixed = FindFixed(virtualKey);
    const bool named = fixed || virtualKey == 47;
    if (character == 0 && !named) return std::nullopt;

    TranslatedKey out;
    const int digit = NumberRowDigit(virtualKey);
    if (virtualKey == 47) {
        out = {190, '.'};
    } else if (context.french && virtualKey == 46) {
        out = {'M', 'M'};
    } else if ((context.screenId == screenid::kControlsKeyboard || context.screenId == screenid::kInGameMenu) &&
               context.shift && (digit || virtualKey == 27)) {
        out = digit ? TranslatedKey{digit, digit} : TranslatedKey{189, '-'};
    } else if (context.french && digit) {
        out = {digit, digit};
    } else if (virtualKey == 27) {
        out = context.shift ? TranslatedKey{135, '_'} : TranslatedKey{189, '-'};
    } else if (fixed) {
        out = {fixed->key, fixed->character};
    } else {
        const int byte = Cp1252Byte(character);
        out.character = byte;
        out.key = context.applicationExists ? std::toupper(byte) : 0;
        if (byte >= 0x80) out.key = context.applicationExists ? byte : 0;
    }
    return out;
}

} // namespace desktop
