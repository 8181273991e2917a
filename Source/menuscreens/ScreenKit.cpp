/*
 * Builds the menu widgets that the screens are made of and reads the profile and sound values they
 * show. A screen starts with its overlay and page; widgets are then created under a parent, laid
 * out from a plain array of numbers and returned as raw pointers. The specialised makers fix most
 * of those numbers and go through the general ones, such as MakeButton or MakeSprite. The value
 * readers start from the game singleton on each call, keep nothing between calls and fall back to
 * a default when the game or its manager is absent.
 */
#include "menuscreens/ScreenKit.h"

#include "application/Application.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuSelector.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuWidgetSupport.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/KeyNames.h"

namespace menuscreens {

namespace {

// Null while there is no game or no save manager; KeyRowLabel turns that into an empty string and
// PadRowInput into -1.
const PlayerProfile* Profile() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? &saves->GetProfile() : nullptr;
}

std::string KeyName(const PlayerProfile& profile, int binding) {
    const char* text = menuwidgets::Text(KeyCharToTextId(profile.GetKeyBinding(binding)));
    // A std::string can't be built from a null pointer, so a missing text counts as empty.
    const char* shown = text ? text : "";
    if (Application* app = Application::GetInstance()) return app->GetDisplayString(shown).c_str();
    return shown;
}

// The right frames 170 and 173 never reach a button: MakeSmallButton replaces them with its
// caller's end frames. Row, left and middle are used as they stand.
const Backdrop kSmallBackdrop{kFrontEndRow, 379, 170, 170};
const Backdrop kSmallPressedBackdrop{kFrontEndRow, 388, 173, 173};

} // namespace

// The page is tied to its overlay by rootId, not by a pointer, so both must be given the same id.
Skeleton MakeSkeleton(int screenId, int rootId, int row, int enterMusic, int exitMusic) {
    Skeleton made{new MenuOverlay(rootId, true, MenuItem::kKindOverlay),
                  new MenuPage(screenId, true, MenuItem::kKindPage)};
    made.page->SetLayout("slot0", rootId, row, 2, 0, -1, -1, -1, enterMusic, exitMusic);
    return made;
}

// Each setting has three states: -1 leaves the page as built, 0 switches the flag off and a
// positive value switches it on. With {1, 0, -1, 1} the background mode becomes 1, the banner is
// hidden, the money is left alone and the points are shown.
Skeleton MakeFrontEndScreen(int screenId, int rootId, const PageSettings& settings) {
    Skeleton made = MakeSkeleton(screenId, rootId, kFrontEndRow);
    if (settings.background >= 0) made.page->SetBackgroundMode(settings.background);
    if (settings.banner >= 0) made.page->SetShowBanner(settings.banner != 0);
    if (settings.money >= 0) made.page->SetShowMoney(settings.money != 0);
    if (settings.points >= 0) made.page->SetShowPoints(settings.points != 0);
    return made;
}

MenuList* MakeList(MenuItem* parent, const ListLayout& l) {
    auto* list = new MenuList(parent, -1, kKindList);
    list->SetLayout(l[0] != 0, l[1] != 0, l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10]);
    return list;
}

MenuList* MakeChoiceList(MenuItem* root, int frame) {
    MenuList* list = MakeList(root, {1, 0, kFrontEndRow, frame, 3, 4, -1, -1, 5, 6, 347});
    list->SetFadeLength(40);
    list->SetKeepSelection(true);
    return list;
}

// The row takes its sprite from the given list but isn't attached to it; the caller still has to
// add it.
MenuListRow* NewListRow(const MenuList* frames, int overlay, int selectedOverlay) {
    auto* row = new MenuListRow();
    row->Init(frames->GetVisual(), 40, 41, 40, 41);
    row->SetAlternateOverlays(overlay, selectedOverlay);
    return row;
}

// Columns are numbered by their place in the braces, from 0. The column count in l[0] isn't
// derived from them, so the two have to be changed together.
MenuSelector* MakeTable(MenuItem* parent, const TableLayout& l, std::initializer_list<TableColumn> columns) {
    auto* table = new MenuSelector(parent, -1, kKindSelector);
    table->SetLayout(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10]);
    int index = 0;
    for (const TableColumn& column : columns) {
        table->SetColumnHeader(index, column.header);
        if (column.alignment >= 0) table->SetColumnAlignment(index, column.alignment);
        table->SetColumnWidth(index, column.width);
        ++index;
    }
    return table;
}

