// The front-end screens of the key and gamepad bindings, and two pages no
// state opens: a sample list and a page with only a back control.
#include <string>

#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuPicture.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"
#include "states/KeyNames.h"

using namespace menuscreens;

namespace {

constexpr int kRow = kFrontEndRow;
constexpr int kKeysFrame = 301;
constexpr int kPadFrame = 303;
constexpr int kRowImageFrame = 306;
constexpr int kFirstActionText = 0x40173;
constexpr int kHintText = 0x40182;

// The loops run to the class's row counts while kKeyPlaces is sized by kKeyRowCount. The check
// turns a mismatch into a build error instead of an index past the table.
static_assert(FrontEndMenuScreens::kKeyRows == kKeyRowCount && FrontEndMenuScreens::kPadRows == kPadRowCount);

// The keyboard rows' modules: row picture, action name and binding button.
struct KeyRowPlace {
    int image, labelText, label, button;
};
// Indexed by binding row. The numbers cannot be counted up from the row, as text ids jump from
// 0x40176 to 0x40179, pictures skip module 49 and labels jump from 21 to 30. Row 4, for example,
// takes picture 47, text 0x40179, label 20 and button 27.
constexpr KeyRowPlace kKeyPlaces[kKeyRowCount] = {
    {43, 0x40173, 16, 23}, {44, 0x40174, 17, 24}, {45, 0x40175, 18, 25}, {46, 0x40176, 19, 26},
    {47, 0x40179, 20, 27}, {48, 0x4017A, 21, 28}, {50, 0x4017B, 30, 36}, {51, 0x4017C, 31, 37},
    {52, 0x4017D, 32, 38}, {53, 0x4017E, 33, 39}, {54, 0x4017F, 34, 40}, {55, 0x40180, 35, 41}};

} // namespace

std::string FrontEndMenuScreens::KeyBindingLabel(int row) { return KeyRowLabel(row); }

// Widgets are made kind by kind, and the array index is what ties a picture, a label and a button
// to the same row. Each array is filled before LayOut touches its elements.
void FrontEndMenuScreens::BuildKeys() {
    auto [root, page] = MakeFrontEndScreen(15, 60, {.background = 1});
    m_keysRoot = root;
    m_keysPage = page;
    for (auto& image : m_keysRowImages) image = new MenuPicture(root, -1, kKindPicture);
    for (int r = 0; r < kKeyRows; ++r) LayOut(m_keysRowImages[r], {kRow, kKeysFrame, kKeyPlaces[r].image, kRowImageFrame});
    for (auto& label : m_keysActionLabels) label = new MenuText(root, -1, kKindText);
    for (int r = 0; r < kKeyRows; ++r)
        LayOut(m_keysActionLabels[r], {kKeyPlaces[r].labelText, kRow, kKeysFrame, kKeyPlaces[r].label, 1, 0, 5, 0});
    for (auto& button : m_keysBindingButtons) button = new MenuButton(root, -1, kKindButton);
    // The buttons show no underlay of their own: both looks are the wide
    // empty frame, the pressed one set first.
    constexpr int kEmpty = 397;
    for (int r = 0; r < kKeyRows; ++r) {
        LayOut(m_keysBindingButtons[r], {0x40107, kRow, kKeysFrame, kKeyPlaces[r].button, 19, 20, 21, 1, 0, 4, 0, 347});
        m_keysBindingButtons[r]->SetPressedUnderlay(menuwidgets::SpriteOfRow(kRow), kEmpty, kEmpty, kEmpty);
        m_keysBindingButtons[r]->SetUnderlay(menuwidgets::SpriteOfRow(kRow), kEmpty, kEmpty, kEmpty);
    }
    m_keysDefaults = MakeSprite(root, {kRow, kKeysFrame, 0, 93, 93, 94, 95, 93, -1, 0, 0, 0, 341});
    m_keysHint = MakeText(root, {kHintText, kRow, kKeysFrame, 42, 1, 0, 3, 0});
    // Runs after LayOut, which gives each button the same id 0x40107. The label is the binding at
    // build time, so a later change of keys needs another SetString.
    for (int r = 0; r < kKeyRows; ++r) m_keysBindingButtons[r]->SetString(KeyBindingLabel(r).c_str());
    m_keysBack = MakeBackSprite(root);
}

