#pragma once
// What the screen builders share: the widget kinds constructed with their
// usual kind codes and laid out in one call, the label backdrops of the two
// screen sets and the skeleton (overlay and page) every screen starts with.
#include <array>

class MenuButton;
class MenuContainer;
class MenuCredits;
class MenuItem;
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
Skeleton MakeSkeleton(int screenId, int rootId, int row);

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
