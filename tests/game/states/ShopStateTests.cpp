// The shop on the real game: the entry page's offers and ways back
// (screen 37) and the purchase list with its confirmation (screen 38).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "FrontEndStateFixture.h"
#include "application/Application.h"
#include "menus/MenuListRow.h"
#include "menus/MenuScrollText.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/ShopStates.h"

using namespace frontendtest;

namespace {

// A button that keeps the text id it was given.
class TitleButton : public MenuButton {
public:
    TitleButton() : MenuButton(nullptr, -1, 14) {}
    void SetTextId(int id) override {
        MenuButton::SetTextId(id);
        textId = id;
    }
    int textId = -1;
};

// A list whose tap the test decides.
class TapList : public MenuList {
public:
    TapList() : MenuList(nullptr, -1, 13) {}
    bool WasTapped() const override { return tapped; }
    bool tapped = false;
};

TEST(ShopAmountTest, TheFirstWordIsTheAmountAsADecimalInteger) {
    struct Case {
        const char* text;
        int amount;
    };
    for (const Case c : {Case{"250 coins", 250}, Case{"-5 x", -5}, Case{"99999999999", INT_MAX},
                         Case{"-99999999999", INT_MIN}, Case{"2147483647", INT_MAX}, Case{" ", 0}, Case{"", 0},
                         Case{"abc 12", 0}, Case{"12abc", 12}, Case{"+40 more", 40}})
        EXPECT_EQ(GS_UndergroundShopBuy::AmountOf(c.text), c.amount) << c.text;
}

class ShopTest : public FrontEndStateTest {
protected:
    void Wire(FrontEndMenuScreens& s) override {
        Put(s, s.m_shopSectionA, &sectionA);
        Put(s, s.m_shopSectionB, &sectionB);
        Put(s, s.m_shopBack, &entryBack);
        Put(s, s.m_shopBuyTitle, &title);
        Put(s, s.m_shopBuyList, &list);
        Put(s, s.m_shopBuyAction, &moneyLabel);
        Put(s, s.m_shopBuyInfoA, &info);
        Put(s, s.m_shopBuyBack, &buyBack);
        Put(s, s.m_shopConfirmText, &confirmText);
        Put(s, s.m_shopConfirmBack, &confirmBack);
        Put(s, s.m_shopConfirmOk, &confirmOk);
        Put(s, s.m_shopInfoBack, &infoBack);
    }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    GS_UndergroundShopBuy* Buyer() { return dynamic_cast<GS_UndergroundShopBuy*>(Top()); }
    // The entry page over the page given, from the main menu or the garage.
    void OpenEntry(int below, bool fromGarage) {
        Stack({below, 21});
        menus->SetReturnFlag(fromGarage ? 1 : 0);
        Open(37);
    }
    // The purchase list of a category, its rows' offers written.
    void OpenPurchase(int category, std::initializer_list<const char*> offers) {
        OpenEntry(5, false);
        Click(category == 1 ? sectionA : sectionB);
        kit.RunFrames(1, 33);
        ASSERT_NE(Buyer(), nullptr) << Top()->GetName();
        ASSERT_EQ(list.GetEntryCount(), GS_UndergroundShopBuy::kRowCount);
        int i = 0;
        for (const char* offer : offers)
            static_cast<MenuListRow*>(list.GetEntry(i++))->SetTextString(0, offer);
    }
    void Tap(int row) {
        list.SetSelectedIndex(row);
        list.tapped = true;
        kit.RunFrames(1, 33);
        list.tapped = false;
    }
    bool Saved() {
        std::FILE* file = std::fopen(game().GetSaveManager()->GetSlotPath(0).c_str(), "rb");
        if (file) std::fclose(file);
        return file != nullptr;
    }
    void ForgetSave() { std::remove(game().GetSaveManager()->GetSlotPath(0).c_str()); }

