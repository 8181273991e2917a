/*
 * Runs the shop as two states: one lets the player pick an offer, the other lists that offer's
 * rows and buys the tapped one. The choice travels as a category saved in the menu manager,
 * written before the screen change and read when the purchase state is entered. Both states poll
 * the menu controls in Update and move the menu page and the game state by separate calls, which
 * have to be kept in step. Category 0 passes through a confirmation page before Buy, while
 * category 1 buys on the tap.
 */
#include "states/ShopStates.h"

#include <climits>

#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "menus/MenuButton.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GameStateHandler.h"
#include "states/StateAccess.h"
#include "ui/TextManager.h"

namespace {

// Longer row texts and account names are cut at this length without any notice.
constexpr int kTextLimit = 127;

// Changes only the state, and does nothing without a game or state manager. The menu page has to
// be moved separately.
void ChangeState(int screen) {
    Game* game = stateaccess::TheGame();
    if (StateManager* states = game ? game->GetStateManager() : nullptr) states->ChangeState(screen);
}
void GotoPage(int page) {
    if (MenuManager* menus = stateaccess::Menus()) menus->GotoScreen(page);
}
// Goes by the online mode flag alone; having no multiplayer manager counts as not signed in.
bool SignedIn() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->m_bOnlineMode;
}
// Any non-zero return flag counts; without a menu manager the answer is false.
bool FromGarage() {
    MenuManager* menus = stateaccess::Menus();
    return menus && menus->GetReturnFlag() != 0;
}
void SetCategory(int category) {
    if (MenuManager* menus = stateaccess::Menus()) menus->SetSavedSelection(category);
}
// The characters before the first blank.
std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

} // namespace

// ---- entry ----------------------------------------------------------------------------------

void GS_UndergroundShop::Enter() {
    GameState::Enter();
    // Forgets a category left from an earlier visit, so nothing is chosen until one of the offers
    // is picked.
    SetCategory(-1);
}

// Resets what the two shop states share. This does not disturb a purchase in progress, because the
// purchase state is registered with push flag 1: it is stacked over this one, which is paused
// rather than left.
void GS_UndergroundShop::Exit(bool leaving) {
    if (MenuManager* menus = stateaccess::Menus()) {
        menus->SetReturnFlag(0);
        menus->SetSavedSelection(-1);
    }
    GameState::Exit(leaving);
}

void GS_UndergroundShop::ChooseFirstOffer() {
    // The category goes first, because the purchase state takes it from the menu manager in its
    // Enter() and builds its list from it.
    SetCategory(1);
    GotoPage(22);
    if (Game* game = stateaccess::TheGame()) game->ChangeScreen(screenid::kShopBuy);
}

void GS_UndergroundShop::ChooseSecondOffer() {
    SetCategory(0);
    Game* game = stateaccess::TheGame();
    // Only a signed-in player who came from the garage goes straight to the list. Otherwise the
    // path leads through page 26 and the online login screen, with the category already saved.
    if (FromGarage() && SignedIn()) {
        GotoPage(22);
        if (game) game->ChangeScreen(screenid::kShopBuy);
        return;
    }
    // Drops the local, wifi and bluetooth modes before the online login, so none of them stays set
    // beside it.
    if (MpManager* mp = MpManager::GetInstance()) {
        mp->m_bLocalMode = false;
        mp->m_bWifiMode = false;
        mp->m_bBluetoothMode = false;
    }
    if (MenuManager* menus = stateaccess::Menus()) {
        if (g_invitation.state == 2)
            menus->SetTargetPage(26);
        else
            menus->GotoScreen(26);
    }
    if (game) game->ChangeScreen(screenid::kOnlineLogin);
}

