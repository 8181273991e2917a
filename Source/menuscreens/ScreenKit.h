#pragma once
// What the screen builders share: the widget kinds constructed with their
// usual kind codes and laid out in one call, the label backdrops of the two
// screen sets and the skeleton (overlay and page) every screen starts with.
#include <array>
#include <initializer_list>
#include <string>

class MenuButton;
class MenuList;
class MenuListRow;
class MenuSelector;
class MenuContainer;
class MenuCredits;
class MenuItem;
class MenuManager;
class MenuOverlay;
class MenuPage;
class MenuPicture;
class MenuScrollText;
class MenuSlider;
class MenuSprite;
class MenuText;
class MenuToggle;

namespace menuscreens {

// The kind code each widget kind is built with.
enum Kind : int {
    kKindCredits = 2,
    kKindSprite = 3,
    kKindSlider = 6,
    kKindToggle = 8,
    kKindSelector = 9,
    kKindText = 10,
    kKindScrollText = 11,
    kKindPicture = 13,
    kKindList = 13,
    kKindTouchPad = 13,
    kKindButton = 14,
    kKindStoryboard = 15,
};

// The sprite-set row every page element and, in the front end, every
// backdrop comes from.
constexpr int kFrontEndRow = 0;
constexpr int kInGameRow = 6;

// A label backdrop: left, middle and right frame of a sprite-set row's
// sprite.
struct Backdrop {
    int row, left, middle, right;
};
constexpr Backdrop kInGameBackdrop{kInGameRow, 72, 5, 7};
constexpr Backdrop kInGamePressedBackdrop{kInGameRow, 79, 6, 8};
constexpr Backdrop kFrontEndBackdrop{kFrontEndRow, 365, 102, 365};
constexpr Backdrop kFrontEndPressedBackdrop{kFrontEndRow, 373, 105, 373};

// The layout values of each kind, in the order of its layout operation.
using ButtonLayout = std::array<int, 12>;
using TextLayout = std::array<int, 8>;
using SpriteLayout = std::array<int, 13>;
using PictureLayout = std::array<int, 4>;
using SliderLayout = std::array<int, 15>;
// textId, row, frame, firstModule, lastModule, vAlign, hAlign, font, startX,
// startY, dragX, dragY, speedX, speedY, wrapX, wrapY.
using ScrollLayout = std::array<float, 16>;

// The screen's overlay (registered under rootId) and page (registered under
// screenId) with the usual page layout on sprite-set row `row`.
struct Skeleton {
    MenuOverlay* root;
    MenuPage* page;
};
// The page's music (-1 none) starts when it has entered and when it is
// left by a reset of the page stack.
Skeleton MakeSkeleton(int screenId, int rootId, int row, int enterMusic = -1, int exitMusic = -1);

// The front end's page flags, each set only where given (-1: not set), in
// the order background, banner, money, points.
struct PageSettings {
    int background = -1;
    int banner = -1;
    int money = -1;
    int points = -1;
};
Skeleton MakeFrontEndScreen(int screenId, int rootId, const PageSettings& settings);

void SetBackdrops(MenuButton* button, const Backdrop& normal, const Backdrop& pressed);
// A laid-out button with the two backdrops.
MenuButton* MakeButton(MenuItem* parent, const ButtonLayout& layout, const Backdrop& normal,
                       const Backdrop& pressed);
MenuText* MakeText(MenuItem* parent, const TextLayout& layout);
MenuSprite* MakeSprite(MenuItem* parent, const SpriteLayout& layout);
MenuPicture* MakePicture(MenuItem* parent, const PictureLayout& layout);
// Laid out, then the label aligned bottom right and the knob placed.
MenuSlider* MakeSlider(MenuItem* parent, const SliderLayout& layout, float value);
MenuScrollText* MakeScrollText(MenuItem* parent, const ScrollLayout& layout);
void LayOut(MenuButton* button, const ButtonLayout& layout);
void LayOut(MenuText* text, const TextLayout& layout);
void LayOut(MenuPicture* picture, const PictureLayout& layout);

// vertical, wrap, row, frame, firstModule, lastModule, clipA, clipB,
// areaA, areaB, clickSound.
using ListLayout = std::array<int, 11>;
MenuList* MakeList(MenuItem* parent, const ListLayout& layout);
// A list down the page between modules 3 and 4 of the frame, touched
// between modules 5 and 6, its entries fading over 40 units at the ends, the
// first entry selected.
MenuList* MakeChoiceList(MenuItem* root, int frame);
// A list row with the usual frames (40, 41, 40, 41) of `frames`' sprite and
// the two overlays of a selected alternate row; not yet added.
MenuListRow* NewListRow(const MenuList* frames, int overlay, int selectedOverlay);

// columnCount, row, frame, module, headerModule, separatorFrame, rowFrame,
// selectedRowFrame, backgroundFrame, headerFont, cellFont.
using TableLayout = std::array<int, 11>;
struct TableColumn {
    int header;
    int width;
    int alignment = -1;  // -1 keeps the table's own
};
MenuSelector* MakeTable(MenuItem* parent, const TableLayout& layout, std::initializer_list<TableColumn> columns);

// The front end's big label underlays.
MenuButton* MakeBigButton(MenuItem* parent, const ButtonLayout& layout);
// The small label underlays, ending on frames `end` and `pressedEnd`, with
// the label not moved while pressed.
MenuButton* MakeSmallButton(MenuItem* parent, const ButtonLayout& layout, int end, int pressedEnd);
// The two title pictures the multiplayer pages show on their overlay; none
// in the flat menus of a race.
void AddHeaderImages(MenuItem* root, const MenuManager* menus);
// A value cycler: a sprite holding the text ids, the one at `current`
// shown, with a white icon of `icon` (-1 none) on module 3.
MenuSprite* MakeCycler(MenuItem* parent, const SpriteLayout& layout, std::initializer_list<int> items, int current,
                       int icon);

// The rows a new game's details (screen 41) and the race search's
// conditions (screen 31) share on their layout frame.
constexpr int kDetailsFrame = 218;
// The track pictures' sprite-set row.
constexpr int kTrackPictureRow = 5;
MenuPicture* MakeTrackImage(MenuItem* root);
MenuText* MakeTrackName(MenuItem* root);
MenuSprite* MakeDetailsCycler(MenuItem* root, int module, std::initializer_list<int> items, int current, int icon);
// The arrow that steps to the previous or the next track.
MenuSprite* MakeTrackArrow(MenuItem* root, bool next);
MenuSprite* MakeDetailsConfirm(MenuItem* root, int textId, int sound);
// The one text of a message page, between modules 5 and 6 of frame 28.
MenuScrollText* MakeMessageText(MenuItem* root, int textId);

// The keyboard binding rows both sets show: the binding whose key is named
// and the one that follows after "/" (-1: none).
struct KeyRow {
    int binding, second;
};
constexpr int kKeyRowCount = 12;
constexpr KeyRow kKeyRows[kKeyRowCount] = {{2, 14}, {3, 15}, {0, 12}, {1, 13}, {4, -1}, {5, -1},
                                           {6, -1}, {9, -1}, {7, -1}, {8, -1}, {10, 12}, {11, 13}};
// The gamepad rows' bindings, top to bottom.
constexpr int kPadRowCount = 14;
constexpr int kPadRowBindings[kPadRowCount] = {2, 3, 0, 1, 4, 5, 6, 7, 8, 11, 9, 10, 12, 13};
// The keys of keyboard row `row` as the profile holds them now, as the
// display shows them; empty without a profile or for another row.
std::string KeyRowLabel(int row);
// The controller input the profile binds to gamepad row `row` (-1 none).
int PadRowInput(int row);

// The front end's back control: a sprite on the root at module 5 of frame
// 19 with the given label.
MenuSprite* MakeBackSprite(MenuItem* root, int textId = 0x40002);

// The slider value of a stored volume (0 to 1) and of the effects group,
// whose stored range 0 to 0.85 fills the whole slider.
float VolumePercent(float volume);
float ScaledVolumePercent(float volume);
// Master volume and the three group masks the sound screens show.
constexpr unsigned kVolumeGroupA = 2;
constexpr unsigned kVolumeGroupB = 0x20008;
constexpr unsigned kVolumeGroupC = 0x5FFF4;
constexpr float kVolumeGroupBRange = 0.85f;
float MasterVolume();
float GroupVolume(unsigned mask);

} // namespace menuscreens