MenuButton* MakeBigButton(MenuItem* parent, const ButtonLayout& layout) {
    return MakeButton(parent, layout, kFrontEndBackdrop, kFrontEndPressedBackdrop);
}

MenuButton* MakeSmallButton(MenuItem* parent, const ButtonLayout& layout, int end, int pressedEnd) {
    // Copies, because the end frames differ per button while the constants are shared by every
    // small button.
    Backdrop normal = kSmallBackdrop;
    Backdrop pressed = kSmallPressedBackdrop;
    normal.right = end;
    pressed.right = pressedEnd;
    MenuButton* button = MakeButton(parent, layout, normal, pressed);
    button->SetPressedOffset(0, 0);
    return button;
}

void AddHeaderImages(MenuItem* root, const MenuManager* menus) {
    // Without a manager the pictures are still added; just a manager that reports flat mode
    // suppresses them.
    if (menus && !menus->Is3DMode()) return;
    MakePicture(root, {kFrontEndRow, 19, 1, 9});
    MakePicture(root, {kFrontEndRow, 19, 2, 10});
}

MenuSprite* MakeCycler(MenuItem* parent, const SpriteLayout& layout, std::initializer_list<int> items, int current,
                       int icon) {
    MenuSprite* cycler = MakeSprite(parent, layout);
    // The ids go in before an index is chosen, since the index refers to them. A current of 0 or
    // less leaves the sprite on the entry it starts with, and a larger one isn't checked against
    // the number of items.
    for (int item : items) cycler->AddStringId(item);
    if (current > 0) cycler->SetListIndex(current);
    if (icon >= 0) {
        const zorvex::video::SColor white(255, 255, 255, 255);
        cycler->AddIcon(icon, 3, &white);
    }
    return cycler;
}

// Placed by the front end's details frame, then given the sprite of the track pictures' row in its
// place.
MenuPicture* MakeTrackImage(MenuItem* root) {
    MenuPicture* image = MakePicture(root, {kFrontEndRow, kDetailsFrame, 13, 8});
    image->SetSprite(kTrackPictureRow);
    return image;
}

MenuText* MakeTrackName(MenuItem* root) { return MakeText(root, {0x40000, kFrontEndRow, kDetailsFrame, 1, 0, 1, 2, 0}); }

MenuSprite* MakeDetailsCycler(MenuItem* root, int module, std::initializer_list<int> items, int current, int icon) {
    return MakeCycler(root, {kFrontEndRow, kDetailsFrame, module, 61, 61, 62, 62, 61, 0x40000, 2, 1, 1, 347}, items, current,
                      icon);
}

// The arrows differ in module and frames: 2 with 67 and 68 for previous, 3 with 69 and 70 for
// next. They carry no label, hence -1 where MakeDetailsConfirm passes its text id.
MenuSprite* MakeTrackArrow(MenuItem* root, bool next) {
    return next ? MakeSprite(root, {kFrontEndRow, kDetailsFrame, 3, 69, 69, 70, 70, 69, -1, 0, 0, 0, 347})
                : MakeSprite(root, {kFrontEndRow, kDetailsFrame, 2, 67, 67, 68, 68, 67, -1, 0, 0, 0, 347});
}

MenuSprite* MakeDetailsConfirm(MenuItem* root, int textId, int sound) {
    return MakeSprite(root, {kFrontEndRow, kDetailsFrame, 11, 40, 40, 41, 42, 40, textId, 2, 1, 2, sound});
}

