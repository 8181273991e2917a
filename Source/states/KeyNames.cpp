#include "states/KeyNames.h"

#include <cstdlib>
#include <cstring>

#include "application/Application.h"
#include "input/Gamepad.h"
#include "platform/Platform.h"
#include "profile/PlayerProfile.h"
#include "ui/TextManager.h"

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
    if (key >= 49 && key <= 57) return (frenchLayout ? 0x40192 : 0x40187) + (key - 49);
    if (key >= 97 && key <= 105) return 0x401DA + (key - 97);
    if (key >= 112 && key <= 123) return 0x401E5 + (key - 112);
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

int GamepadInputToInGameIconFrame(int input) { return GamepadInputToIconFrame(input) - kInGameFrameOffset; }

namespace {

constexpr const char* kKeyMark = "[key:";

std::string BoundKeyName(int key) {
    TextManager* texts = GetTextManager();
    const char* name = texts ? texts->GetString(KeyCharToTextId(key)) : nullptr;
    return name ? name : "";
}

// The alternate action shown after the main one's key; -1 for none.
int AlternateAction(int action) { return action >= 0 && action <= 3 ? action + 12 : -1; }

// The controller action that drives the key mask of each keyboard action
// (by the masks of the two bindings tables); -1 where no controller action
// drives it (the alternate accelerator and brake).
constexpr int kPadActionOfKeyAction[16] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, -1, -1, 4, 5};

// The names of the controller inputs: "Button %d" for buttons 0 to 9 (shown
// counted from 1), then the hat's up, right, down and left, then axis 1's
// low and high ends, axis 0's, axis 3's and axis 2's.
constexpr int kButtonNameText = 0x401F3;
constexpr int kHatNameTexts = 0x401F4;
constexpr int kAxisNameTexts = 0x401F8;

std::string Text(int id) {
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(id) : nullptr;
    return text ? text : "";
}

std::string BoundPadName(const PlayerProfile& profile, int keyAction) {
    const int padAction = kPadActionOfKeyAction[keyAction];
    if (padAction < 0) return BoundKeyName(profile.GetKeyBinding(keyAction));
    return GamepadInputName(profile.GetGamepadBinding(padAction));
}

} // namespace

std::string GamepadInputName(int input) {
    if (input >= 0 && input <= 9) {
        std::string name = Text(kButtonNameText);
        const std::size_t at = name.find("%d");
        if (at != std::string::npos) name.replace(at, 2, std::to_string(input + 1));
        return name;
    }
    // The hat's directions run clockwise from up; the straight ones are even.
    if (input >= 10 && input <= 17) return input % 2 == 0 ? Text(kHatNameTexts + (input - 10) / 2) : "";
    if (input >= 18 && input <= 25) return Text(kAxisNameTexts + (input - 18));
    return "";
}

bool PlayerUsesGamepad() {
    Application* app = Application::GetInstance();
    Gamepad* pad = app ? app->GetGamepad() : nullptr;
    return pad && !pad->IsKeyboardMode();
}

std::string NameBoundKeys(const char* text, const PlayerProfile& profile, bool gamepad) {
    std::string out;
    if (!text) return out;
    const std::size_t markLength = std::strlen(kKeyMark);
    while (*text) {
        const char* mark = std::strstr(text, kKeyMark);
        if (!mark) {
            out += text;
            break;
        }
        out.append(text, mark);
        const char* digits = mark + markLength;
        char* end = nullptr;
        const long action = std::strtol(digits, &end, 10);
        if (end == digits || *end != ']' || action < 0 || action >= PlayerProfile::kKeyBindings) {
            // Not a mark of ours: kept, and the search goes on after it.
            out.append(mark, markLength);
            text = digits;
            continue;
        }
        const int main = static_cast<int>(action);
        const int alternate = AlternateAction(main);
        if (gamepad) {
            out += BoundPadName(profile, main);
            // Only steering has an alternate input on a controller.
            if (alternate >= 0 && kPadActionOfKeyAction[alternate] >= 0) out += "/" + BoundPadName(profile, alternate);
        } else {
            out += BoundKeyName(profile.GetKeyBinding(main));
            if (alternate >= 0) out += "/" + BoundKeyName(profile.GetKeyBinding(alternate));
        }
        text = end + 1;
    }
    return out;
}
