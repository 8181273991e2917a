// The garage screen: the car control, five option lists of which one shows
// at a time, the action controls, three rating bars and a message box.
#include <initializer_list>

#include "zorvex/video/ITexture.h"  // before the touch pad's header, which holds a texture
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuTouchPad.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"
#include "zorvex/video/SColor.h"

using namespace menuscreens;

namespace {

constexpr int kRow = kFrontEndRow;
constexpr int kBodyFrame = 56;
constexpr int kActionFrame = 20;
constexpr int kMessageFrame = 267;
// The placeholder price the state replaces.
constexpr const char* kPlaceholderPrice = "80,000";

const zorvex::video::SColor kWhite(255, 255, 255, 255);

// Every list of the garage lies on the same modules of the body frame.
MenuList* MakeGarageList(MenuItem* root) {
    // Since the lists cover one another, at most one of them should be visible at a time.
    // BuildGarage hides all but the categories.
    MenuList* list = MakeList(root, {0, 0, kRow, kBodyFrame, 3, 4, 5, 6, 5, 6, 347});
    list->SetFadeLength(100);
    list->SetKeepSelection(true);
    return list;
}

// The rows of every garage list take their frames from the first list.
struct GarageRows {
    // The two pointers may name the same list, as they do for the categories. Neither is checked
    // for null, and the struct owns nothing.
    const MenuList* frames;
    MenuList* list;

    // The row takes its frames from one list and is entered in the other. It is already in the
    // list when it is returned, and the caller then gives it its texts, icon or layers.
    MenuListRow* Add() const {
        MenuListRow* row = NewListRow(frames, 270, 270);
        list->AddEntry(row);
        return row;
    }
    void Category(int textId, int icon) const {
        MenuListRow* row = Add();
        row->AddTextById(textId, 11, 4, 1, 2, 1.0f, -1);
        row->AddIcon(icon, 5, kWhite);
    }
    // Differs from Category in a single argument, the third one of AddTextById, which is 2 here
    // and 4 there.
    void Option(int textId, int icon) const {
        MenuListRow* row = Add();
        row->AddTextById(textId, 11, 2, 1, 2, 1.0f, -1);
        row->AddIcon(icon, 5, kWhite);
    }
    // An offer without a price gets one text cell and a priced one gets two. Code that writes
    // prices must therefore pass over the unpriced row, which is row 0 in both shop lists.
    void Offer(int textId, bool priced) const {
        MenuListRow* row = Add();
        row->AddTextById(textId, 7, 4, 1, 0, 1.0f, -1);
        if (priced) row->AddText(kPlaceholderPrice, 8, 4, 1, 2, 1.0f, -1);
    }
};

MenuSprite* ActionSprite(MenuItem* root, int textId, int font, int sound) {
    return MakeSprite(root, {kRow, kActionFrame, 6, 10, 10, 11, 12, 10, textId, font, 1, 2, sound});
}

} // namespace

namespace {

// Entry i's red, and the green or blue it counts up: the low byte of
// 255 (10 - i).
unsigned ColourRed(int entry) { return static_cast<unsigned>(static_cast<int>(2.5 * entry)); }
// As 255 is 256 - 1, the low byte of 255 n is 256 - n for n from 1 to 255. With ten colours, entry
// 0 gives 2550 & 0xFF = 246 and entry 9 gives 255, so the value rises by one per entry.
unsigned ColourRamp(int entry) { return static_cast<unsigned>(255 * (FrontEndMenuScreens::kGarageColours - entry)) & 0xFFu; }

} // namespace

// Red is cut to a whole number: entry 3 has 2.5 * 3 = 7.5, which becomes 7, and a ramp of 249, so
// the result is SColor(255, 7, 249, 0). GarageColourB puts the same ramp in the last place.
zorvex::video::SColor FrontEndMenuScreens::GarageColourA(int entry) {
    return zorvex::video::SColor(255, ColourRed(entry), ColourRamp(entry), 0);
}

zorvex::video::SColor FrontEndMenuScreens::GarageColourB(int entry) {
    return zorvex::video::SColor(255, ColourRed(entry), 0, ColourRamp(entry));
}