void GS_UndergroundShop::Update(int dtMs) {
    GameState::Update(dtMs);
    MenuManager* menus = stateaccess::Menus();
    if (!menus) return;
    // Coming from the garage, page 21 is passed over: an offer is picked for the player, the
    // second when signed in and the first when not. The return keeps the clicks below from being
    // handled in the same tick, and the test on the page stops the choice from repeating once
    // another page is up.
    if (FromGarage() && menus->GetCurrentPageId() == 21) {
        if (SignedIn())
            ChooseSecondOffer();
        else
            ChooseFirstOffer();
        return;
    }
    // Read once, so the sound and the leaving below act on the same answer.
    const bool back = stateaccess::BackReleased();
    if (back) stateaccess::PlayBackSound();
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (back || (s && stateaccess::Clicked(s->m_shopBack))) {
        SetCategory(-1);
        // Must be read before GotoScreen() changes the page, since it decides where to go: page 5
        // leads back to the main menu, any other page to the garage.
        const int previous = menus->GetPreviousPageId();
        menus->GotoScreen(-1);
        ChangeState(previous == 5 ? screenid::kMenuMainBack : screenid::kRaceGarage);
    }
    // Placed after the back handling, so the back key still works when there are no front-end
    // screens.
    if (!s) return;
    if (stateaccess::Clicked(s->m_shopSectionA)) ChooseFirstOffer();
    if (stateaccess::Clicked(s->m_shopSectionB)) ChooseSecondOffer();
    if (stateaccess::Clicked(s->m_shopConfirmBack)) {
        // A visit from the garage ends there directly, instead of returning to the page it never
        // chose from; otherwise only the current page is closed.
        if (FromGarage()) {
            menus->PopToPage(10);
            ChangeState(screenid::kRaceGarage);
        } else {
            menus->GotoScreen(-1);
        }
    }
    if (stateaccess::Clicked(s->m_shopConfirmOk) || stateaccess::Clicked(s->m_shopInfoBack)) menus->GotoScreen(-1);
}

// ---- purchase ------------------------------------------------------------------------------

