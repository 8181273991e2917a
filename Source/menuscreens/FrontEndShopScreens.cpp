// The front-end screens of the shop: its entry, the purchase page, the
// purchase confirmation and an information page.
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"

using namespace menuscreens;

namespace {

constexpr int kRow = kFrontEndRow;
constexpr int kEntryFrame = 193;
constexpr int kBuyFrame = 194;
// The text frame the confirmation and the information share.
constexpr int kTextFrame = 195;

// A button with neither underlay, animation nor click sound, its label not
// moved while pressed.
MenuButton* PlainButton(MenuItem* root, const ButtonLayout& layout) {
    auto* button = new MenuButton(root, -1, kKindButton);
    LayOut(button, layout);
    button->SetPressedOffset(0, 0);
    return button;
}

// One of the purchase page's status texts; all share one place.
MenuScrollText* StatusText(MenuItem* root, int textId) {
    return MakeScrollText(root, {static_cast<float>(textId), kRow, kBuyFrame, 8, 9, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0});
}

MenuScrollText* ShopText(MenuItem* root, int textId) {
    return MakeScrollText(root, {static_cast<float>(textId), kRow, kTextFrame, 1, 2, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
}

} // namespace

void FrontEndMenuScreens::BuildShop() {
    auto [root, page] = MakeFrontEndScreen(21, 66, {.background = 1});
    m_shopRoot = root;
    m_shopPage = page;
    MakePicture(root, {kRow, kEntryFrame, 1, 159});
    MakePicture(root, {kRow, kEntryFrame, 2, 160});
    m_shopSectionA = MakeSprite(root, {kRow, kEntryFrame, 3, 55, 55, 56, 56, 55, 0x4014F, 4, 2, 0, 347});
    m_shopSectionB = MakeSprite(root, {kRow, kEntryFrame, 4, 58, 58, 59, 59, 58, 0x40150, 4, 2, 0, 347});
    m_shopBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildShopBuy() {
    auto [root, page] = MakeFrontEndScreen(22, 67, {.background = 0});
    m_shopBuyRoot = root;
    m_shopBuyPage = page;
    MakePicture(root, {kRow, kBuyFrame, 1, 159});
    MakePicture(root, {kRow, kBuyFrame, 2, 161});
    m_shopBuyTitle = PlainButton(root, {0x4014F, kRow, kBuyFrame, 5, 0, 0, 0, 1, 1, 2, 0, -1});
    m_shopBuyDescription =
        MakeScrollText(root, {0x40154, kRow, kBuyFrame, 6, 7, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_shopBuyList = MakeList(root, {1, 0, kRow, kBuyFrame, 3, 4, -1, -1, -1, -1, -1});
    m_shopBuyList->SetDragScroll(false);
    m_shopBuyList->SetAlignment(0);
    m_shopBuyList->SetHighlightOnTouch(true);
    // Labelled by its state.
    m_shopBuyAction = PlainButton(root, {-1, kRow, kBuyFrame, 10, 0, 0, 0, 2, 0, 2, 0, -1});
    m_shopBuyInfoA = StatusText(root, 0x4016A);
    m_shopBuyInfoB = StatusText(root, 0x4016C);
    m_shopBuyInfoC = StatusText(root, 0x5005B);
    m_shopBuyInfoD = StatusText(root, 0x40169);
    m_shopBuyBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildShopConfirm() {
    auto [root, page] = MakeFrontEndScreen(23, 68, {.background = 3});
    m_shopConfirmRoot = root;
    m_shopConfirmPage = page;
    // Empty until the purchase state writes the offer into it.
    m_shopConfirmText = ShopText(root, -1);
    m_shopConfirmBack = MakeBackSprite(root);
    m_shopConfirmOk = MakeSprite(root, {kRow, kTextFrame, 3, 10, 10, 11, 12, 10, 0x40005, 2, 1, 2, 341});
}

void FrontEndMenuScreens::BuildShopInfo() {
    auto [root, page] = MakeFrontEndScreen(24, 69, {.background = 3});
    m_shopInfoRoot = root;
    m_shopInfoPage = page;
    m_shopInfoText = ShopText(root, 0x40157);
    m_shopInfoBack = MakeBackSprite(root);
}