// Here the modules do follow from the row: picture r, label 15 + r, icon 30 + r and button 44 + r,
// so row 3 uses 3, 18, 33 and 47. This numbering has room for fourteen rows. A fifteenth would put
// its picture on module 14, which the defaults control uses, and its label on 29, which the hint
// uses.
void FrontEndMenuScreens::BuildPad() {
    auto [root, page] = MakeFrontEndScreen(16, 61, {.background = 1});
    m_padRoot = root;
    m_padPage = page;
    for (auto& image : m_padRowImages) image = new MenuPicture(root, -1, kKindPicture);
    for (int r = 0; r < kPadRows; ++r) LayOut(m_padRowImages[r], {kRow, kPadFrame, r, kRowImageFrame});
    for (auto& label : m_padActionLabels) label = new MenuText(root, -1, kKindText);
    for (int r = 0; r < kPadRows; ++r)
        LayOut(m_padActionLabels[r], {kFirstActionText + r, kRow, kPadFrame, 15 + r, 1, 0, 5, 0});
    for (auto& icon : m_padBindingIcons) icon = new MenuPicture(root, -1, kKindPicture);
    // The icon frame is worked out once, from the row's input at build time, so a changed binding
    // needs a new layout of its icon.
    for (int r = 0; r < kPadRows; ++r)
        LayOut(m_padBindingIcons[r], {kRow, kPadFrame, 30 + r, GamepadInputToIconFrame(PadRowInput(r))});
    m_padDefaults = MakeSprite(root, {kRow, kPadFrame, 14, 93, 93, 94, 95, 93, -1, 0, 0, 0, 341});
    m_padHint = MakeText(root, {kHintText, kRow, kPadFrame, 29, 1, 0, 3, 0});
    for (auto& button : m_padBindingButtons) button = new MenuSprite(root, -1, kKindSprite);
    for (int r = 0; r < kPadRows; ++r)
        m_padBindingButtons[r]->SetLayout(kRow, kPadFrame, 44 + r, 90, 90, 91, 92, 90, -1, 0, 0, 0, 347);
    m_padBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildSampleList() {
    auto [root, page] = MakeFrontEndScreen(1, 47, {.background = 1});
    m_sampleRoot = root;
    m_samplePage = page;
    // Held only in a local, while the root and page go to members, so no other method can reach
    // the list through a field of this class.
    MenuList* list = MakeList(root, {1, 0, kRow, 59, 3, 4, -1, -1, -1, -1, 347});
    list->SetKeepSelection(true);
    for (int i = 0; i < kSampleRows; ++i) {
        // NewListRow does not put the row into the list it is given; AddEntry below does that.
        MenuListRow* row = NewListRow(list, 42, 43);
        row->AddText("ab$c$ " + std::to_string(i), 4, 2, 1, 1, 1.0f, -1);
        list->AddEntry(row);
    }
    // Only the middle row stays shown.
    for (int i = 0; i < kSampleRows; ++i) list->SetEntryVisible(i, false);
    // Integer division picks the row: 5 rows would show index 2, and 6 rows index 3. It must
    // follow the loop, which hides this row as well.
    list->SetEntryVisible(kSampleRows / 2, true);
}

void FrontEndMenuScreens::BuildBackOnly() {
    auto [root, page] = MakeFrontEndScreen(2, 91, {});
    m_backOnlyRoot = root;
    m_backOnlyPage = page;
    m_backOnlyBack = MakeBackSprite(root);
    m_backOnlyBack->SetTarget(-1, false);
}