    ClickSprite sectionA, sectionB, entryBack, buyBack, confirmBack, confirmOk, infoBack;
    TitleButton title;
    MenuButton moneyLabel{nullptr, -1, 14};
    MenuScrollText info{nullptr, -1, 11};
    MenuScrollText confirmText{nullptr, -1, 11};
    TapList list;
};

TEST_F(ShopTest, TheEntryLeadsToTheOffersTheSignInOrBack) {
    struct Case {
        const char* what;
        int below;
        bool fromGarage, signedIn;
        int click;  // 0 nothing, 1 the first offer, 2 the second, 3 back
        int category, page, screen;
    };
    const Case cases[] = {
        {"garage, signed in: second offer at once", 10, true, true, 0, 0, 22, 38},
        {"garage, not signed in: first offer at once", 10, true, false, 0, 1, 22, 38},
        {"main menu, first offer", 5, false, true, 1, 1, 22, 38},
        {"main menu, second offer signed in", 5, false, true, 2, 0, 26, 15},
        {"main menu, second offer signed out", 5, false, false, 2, 0, 26, 15},
        {"back to the main menu", 5, false, false, 3, -1, 5, 6},
        {"back to the garage", 10, false, false, 3, -1, 10, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        mp->m_bOnlineMode = c.signedIn;
        mp->m_bLocalMode = mp->m_bWifiMode = mp->m_bBluetoothMode = true;
        OpenEntry(c.below, c.fromGarage);
        ClickSprite* clicks[4] = {nullptr, &sectionA, &sectionB, &entryBack};
        if (clicks[c.click]) Click(*clicks[c.click]);
        EXPECT_EQ(menus->GetSavedSelection(), c.category);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(Requested(), c.screen);
        if (c.screen == 15) EXPECT_FALSE(mp->m_bLocalMode || mp->m_bWifiMode || mp->m_bBluetoothMode);
        menus->SetReturnFlag(0);
    }
}

TEST_F(ShopTest, TheFirstOfferCreditsAtOnceAndTheLabelFollowsNextFrame) {
    profile().cash = 1000;
    OpenPurchase(1, {"250 coins", "-5 x", "99999999999"});
    EXPECT_EQ(Buyer()->GetCategory(), 1);
    EXPECT_TRUE(moneyLabel.IsVisible());
    EXPECT_EQ(title.textId, GS_UndergroundShopBuy::kFirstOfferText);
    const std::string before = Buyer()->GetMoneyLabel();
    EXPECT_EQ(before.rfind("Money: ", 0), 0u) << before;
    EXPECT_NE(before.find("1,000"), std::string::npos) << before;
    ASSERT_NE(moneyLabel.GetDisplayText(), nullptr);
    EXPECT_EQ(moneyLabel.GetDisplayText(), before) << "the label shows the text";
    EXPECT_FALSE(info.IsVisible());

    Tap(0);
    EXPECT_EQ(profile().cash, 1250);
    EXPECT_EQ(Buyer()->GetSelectedRow(), 0);
    EXPECT_EQ(list.GetSelectedIndex(), -1);
    EXPECT_EQ(Page(), 22) << "no confirmation";
    EXPECT_EQ(Buyer()->GetMoneyLabel(), before);
    kit.RunFrames(1, 33);
    EXPECT_NE(Buyer()->GetMoneyLabel().find("1,250"), std::string::npos) << Buyer()->GetMoneyLabel();
    EXPECT_EQ(moneyLabel.GetDisplayText(), Buyer()->GetMoneyLabel());

    // A negative amount reaches the profile's credit as the unsigned number
    // it is there, which the cash holds at its largest; a huge one stops at
    // the largest too.
    Tap(1);
    EXPECT_EQ(profile().cash, INT_MAX);
    profile().cash = 0;
    Tap(2);
    EXPECT_EQ(profile().cash, INT_MAX);

    // A blank row credits 0 and still saves.
    profile().cash = 7;
    ForgetSave();
    Tap(5);
    EXPECT_EQ(profile().cash, 7);
    EXPECT_TRUE(Saved());

    // Back returns to the entry.
    Click(buyBack);
    EXPECT_EQ(Requested(), 37);
    EXPECT_EQ(Page(), 21);

    // Reached with no category chosen, the label keeps the state it had.
    kit.RunFrames(1, 33);
    ASSERT_EQ(menus->GetSavedSelection(), -1);
    moneyLabel.SetVisible(false);
    Open(38);
    kit.RunFrames(1, 33);
    ASSERT_NE(Buyer(), nullptr) << Top()->GetName();
    EXPECT_EQ(Buyer()->GetCategory(), -1);
    EXPECT_FALSE(moneyLabel.IsVisible()) << "no category shows no money";
}

// A window half as wide again as the layout.
class ShopWideTest : public ShopTest {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.width = 1440;
        return options;
    }
};

TEST_F(ShopWideTest, TheOffersCellsKeepTheirLayoutWidthOnAWideWindow) {
    ASSERT_FLOAT_EQ(Application::GetInstance()->GetScaleX(), 1.5f);
    OpenPurchase(1, {});
    for (int i = 0; i < GS_UndergroundShopBuy::kRowCount; ++i) {
        const auto& texts = static_cast<MenuListRow*>(list.GetEntry(i))->GetTexts();
        ASSERT_EQ(texts.size(), 2u) << i;
        EXPECT_EQ(texts[0].maxWidth, 150) << i;
        EXPECT_EQ(texts[1].maxWidth, -1) << i;
    }
}

TEST_F(ShopTest, TheSecondOfferIsConfirmedOnItsOwnPage) {
    std::snprintf(GetOnlineServices()->m_savedUserName, sizeof(GetOnlineServices()->m_savedUserName), "%s",
                  "Ann%account_name");
    mp->m_bOnlineMode = true;
    menus->SetReturnFlag(1);
    Stack({10, 21});
    Open(37);
    kit.RunFrames(2, 33);
    ASSERT_NE(Buyer(), nullptr) << Top()->GetName();
    for (int i = 0; i < 2; ++i) static_cast<MenuListRow*>(list.GetEntry(i))->SetTextString(0, "40 points");
    EXPECT_FALSE(moneyLabel.IsVisible());
    EXPECT_EQ(title.textId, GS_UndergroundShopBuy::kSecondOfferText);
    // LoadCredentials on entry read the saved login (none here), so the
    // name comes from the fields as they are now.
    std::snprintf(GetOnlineServices()->m_savedUserName, sizeof(GetOnlineServices()->m_savedUserName), "%s",
                  "Ann%account_name");
    const int cash = profile().cash;

    Tap(1);
    EXPECT_EQ(Page(), 23);
    EXPECT_TRUE(confirmOk.IsVisible());
    EXPECT_EQ(Buyer()->GetDescription(), "Send 40 points to Ann%account_name?");
    // Back on the confirmation buys nothing.
    Click(confirmBack);
    EXPECT_EQ(Page(), 22);
    EXPECT_EQ(profile().cash, cash);

    Tap(0);
    ForgetSave();
    Click(confirmOk);
    EXPECT_EQ(Page(), 22);
    EXPECT_EQ(profile().cash, cash) << "the second offer leaves the money alone";
    EXPECT_TRUE(Saved());

    // Back from the list of a garage shop returns to the garage and forgets it.
    Click(buyBack);
    EXPECT_EQ(Requested(), 39);
    EXPECT_EQ(menus->GetReturnFlag(), 0);
    EXPECT_EQ(menus->GetSavedSelection(), -1);
}

} // namespace