// The id travels as a float because ScrollLayout holds floats, and MakeScrollText casts it back.
// That is exact up to 2^24, so an id such as 0x40002 (262146) survives unchanged.
MenuScrollText* MakeMessageText(MenuItem* root, int textId) {
    return MakeScrollText(root, {static_cast<float>(textId), kFrontEndRow, 28, 5, 6, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
}

// Row 0 is {2, 14} and gives the key of binding 2, "/" and the key of binding 14; row 4 is {4, -1}
// and gives one key alone. The row is checked before the table is read.
std::string KeyRowLabel(int row) {
    const PlayerProfile* profile = Profile();
    if (!profile || row < 0 || row >= kKeyRowCount) return {};
    std::string label = KeyName(*profile, kKeyRows[row].binding);
    if (kKeyRows[row].second >= 0) label += "/" + KeyName(*profile, kKeyRows[row].second);
    return label;
}

// The row is an index into kPadRowBindings, not a binding itself: row 9 reads binding 11.
int PadRowInput(int row) {
    const PlayerProfile* profile = Profile();
    return profile && row >= 0 && row < kPadRowCount ? profile->GetGamepadBinding(kPadRowBindings[row]) : -1;
}

// Each backdrop looks up the sprite of its own row, so the normal and pressed looks may come from
// different rows.
void SetBackdrops(MenuButton* button, const Backdrop& normal, const Backdrop& pressed) {
    button->SetUnderlay(menuwidgets::SpriteOfRow(normal.row), normal.left, normal.middle, normal.right);
    button->SetPressedUnderlay(menuwidgets::SpriteOfRow(pressed.row), pressed.left, pressed.middle, pressed.right);
}

// The array order must match the parameter order of the widget's layout call. A brace list that is
// too short still compiles and leaves the remaining values 0.
void LayOut(MenuButton* button, const ButtonLayout& l) {
    button->SetButtonLayout(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11]);
}

void LayOut(MenuText* text, const TextLayout& l) { text->SetLayout(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7]); }

void LayOut(MenuPicture* picture, const PictureLayout& l) { picture->SetLayout(l[0], l[1], l[2], l[3]); }

MenuButton* MakeButton(MenuItem* parent, const ButtonLayout& layout, const Backdrop& normal,
                       const Backdrop& pressed) {
    auto* button = new MenuButton(parent, -1, kKindButton);
    LayOut(button, layout);
    SetBackdrops(button, normal, pressed);
    return button;
}

MenuText* MakeText(MenuItem* parent, const TextLayout& layout) {
    auto* text = new MenuText(parent, -1, kKindText);
    LayOut(text, layout);
    return text;
}

MenuSprite* MakeSprite(MenuItem* parent, const SpriteLayout& l) {
    auto* sprite = new MenuSprite(parent, -1, kKindSprite);
    sprite->SetLayout(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11], l[12]);
    return sprite;
}

MenuPicture* MakePicture(MenuItem* parent, const PictureLayout& layout) {
    auto* picture = new MenuPicture(parent, -1, kKindPicture);
    LayOut(picture, layout);
    return picture;
}

MenuSlider* MakeSlider(MenuItem* parent, const SliderLayout& l, float value) {
    auto* slider = new MenuSlider(parent, -1, kKindSlider);
    slider->SetLayout(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9], l[10], l[11], l[12], l[13], l[14]);
    slider->SetTextAlignment(2, 2);
    slider->SetValue(value);
    return slider;
}

MenuScrollText* MakeScrollText(MenuItem* parent, const ScrollLayout& l) {
    auto* text = new MenuScrollText(parent, -1, kKindScrollText);
    // Values 0 to 9 are whole numbers and 10, 11, 14 and 15 are switches, on when not zero; just
    // the two speeds, 12 and 13, stay floats.
    auto i = [&l](int k) { return static_cast<int>(l[k]); };
    text->SetLayout(i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8), i(9), l[10] != 0.0f, l[11] != 0.0f, l[12],
                    l[13], l[14] != 0.0f, l[15] != 0.0f);
    return text;
}

MenuSprite* MakeBackSprite(MenuItem* root, int textId) {
    return MakeSprite(root, {kFrontEndRow, 19, 5, 4, 4, 5, 6, 4, textId, 2, 1, 0, 330});
}

float VolumePercent(float volume) { return volume * 100.0f; }

// 0.425 gives 50, and 0.85 or more gives 100. The comparison is false for a value that is no
// number, so that gives 100 as well.
float ScaledVolumePercent(float volume) {
    return kVolumeGroupBRange > volume ? volume / kVolumeGroupBRange * 100.0f : 100.0f;
}

// The fallback of 1 puts the slider at 100 when there is no sound manager; GroupVolume does the
// same.
float MasterVolume() {
    Game* game = Game::GetInstance();
    SoundManager* sound = game ? game->GetSoundManager() : nullptr;
    return sound ? sound->GetMasterVolume() : 1.0f;
}

float GroupVolume(unsigned mask) {
    Game* game = Game::GetInstance();
    SoundManager* sound = game ? game->GetSoundManager() : nullptr;
    return sound ? sound->GetGroupBaseVolume(mask) : 1.0f;
}

} // namespace menuscreens