// Everything the garage can show is built at once, and the parts not needed at first are hidden.
// The categories list has to come first among the lists, as the rows of the others take their
// frames from it.
void FrontEndMenuScreens::BuildGarage() {
    auto [root, page] = MakeFrontEndScreen(10, 55, {.background = 0});
    m_garageRoot = root;
    m_garagePage = page;
    MakePicture(root, {kRow, kBodyFrame, 1, 33});
    m_garageIconText = MakeText(root, {0x40000, kRow, kBodyFrame, 13, 1, 1, 0, 0});
    m_garageIconText->SetString("");
    m_garageIconText->SetVisible(false);
    m_garageHint = MakeText(root, {0x40000, kRow, kBodyFrame, 16, 1, 0, 0, 0});
    m_garageTextTop = MakeText(root, {0x40000, kRow, kBodyFrame, 10, 1, 1, 2, 0});
    m_garageTextTop->SetString("");
    m_garageDragArea = new MenuTouchPad(root, -1, kKindTouchPad);
    m_garageDragArea->SetLayout(kRow, kBodyFrame, 7, 8);
    m_garageIcon = MakeSprite(root, {kRow, kBodyFrame, 12, 87, 87, 88, 89, 87, -1, 0, 0, 0, 347});
    m_garageIcon->SetVisible(false);
    // This icon and the two car controls are the widgets of the garage that are set to capture
    // touches.
    m_garageIcon->SetCapturesTouch(true);

    m_garageCategories = MakeGarageList(root);
    const GarageRows categories{m_garageCategories, m_garageCategories};
    categories.Category(0x400FF, 50);
    categories.Category(0x40100, 48);
    m_garageShopA = MakeGarageList(root);
    const GarageRows shopA{m_garageCategories, m_garageShopA};
    // Row 0 is the unpriced offer, and priced row n has the text 0x4013A + n. In the second shop
    // list the text is 0x4013E plus the row, row 0 included.
    shopA.Offer(0x40101, false);
    for (int text : {0x4013B, 0x4013C, 0x4013D}) shopA.Offer(text, true);
    m_garageOptions = MakeGarageList(root);
    const GarageRows options{m_garageCategories, m_garageOptions};
    // Read in step with kOptionIcons, so both arrays and the loop's count of 4 must change
    // together. The ids skip 0x40105 and so cannot be counted up.
    static constexpr int kOptionTexts[] = {0x40102, 0x40103, 0x40104, 0x40106};
    static constexpr int kOptionIcons[] = {47, 52, 51, 200};
    for (int i = 0; i < 4; ++i) options.Option(kOptionTexts[i], kOptionIcons[i]);
    m_garageShopB = MakeGarageList(root);
    const GarageRows shopB{m_garageCategories, m_garageShopB};
    shopB.Offer(0x4013E, false);
    for (int text : {0x4013F, 0x40140}) shopB.Offer(text, true);
    m_garageColours = MakeGarageList(root);
    const GarageRows colours{m_garageCategories, m_garageColours};
    // Row i shows colour entry i in two tinted layers and has no text, so the row index alone
    // tells which colour was picked.
    for (int i = 0; i < kGarageColours; ++i) {
        MenuListRow* row = colours.Add();
        row->AddSpriteLayer(61, GarageColourA(i));
        row->AddSpriteLayer(60, GarageColourB(i));
    }

    m_garageBack = MakeSprite(root, {kRow, 19, 5, 4, 4, 5, 6, 4, 0x40002, 4, 1, 0, 330});
    m_garageBuy = ActionSprite(root, 0x40005, 4, 341);
    m_garageActionB = ActionSprite(root, 0x40006, 2, 347);
    m_garagePrevCar = MakeSprite(root, {kRow, kActionFrame, 3, 13, 13, 14, 15, 13, -1, 0, 0, 0, 331});
    m_garagePrevCar->SetCapturesTouch(true);
    m_garageNextCar = MakeSprite(root, {kRow, kActionFrame, 4, 16, 16, 17, 18, 16, -1, 0, 0, 0, 331});
    m_garageNextCar->SetCapturesTouch(true);
    // Left out of the loop that follows, so this is the action shown at first. That loop spells
    // out its element type because it mixes sprites and lists, whose pointers would not deduce to
    // one type.
    m_garageStart = ActionSprite(root, 0x40000, 4, 341);
    // Only the categories show until the state switches lists; the three
    // actions share one place.
    for (MenuItem* hidden : std::initializer_list<MenuItem*>{m_garageBuy, m_garageActionB, m_garageShopA,
                                                             m_garageOptions, m_garageShopB, m_garageColours})
        hidden->SetVisible(false);

    m_garageScrollPrev = MakeSprite(root, {kRow, kBodyFrame, 32, 67, 67, 68, 68, 67, -1, 0, 0, 0, 347});
    m_garageScrollPrev->SetVisible(false);
    m_garageScrollNext = MakeSprite(root, {kRow, kBodyFrame, 33, 69, 69, 70, 70, 69, -1, 0, 0, 0, 347});
    m_garageScrollNext->SetVisible(false);
    m_garageRatingBackA = MakePicture(root, {kRow, kBodyFrame, 17, 224});
    m_garageRatingBackB = MakePicture(root, {kRow, kBodyFrame, 18, 208});
    static constexpr int kRatingTexts[kGarageRatings] = {0x4015E, 0x4015F, 0x40160};
    for (int r = 0; r < kGarageRatings; ++r) {
        // Each rating takes four modules, a label and then its steps, so rating 1 has its label on
        // 23 and its bars from 24. More than three steps would run into the next rating's label.
        const int labelModule = 19 + 4 * r;
        m_garageRatingLabels[r] = MakeText(root, {kRatingTexts[r], kRow, kBodyFrame, labelModule, 1, 2, 4, 0});
        for (int k = 0; k < kGarageRatingSteps; ++k)
            m_garageRatingBars[r][k] = MakePicture(root, {kRow, kBodyFrame, labelModule + 1 + k, 201 + k});
    }
    // The message box has no container of its own: picture, text, back and confirm controls hang
    // from the root one by one, so showing or hiding the box takes a call for each.
    m_garageMessageImage = MakePicture(root, {kRow, kMessageFrame, 1, 66});
    m_garageMessageImage->SetVisible(false);
    m_garageMessageText = MakeScrollText(root, {0x4016F, kRow, kMessageFrame, 2, 3, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0});
    m_garageMessageText->SetVisible(false);
    m_garageMessageBack = MakeBackSprite(root);
    m_garageMessageBack->SetVisible(false);
    m_garageMessageOk = MakeSprite(root, {kRow, kMessageFrame, 4, 80, 80, 81, 82, 80, 0x40165, 2, 1, 2, 347});
    m_garageMessageOk->SetVisible(false);
}
