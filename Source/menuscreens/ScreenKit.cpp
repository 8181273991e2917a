#include "menuscreens/ScreenKit.h"

#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuWidgetSupport.h"
#include "sound/SoundManager.h"

namespace menuscreens {

Skeleton MakeSkeleton(int screenId, int rootId, int row) {
    Skeleton made{new MenuOverlay(rootId, true, MenuItem::kKindOverlay),
                  new MenuPage(screenId, true, MenuItem::kKindPage)};
    made.page->SetLayout("slot0", rootId, row, 2, 0, -1, -1, -1, -1, -1);
    return made;
}

void SetBackdrops(MenuButton* button, const Backdrop& normal, const Backdrop& pressed) {
    button->SetUnderlay(menuwidgets::SpriteOfRow(normal.row), normal.left, normal.middle, normal.right);
    button->SetPressedUnderlay(menuwidgets::SpriteOfRow(pressed.row), pressed.left, pressed.middle, pressed.right);
}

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
    auto i = [&l](int k) { return static_cast<int>(l[k]); };
    text->SetLayout(i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8), i(9), l[10] != 0.0f, l[11] != 0.0f, l[12],
                    l[13], l[14] != 0.0f, l[15] != 0.0f);
    return text;
}

MenuSprite* MakeBackSprite(MenuItem* root, int textId) {
    return MakeSprite(root, {kFrontEndRow, 19, 5, 4, 4, 5, 6, 4, textId, 2, 1, 0, 330});
}

float VolumePercent(float volume) { return volume * 100.0f; }

float ScaledVolumePercent(float volume) {
    return kVolumeGroupBRange > volume ? volume / kVolumeGroupBRange * 100.0f : 100.0f;
}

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
