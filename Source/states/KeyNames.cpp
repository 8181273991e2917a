/*
 * Maps key codes to text ids and controller inputs to sprite frames. A key is tried against the
 * runs of consecutive codes, then the letters, then a table of single keys, and ends at one shared
 * text when nothing matches. The lookup without a layout runs the other one for both layouts and
 * lets the platform decide only where they disagree.
 */
#include "states/KeyNames.h"

#include "platform/Platform.h"

namespace {

constexpr int kUnnamedKey = 0x401F2;
constexpr int kTakenKey = 0x401F1;
constexpr int kNoPicture = 332;
constexpr int kInGameFrameOffset = 270;

struct KeyName {
    int key;
    int text;
    int frenchText;
};

// Keys whose name is one entry; the French layout differs where its column
// differs.
constexpr KeyName kSingleKeys[] = {
    {37, 0x40183, 0x40183},  {39, 0x40184, 0x40184},  {38, 0x40185, 0x40185},  {40, 0x40186, 0x40186},
    {48, 0x40190, 0x4019B},  {189, 0x40191, 0x4019C}, {187, 0x401C6, 0x4019D}, {8, 0x4019F, 0x4019F},
    {127, 0x4019F, 0x4019F}, {77, 0x401B9, 0x401BA},  {188, 0x401BB, 0x401BC}, {190, 0x401BD, 0x401BE},
    {191, 0x401BF, 0x401C0}, {222, 0x401C1, 0x401C2}, {220, 0x401C4, 0x401C5}, {219, 0x401C7, 0x401C7},
    {221, 0x401C8, 0x401C9}, {186, 0x401CA, 0x401CB}, {134, 0x401CC, 0x401CC}, {32, 0x401CD, 0x401CD},
    {45, 0x401CE, 0x401CE},  {46, 0x401CF, 0x401CF},  {36, 0x401D0, 0x401D0},  {35, 0x401D1, 0x401D1},
    {33, 0x401D2, 0x401D2},  {34, 0x401D3, 0x401D3},  {9, 0x401D4, 0x401D4},   {108, 0x401D5, 0x401D5},
    {106, 0x401D6, 0x401D6}, {107, 0x401D8, 0x401D8}, {96, 0x401E3, 0x401E3},  {-2, kTakenKey, kTakenKey},
};

// The letters as the string table keeps them, row by row (M apart).
constexpr char kLetterRows[] = "QWERTYUIOPASDFGHJKLZXCVBN";

} // namespace

int KeyCharToTextId(int key, bool frenchLayout) {
    // Key 48 is left to the table because its text follows that of 57 instead of preceding that of
    // 49. Key 51 gives 0x40187 + 2 = 0x40189, or 0x40194 on the French layout.
    if (key >= 49 && key <= 57) return (frenchLayout ? 0x40192 : 0x40187) + (key - 49);
    if (key >= 97 && key <= 105) return 0x401DA + (key - 97);
    if (key >= 112 && key <= 123) return 0x401E5 + (key - 112);
    // The position in the string is the offset of the text id, so the order must not change: 'A'
    // at index 10 gives 0x401AA. Only capitals match.
    for (int i = 0; kLetterRows[i]; ++i)
        if (key == kLetterRows[i]) return 0x401A0 + i;
    for (const KeyName& name : kSingleKeys)
        if (name.key == key) return frenchLayout ? name.frenchText : name.text;
    return kUnnamedKey;
}

int KeyCharToTextId(int key) {
    // Only the keys named differently on the French layout need the question.
    const int text = KeyCharToTextId(key, false);
    return text == KeyCharToTextId(key, true) ? text : KeyCharToTextId(key, platform::KeyboardLayoutIsFrench());
}

int GamepadInputToIconFrame(int input) {
    static constexpr int kFrames[26] = {327, 322, 316, 310, 315, 321, 309, 326, kNoPicture, kNoPicture,
                                        311, kNoPicture, 317, kNoPicture, 323, kNoPicture, 328, kNoPicture,
                                        312, 324, 329, 318, 313, 325, 330, 319};
    if (input < 0 || input >= 26) return kNoPicture;
    return kFrames[input];
}

// An input without a picture still gets a frame here, 332 - 270 = 62.
int GamepadInputToInGameIconFrame(int input) { return GamepadInputToIconFrame(input) - kInGameFrameOffset; }