int GS_UndergroundShopBuy::AmountOf(const std::string& text) {
    // Reads the leading integer by hand. "500 points" gives 500 and "-20 x" gives -20, while "
    // 500" gives 0 because the word before its first blank is empty.
    const std::string word = FirstWord(text);
    std::size_t pos = 0;
    // A space needs no test here, as the word was cut at the first one.
    while (pos < word.size() && (word[pos] == '\t' || word[pos] == '\n' || word[pos] == '\v' || word[pos] == '\f' ||
                                 word[pos] == '\r'))
        ++pos;
    bool negative = false;
    // Steps over one sign of either kind and remembers only a minus. A second sign is not a digit,
    // so "--5" ends up as 0.
    if (pos < word.size() && (word[pos] == '+' || word[pos] == '-')) negative = word[pos++] == '-';
    // Digits beyond the int's range hold it at its end.
    long long value = 0;
    // The cap is applied at every digit, so the product never gets past about 21.5 billion and
    // cannot overflow a long long. It lies one above INT_MAX so that -2147483648 can still be
    // reached.
    for (; pos < word.size() && word[pos] >= '0' && word[pos] <= '9'; ++pos)
        value = std::min<long long>(value * 10 + (word[pos] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative) return static_cast<int>(-value);
    // A positive value may still be 2147483648 at this point, so it is brought down to 2147483647.
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

// A missing screen, list or entry, or an entry of another type, gives an empty string, which
// AmountOf() then turns into 0.
std::string GS_UndergroundShopBuy::RowText(int row) const {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MenuList* list = s ? s->m_shopBuyList : nullptr;
    auto* entry = list ? dynamic_cast<MenuListRow*>(list->GetEntry(row)) : nullptr;
    return entry ? entry->GetTextString(0).substr(0, kTextLimit) : std::string();
}

void GS_UndergroundShopBuy::Describe(std::string& out, int row, int category) {
    if (category != 0) return;
    TextManager* texts = GetTextManager();
    const char* base = texts ? texts->GetString(kConfirmText) : nullptr;
    out = base ? base : "";
    // Only the first word of the row goes in, the same word Buy() takes its amount from, so the
    // text and the purchase agree. The account name is put in afterwards, so a "%fame_points"
    // inside a name stays plain text.
    MenuManager::ReplaceAll(out, "%fame_points", FirstWord(RowText(row)));
    OnlineServices* online = GetOnlineServices();
    // Without online services the placeholder is replaced by an empty name and not left visible.
    std::string account = online ? std::string(online->m_savedUserName).substr(0, kTextLimit) : std::string();
    MenuManager::ReplaceAll(out, "%account_name", account);
}

// Rebuilds the label from the saved cash, or from 0 without a save manager. Enter() calls it once,
// and Update() repeats it while the control is visible, so a purchase shows up in the amount.
void GS_UndergroundShopBuy::ShowMoney() {
    Game* game = stateaccess::TheGame();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    TextManager::FormatMoney(saves ? saves->GetProfile().cash : 0, m_moneyText, sizeof(m_moneyText), 2);
    TextManager* texts = GetTextManager();
    const char* label = texts ? texts->GetString(kMoneyText) : nullptr;
    m_moneyLabel = label ? label : "";
    m_moneyLabel += m_moneyText;
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    // The member label is complete by now, so GetMoneyLabel() is right even when there is no
    // control to show it on.
    if (!s || !s->m_shopBuyAction) return;
    // Only the category decides whether the label is seen.
    s->m_shopBuyAction->SetString(m_moneyLabel.c_str());
}

void GS_UndergroundShopBuy::Buy(int row, int category) {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    // Blocks the list for the rest of this tick; the next Update() enables it again.
    if (s && s->m_shopBuyList) s->m_shopBuyList->SetEnabled(false);
    // The amount is parsed from the text shown in the row, so that text is the source of the
    // value. A row that still holds its placeholder blank yields 0.
    const int amount = AmountOf(RowText(row));
    if (Game* game = stateaccess::TheGame()) game->AddCash(amount, category);
}

void GS_UndergroundShopBuy::ShowCategory(int category) {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (!s) return;
    if (s->m_shopBuyList)
        for (int i = 0; i < kRowCount; ++i)
            if (MenuListEntry* entry = s->m_shopBuyList->GetEntry(i)) entry->SetAlternate(false);
    // The highlights above are cleared for any category, but the title and the action control keep
    // their state unless it is 0 or 1.
    if (category != 0 && category != 1) return;
    // This visibility also controls the refresh in Update(), which calls ShowMoney() only while
    // the control is visible.
    if (s->m_shopBuyAction) s->m_shopBuyAction->SetVisible(category == 1);
    if (s->m_shopBuyTitle) {
        s->m_shopBuyTitle->SetTextId(category == 1 ? kFirstOfferText : kSecondOfferText);
        s->m_shopBuyTitle->SetIcon(0, 163, 0, 0);
    }
}

void GS_UndergroundShopBuy::FillList(int category) {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    MenuList* list = s ? s->m_shopBuyList : nullptr;
    if (!list) return;
    // Emptied first, so that entering again does not append a second set of rows.
    list->Clear();
    Application* app = Application::GetInstance();
    // The cell's width is in layout units, which the layout scale sizes.
    const float scale = app ? app->GetScale() : 1.0f;
    for (int i = 0; i < kRowCount; ++i) {
        auto* row = new MenuListRow();
        row->Init(list->GetVisual(), 196, 197, 196, 197);
        row->AddIcon(category == 1 ? 167 : 168, 5, MenuListRow::Colour(255, 255, 255, 255));
        // The first text cell is the one RowText() reads, so this cell has to be added before the
        // other. At a scale of 2 its 150 layout units become a width of 300.
        row->AddText(" ", 6, 4, 1, 0, 1.0f, static_cast<int>(150.0f * scale));
        row->AddText(" ", 7, 7, 1, 2, 1.0f, -1);
        // From here on the row is reached only through the list, as no pointer to it is kept.
        list->AddEntry(row);
    }
}

void GS_UndergroundShopBuy::Enter() {
    GameState::Enter();
    m_category = -1;
    m_selectedRow = -1;
    m_moneyLabel.reserve(128);
    MenuManager* menus = stateaccess::Menus();
    // Has to come before the three calls below, which build the page for this category. Without a
    // menu manager it is -1, and FillList() then uses the same icon as for category 0.
    m_category = menus ? menus->GetSavedSelection() : -1;
    FillList(m_category);
    ShowCategory(m_category);
    ShowMoney();
    // Asks for the stored credentials ahead of time, since Describe() puts the saved user name
    // into the confirmation.
    if (OnlineServices* online = GetOnlineServices()) online->LoadCredentials();
}

void GS_UndergroundShopBuy::Exit(bool leaving) {
    // Clears only the category. The return flag is left for the back handling in Update() or for
    // the entry state's Exit().
    SetCategory(-1);
    GameState::Exit(leaving);
}

void GS_UndergroundShopBuy::Update(int dtMs) {
    FrontEndMenuScreens* s = stateaccess::FrontScreens();
    if (s) {
        // Lifts the block that Buy() set in an earlier tick.
        if (s->m_shopBuyList) s->m_shopBuyList->SetEnabled(true);
        for (MenuScrollText* info : {s->m_shopBuyInfoA, s->m_shopBuyInfoB, s->m_shopBuyInfoC, s->m_shopBuyInfoD})
            if (info) info->SetVisible(false);
    }
    ShowCategory(m_category);
    GameState::Update(dtMs);
    // Looked up again, so that no pointer from before the base update is used after it.
    s = stateaccess::FrontScreens();
    MenuManager* menus = stateaccess::Menus();
    if (!s || !menus) return;
    if (s->m_shopBuyAction && s->m_shopBuyAction->IsVisible()) ShowMoney();
    const bool back = stateaccess::BackReleased();
    if (back || stateaccess::Clicked(s->m_shopBuyBack)) {
        if (FromGarage()) {
            menus->PopToPage(10);
            ChangeState(screenid::kRaceGarage);
            // Dropped only after it has chosen this branch. Left set, it would make the entry
            // state pick an offer by itself the next time page 21 came up.
            menus->SetReturnFlag(0);
            menus->SetSavedSelection(-1);
        } else {
            menus->PopToPage(21);
            ChangeState(screenid::kShop);
        }
    }
    MenuList* list = s->m_shopBuyList;
    if (list && list->WasTapped() && list->GetSelectedIndex() >= 0) {
        if (SoundManager* sound = SoundManager::Peek()) {
            const zorvex::core::vector3df origin;
            sound->PlaySound(347, &origin, 0.0f, 1.0f, 10.0f);
        }
        // Kept in a member because the confirmation is answered in a later tick, after the list's
        // own selection has been cleared. Clearing it also stops this tap from counting as a
        // selection again.
        m_selectedRow = list->GetSelectedIndex();
        list->SetSelectedIndex(-1);
        // Category 0 only prepares page 23 here; the purchase waits for its OK button. Category 1
        // has no such step and buys at once.
        if (m_category == 0) {
            if (s->m_shopConfirmOk) s->m_shopConfirmOk->SetVisible(true);
            Describe(m_description, m_selectedRow, m_category);
            if (s->m_shopConfirmText) s->m_shopConfirmText->SetString(m_description.c_str());
            menus->GotoScreen(23);
        } else if (m_category == 1) {
            Buy(m_selectedRow, m_category);
        }
    }
    if (stateaccess::Clicked(s->m_shopConfirmBack)) menus->GotoScreen(-1);
    if (stateaccess::Clicked(s->m_shopConfirmOk)) {
        // Uses the row stored when the list was tapped, as the list itself no longer has a
        // selection.
        Buy(m_selectedRow, m_category);
        menus->GotoScreen(-1);
    }
    if (stateaccess::Clicked(s->m_shopInfoBack)) menus->GotoScreen(-1);
}
